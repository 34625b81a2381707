// IndexFile: the binary file that holds a listing's index, opened for reading or for writing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Owns one open file descriptor at most; closed on destruction. Not copyable.
class IndexFile {
 public:
  IndexFile() = default;
  IndexFile(const IndexFile&) = delete;
  IndexFile& operator=(const IndexFile&) = delete;
  ~IndexFile() { Close(); }

  // Opens an existing regular file for binary reading at offset 0; anything else (a directory, a
  // FIFO, a device) is refused without waiting.
  [[nodiscard]] bool OpenForReading(const std::string& path);

  // Creates the file, or opens an existing regular file with its contents as they are, for binary
  // writing. Never follows a symbolic link: a link at `path` (or anything but a regular file) is
  // refused untouched.
  [[nodiscard]] bool CreateForWriting(const std::string& path);

  bool IsOpen() const { return descriptor >= 0; }
  bool IsWritable() const { return IsOpen() && writable; }

  // Size of the open file in bytes, or -1.
  std::int64_t Size() const;

  // Reads up to `bytes` bytes; answers how many were read (fewer only at the end or on an error).
  std::size_t Read(void* buffer, std::size_t bytes);

  [[nodiscard]] bool Write(const void* buffer, std::size_t bytes);

  // Makes sure the disk holds room for the first `bytes` bytes of the file, without changing what
  // it holds; false (contents and size as they were) when it has not, as on a full disk. Where the
  // file system cannot reserve room ahead, answers true and leaves it to the writes.
  [[nodiscard]] bool Reserve(std::int64_t bytes);

  // Cuts or extends the file to `bytes` bytes.
  [[nodiscard]] bool Truncate(std::int64_t bytes);

  [[nodiscard]] bool SeekTo(std::int64_t offset);

  void Close();

  // The reason the last failed open, read or write failed, as the system words it.
  const std::string& LastError() const { return lastError; }

 private:
  // Opens `path` with `flags` (never waiting on a FIFO) and keeps it only when it is a regular file.
  bool OpenWith(const std::string& path, int flags);
  // Keeps the system's wording of `error` as the last error.
  void NoteError(int error);

  int descriptor = -1;
  bool writable = false;
  std::string lastError;
};

// True when a file or directory exists at `path` (a dangling link counts as none).
bool PathExists(const std::string& path);
