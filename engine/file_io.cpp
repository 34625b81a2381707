/*
 * Opens, measures, prefetches, reads and writes files through bare POSIX descriptors, and probes
 * which parts of a file are already in memory. A descriptor comes from OpenRegularFile, which
 * rejects anything but a regular file and leaves a record that OpenFailureReason turns into words.
 * The transfer functions loop over short counts and interrupted calls, so a caller sees either the
 * whole transfer or the point where it ended. PageCacheView stands apart: it holds its own mapping
 * of the file and is asked before a read whether the data is resident.
 */
#include "engine/file_io.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>

int OpenRegularFile(const std::string& path, int flags, OpenFailure* failure) {
  OpenFailure why;
  // O_NONBLOCK keeps the open from hanging on a named pipe that has no writer. The mode 0666
  // matters only when `flags` create the file, and the umask still narrows it.
  const int descriptor = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
  if (descriptor < 0) {
    why.error = errno;
    if (failure != nullptr) *failure = why;
    return -1;
  }
  struct stat info;
  const bool examined = ::fstat(descriptor, &info) == 0;
  if (!examined || !S_ISREG(info.st_mode)) {
    // `opened` tells OpenFailureReason that the open itself succeeded; an `error` of 0 then means
    // that `mode` holds the reason. errno is saved before close, which may overwrite it.
    why.opened = true;
    why.error = examined ? 0 : errno;
    why.mode = examined ? info.st_mode : 0;
    ::close(descriptor);
    if (failure != nullptr) *failure = why;
    return -1;
  }
  // The file is a regular one: from here on reads and writes wait as usual.
  const int status = ::fcntl(descriptor, F_GETFL);
  if (status >= 0) ::fcntl(descriptor, F_SETFL, status & ~O_NONBLOCK);
  return descriptor;
}

// A failure answers -1, so that it stays distinct from an empty file's 0.
std::int64_t FileLength(int descriptor) {
  struct stat info;
  if (descriptor < 0 || ::fstat(descriptor, &info) != 0) return -1;
  return static_cast<std::int64_t>(info.st_size);
}

namespace {

// Why a file of this kind is no listing.
const char* NotARegularFile(mode_t mode) {
  if (S_ISDIR(mode)) return "it is a directory";
  if (S_ISFIFO(mode)) return "it is a named pipe, not a regular file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device, not a regular file";
  if (S_ISSOCK(mode)) return "it is a socket, not a regular file";
  return "it is not a regular file";
}

}  // namespace

std::string OpenFailureReason(const OpenFailure& failure) {
  if (!failure.opened) {
    // Opening a socket fails with ENXIO, whose own words ("No such device or address") mislead.
    return failure.error == ENXIO ? "it is a socket, not a regular file" : std::strerror(failure.error);
  }
  return failure.error != 0 ? std::strerror(failure.error) : NotARegularFile(failure.mode);
}

namespace {

// Shared by all views in the process, and atomic so that a test can switch it while other threads
// call Holds.
std::atomic<PageCacheView::Answer> answerForTests{PageCacheView::Answer::System};

}  // namespace

void PageCacheView::SetAnswerForTests(Answer answer) { answerForTests.store(answer); }

PageCacheView::PageCacheView(int descriptor, std::int64_t length) {
  // mmap refuses a length of 0, so an empty file gets no mapping, and Holds then answers true.
  if (descriptor < 0 || length <= 0) return;
  void* const mapped = ::mmap(nullptr, static_cast<std::size_t>(length), PROT_READ, MAP_SHARED, descriptor, 0);
  if (mapped == MAP_FAILED) return;
  mapping = mapped;
  mappedBytes = static_cast<std::size_t>(length);
}

PageCacheView::~PageCacheView() {
  if (mapping != nullptr) ::munmap(mapping, mappedBytes);
}

// Asks mincore, which does not load the pages it reports on. False means a page was seen to be
// absent; whatever cannot be determined counts as held.
bool PageCacheView::Holds(std::int64_t offset, std::int64_t bytes) const {
  if (mapping == nullptr) return true;
  const Answer answer = answerForTests.load();
  if (answer != Answer::System) return answer == Answer::AllHeld;
  static const auto kPageBytes = static_cast<std::int64_t>(::sysconf(_SC_PAGESIZE));
  const std::int64_t end = std::min(offset + std::max<std::int64_t>(bytes, 1), static_cast<std::int64_t>(mappedBytes));
  std::array<unsigned char, 64> resident{};
  const auto pagesAtOnce = static_cast<std::int64_t>(resident.size());
  // mincore needs a page-aligned address, so the start is rounded down. With 4096-byte pages,
  // offset 5000 and 4000 bytes give page 4096 and end 9000, hence 2 pages.
  for (std::int64_t page = std::max<std::int64_t>(offset, 0) / kPageBytes * kPageBytes; page < end;) {
    const std::int64_t pages = std::min((end - page + kPageBytes - 1) / kPageBytes, pagesAtOnce);
    if (::mincore(static_cast<char*>(mapping) + page, static_cast<std::size_t>(pages * kPageBytes), resident.data()) != 0) {
      return true;
    }
    for (std::int64_t i = 0; i < pages; ++i) {
      // Only the lowest bit of a mincore entry is defined.
      if ((resident[static_cast<std::size_t>(i)] & 1) == 0) return false;
    }
    page += pages * kPageBytes;
  }
  return true;
}

void StartReading(int descriptor, std::int64_t offset, std::int64_t bytes) {
  // A length of 0 would mean "to the end of the file" to posix_fadvise, hence the test. The call
  // is a mere hint, so its result is dropped.
  if (descriptor >= 0 && bytes > 0) {
    (void)::posix_fadvise(descriptor, static_cast<off_t>(offset), static_cast<off_t>(bytes), POSIX_FADV_WILLNEED);
  }
}

// A count below `bytes` means end of file or an error. `*error` is written only on an error, so a
// caller must preset it to tell the two apart.
std::size_t ReadFully(int descriptor, void* target, std::size_t bytes, std::int64_t position, int* error) {
  char* const into = static_cast<char*>(target);
  std::size_t done = 0;
  while (done < bytes) {
    const ssize_t got = position == kFilePosition
                            ? ::read(descriptor, into + done, bytes - done)
                            : ::pread(descriptor, into + done, bytes - done,
                                      static_cast<off_t>(position + static_cast<std::int64_t>(done)));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && error != nullptr) *error = errno;
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

namespace {

// Writes from the descriptor's position (kFilePosition) or at `position`, retrying as WriteFully does.
bool WriteAll(int descriptor, const void* source, std::size_t bytes, std::int64_t position, int* error) {
  const char* const from = static_cast<const char*>(source);
  std::size_t done = 0;
  while (done < bytes) {
    const ssize_t put = position == kFilePosition
                            ? ::write(descriptor, from + done, bytes - done)
                            : ::pwrite(descriptor, from + done, bytes - done,
                                       static_cast<off_t>(position + static_cast<std::int64_t>(done)));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      // A write that takes nothing without an error would be retried for ever: it is an I/O error.
      if (error != nullptr) *error = put < 0 ? errno : EIO;
      return false;
    }
    done += static_cast<std::size_t>(put);
  }
  return true;
}

}  // namespace

// On false, part of the data may already be written and the descriptor's position moved past it.
bool WriteFully(int descriptor, const void* source, std::size_t bytes, int* error) {
  return WriteAll(descriptor, source, bytes, kFilePosition, error);
}

bool WriteFullyAt(int descriptor, const void* source, std::size_t bytes, std::int64_t position, int* error) {
  return WriteAll(descriptor, source, bytes, position, error);
}
