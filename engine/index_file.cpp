#include "engine/index_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/file_io.h"

#ifndef O_NOFOLLOW
#error "creating index files safely needs O_NOFOLLOW"
#endif

bool IndexFile::OpenForReading(const std::string& path) { return OpenWith(path, O_RDONLY); }

bool IndexFile::CreateForWriting(const std::string& path) {
  return OpenWith(path, O_WRONLY | O_CREAT | O_NOFOLLOW);
}

bool IndexFile::OpenWith(const std::string& path, int flags) {
  Close();
  OpenFailure failure;
  const int fd = OpenRegularFile(path, flags, &failure);
  if (fd < 0) {
    if (failure.opened) {
      lastError = "not a regular file";
    } else if (failure.error == ELOOP) {
      lastError = "it is a symbolic link, and index files are never written through one";
    } else {
      NoteError(failure.error);
    }
    return false;
  }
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
  int error = 0;
  const std::size_t done = ReadFully(descriptor, buffer, bytes, kFilePosition, &error);
  if (error != 0) NoteError(error);
  return done;
}

bool IndexFile::Write(const void* buffer, std::size_t bytes) {
  if (descriptor < 0 || !writable) return false;
  int error = 0;
  if (WriteFully(descriptor, buffer, bytes, &error)) return true;
  NoteError(error);
  return false;
}

bool IndexFile::Reserve(std::int64_t bytes) {
  if (descriptor < 0 || !writable) return false;
#ifdef __linux__
  const std::int64_t before = Size();
  if (::fallocate(descriptor, 0, 0, static_cast<off_t>(bytes)) == 0) return true;
  if (errno == EOPNOTSUPP || errno == ENOSYS) return true;
  NoteError(errno);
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
  NoteError(errno);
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

void IndexFile::NoteError(int error) { lastError = std::strerror(error); }

bool PathExists(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}
