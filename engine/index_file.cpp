#include "engine/index_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#ifndef O_NOFOLLOW
#error "creating index files safely needs O_NOFOLLOW"
#endif

bool IndexFile::OpenForReading(const std::string& path) { return OpenRegularFile(path, O_RDONLY); }

bool IndexFile::CreateForWriting(const std::string& path) {
  return OpenRegularFile(path, O_WRONLY | O_CREAT | O_NOFOLLOW);
}

bool IndexFile::OpenRegularFile(const std::string& path, int flags) {
  Close();
  // O_NONBLOCK keeps a planted FIFO from hanging the open; the regular-file check below refuses it.
  const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) {
    NoteError();
    if (errno == ELOOP) lastError = "it is a symbolic link, and index files are never written through one";
    return false;
  }
  struct stat info;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    lastError = "not a regular file";
    ::close(fd);
    return false;
  }
  const int status = ::fcntl(fd, F_GETFL);
  if (status >= 0) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
  descriptor = fd;
  writable = (flags & O_ACCMODE) != O_RDONLY;
  return true;
}

std::int64_t IndexFile::Size() const {
  struct stat info;
  if (descriptor < 0 || ::fstat(descriptor, &info) != 0) return -1;
  return static_cast<std::int64_t>(info.st_size);
}

std::size_t IndexFile::Read(void* buffer, std::size_t bytes) {
  if (descriptor < 0) return 0;
  char* target = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (done < bytes) {
    const ssize_t got = ::read(descriptor, target + done, bytes - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) NoteError();
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

bool IndexFile::Write(const void* buffer, std::size_t bytes) {
  if (descriptor < 0 || !writable) return false;
  const char* source = static_cast<const char*>(buffer);
  std::size_t done = 0;
  while (done < bytes) {
    const ssize_t put = ::write(descriptor, source + done, bytes - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      NoteError();
      return false;
    }
    done += static_cast<std::size_t>(put);
  }
  return true;
}

bool IndexFile::Reserve(std::int64_t bytes) {
  if (descriptor < 0 || !writable) return false;
#ifdef __linux__
  const std::int64_t before = Size();
  if (::fallocate(descriptor, 0, 0, static_cast<off_t>(bytes)) == 0) return true;
  if (errno == EOPNOTSUPP || errno == ENOSYS) return true;
  NoteError();
  // A reservation refused part way may have grown the file; what it held before stays untouched.
  if (before >= 0 && Size() != before) (void)::ftruncate(descriptor, static_cast<off_t>(before));
  return false;
#else
  (void)bytes;
  return true;
#endif
}

bool IndexFile::Truncate(std::int64_t bytes) {
  if (descriptor < 0 || !writable) return false;
  if (::ftruncate(descriptor, static_cast<off_t>(bytes)) == 0) return true;
  NoteError();
  return false;
}

bool IndexFile::SeekTo(std::int64_t offset) {
  if (descriptor < 0) return false;
  return ::lseek(descriptor, static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset);
}

void IndexFile::Close() {
  if (descriptor >= 0) ::close(descriptor);
  descriptor = -1;
  writable = false;
}

void IndexFile::NoteError() { lastError = std::strerror(errno); }

bool PathExists(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}
