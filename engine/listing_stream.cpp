/*
 * Serves a file as an input stream through one buffered window, with the read position derived
 * from windowStart and the get pointer. Small reads refill the window through underflow, large
 * ones bypass it in xsgetn, and both go through ReadAt, which also runs the length watch. Seeking
 * touches only the window, so file access waits for the next read. Open begins with Close, which
 * ends the watch along with the descriptor, so a watch has to be set after each opening.
 */
#include "engine/listing_stream.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "engine/file_io.h"

// Starts with an empty window, so the first read goes to underflow.
ListingFileBuffer::ListingFileBuffer() : buffer(kBufferBytes) { MoveTo(0); }

ListingFileBuffer::~ListingFileBuffer() { Close(); }

bool ListingFileBuffer::Open(const std::string& path) {
  // The former file is closed even when the new one then fails to open.
  Close();
  OpenFailure failure;
  const int fd = OpenRegularFile(path, O_RDONLY, &failure);
  if (fd < 0) {
    lastError = OpenFailureReason(failure);
    return false;
  }
  descriptor = fd;
  lastError.clear();
  MoveTo(0);
  return true;
}

void ListingFileBuffer::Close() {
  if (descriptor >= 0) ::close(descriptor);
  descriptor = -1;
  watchedLength = -1;
  changeSeen = false;
  onChange = nullptr;
  MoveTo(0);
}

void ListingFileBuffer::WatchLength(std::int64_t length, std::function<void()> changed) {
  watchedLength = length;
  changeSeen = false;
  onChange = std::move(changed);
}

bool ListingFileBuffer::LengthChanged() {
  if (watchedLength < 0) return false;
  if (!changeSeen) CheckLengthNow();
  return changeSeen;
}

void ListingFileBuffer::SeeChange() {
  // The flag is set before the callback runs, so a callback that asks LengthChanged gets true
  // without a second check or a nested call.
  changeSeen = true;
  if (onChange) onChange();
}

void ListingFileBuffer::CheckLength(std::int64_t length) {
  if (watchedLength >= 0 && !changeSeen && length != watchedLength) SeeChange();
}

void ListingFileBuffer::CheckLengthNow() {
  const std::int64_t now = FileLength(descriptor);
  // A negative length means the file could not be examined, which is not taken for a change.
  if (now >= 0) CheckLength(now);
}

void ListingFileBuffer::CheckRead(std::int64_t count, std::int64_t position, std::int64_t got) {
  if (watchedLength < 0 || changeSeen) return;
  // Up to the recorded end every byte asked for must come; a file cut meanwhile gives fewer.
  if (ReadCameShort(got, count, position, watchedLength)) {
    SeeChange();
    return;
  }
  // A read that was whole says nothing of bytes added after the recorded end.
  CheckLengthNow();
}

void ListingFileBuffer::MoveTo(std::int64_t position) {
  windowStart = position;
  // With all three pointers equal nothing is buffered, and Position() yields exactly windowStart.
  setg(buffer.data(), buffer.data(), buffer.data());
}

std::int64_t ListingFileBuffer::ReadAt(char* target, std::int64_t count, std::int64_t position) {
  const auto got =
      static_cast<std::int64_t>(ReadFully(descriptor, target, static_cast<std::size_t>(count), position));
  CheckRead(count, position, got);
  return got;
}

ListingFileBuffer::int_type ListingFileBuffer::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  if (descriptor < 0) return traits_type::eof();
  // Taken before the window is replaced: with windowStart 0 and all 4,096 bytes consumed it is
  // 4,096, where the next window begins.
  const std::int64_t position = Position();
  const std::int64_t got = ReadAt(buffer.data(), static_cast<std::int64_t>(buffer.size()), position);
  windowStart = position;
  setg(buffer.data(), buffer.data(), buffer.data() + got);
  return got > 0 ? traits_type::to_int_type(*gptr()) : traits_type::eof();
}

std::streamsize ListingFileBuffer::xsgetn(char_type* target, std::streamsize count) {
  std::streamsize done = 0;
  while (done < count) {
    const std::streamsize buffered = std::min<std::streamsize>(egptr() - gptr(), count - done);
    if (buffered > 0) {
      std::memcpy(target + done, gptr(), static_cast<std::size_t>(buffered));
      gbump(static_cast<int>(buffered));
      done += buffered;
      continue;
    }
    if (descriptor < 0) break;
    // Buffered bytes are used up first. A request for 10,000 with 1,000 buffered copies those,
    // then reads the other 9,000 directly; a remainder below 4,096 refills the window instead.
    if (count - done >= static_cast<std::streamsize>(buffer.size())) {
      // A large read goes straight to the caller, sparing a copy through the buffer.
      const std::int64_t position = Position();
      const std::int64_t got = ReadAt(target + done, count - done, position);
      MoveTo(position + got);
      done += got;
      // ReadAt already retries short reads, so a further round would gain nothing.
      break;
    }
    if (traits_type::eq_int_type(underflow(), traits_type::eof())) break;
  }
  return done;
}

ListingFileBuffer::pos_type ListingFileBuffer::seekoff(off_type offset, std::ios_base::seekdir direction,
                                                       std::ios_base::openmode mode) {
  const pos_type failed(off_type(-1));
  if (!(mode & std::ios_base::in) || descriptor < 0) return failed;
  std::int64_t origin = 0;
  if (direction == std::ios_base::cur) {
    origin = Position();
    // This is the query tellg makes; answering here leaves the window untouched.
    if (offset == 0) return pos_type(origin);
  } else if (direction == std::ios_base::end) {
    origin = FileLength(descriptor);
    if (origin < 0) return failed;
    CheckLength(origin);
  }
  const std::int64_t target = origin + offset;
  if (target < 0) return failed;
  // A step relative to the current position within the buffered bytes (a reader going back over
  // what it has just read) keeps them. Any other positioning drops them, so that each positioned
  // read sees the file as it is now: another program may have cut or rewritten it since.
  const std::int64_t buffered = egptr() - eback();
  // The end of the window is included: the get area is then empty and the next read refills from
  // there. With windowStart 4,096 and a full window, stepping back 500 from 5,000 gives 4,500,
  // which is 404 bytes into the buffer.
  if (direction == std::ios_base::cur && target >= windowStart && target <= windowStart + buffered) {
    setg(eback(), eback() + (target - windowStart), egptr());
  } else {
    MoveTo(target);
  }
  return pos_type(target);
}

ListingFileBuffer::pos_type ListingFileBuffer::seekpos(pos_type position, std::ios_base::openmode mode) {
  return seekoff(off_type(position), std::ios_base::beg, mode);
}

// The base class is constructed before the file member exists, so it starts with no buffer; rdbuf
// then attaches the member and clears the badbit the null buffer had set.
ListingStream::ListingStream() : std::istream(nullptr) { rdbuf(&file); }

ListingStream::ListingStream(const std::string& path) : ListingStream() { open(path); }

bool ListingStream::open(const std::string& path) {
  if (file.Open(path)) {
    // Removes the failbit an earlier failed open or read may have left, which would block reading
    // the new file.
    clear();
    return true;
  }
  setstate(std::ios_base::failbit);
  return false;
}

void ListingStream::close() { file.Close(); }

int ListingFileDescriptor(std::istream& stream) {
  const auto* file = dynamic_cast<const ListingFileBuffer*>(stream.rdbuf());
  return file != nullptr ? file->Descriptor() : -1;
}
