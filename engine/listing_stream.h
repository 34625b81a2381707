// ListingStream: the listing file opened for binary reading, as the index build, the search and the
// windows read it: a buffered input stream that is positioned by byte offset.
#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <string>
#include <utility>
#include <vector>

// A read-only stream buffer over a file. Positioning only records the new position (no system call);
// an absolute one drops what was buffered, so the next read fetches from the file as it is then,
// while a relative step within the buffered bytes keeps them. Reads at least as large as its buffer go straight into the
// caller's memory; smaller ones (lines) are served from a buffer of kBufferBytes. Owns the file
// descriptor; not copyable. A watch (WatchLength) notices a file that no longer has the length its
// index recorded.
class ListingFileBuffer : public std::streambuf {
 public:
  static constexpr std::size_t kBufferBytes = 4096;

  ListingFileBuffer();
  ListingFileBuffer(const ListingFileBuffer&) = delete;
  ListingFileBuffer& operator=(const ListingFileBuffer&) = delete;
  ~ListingFileBuffer() override;

  // Opens `path` for reading at offset 0; false (with LastError) when it cannot, or when it is no
  // regular file (a directory, a named pipe, a device), which is refused without waiting.
  [[nodiscard]] bool Open(const std::string& path);
  void Close();
  bool IsOpen() const { return descriptor >= 0; }
  const std::string& LastError() const { return lastError; }
  // The open file's descriptor, still owned here, for readers that pread the same file; -1 when closed.
  int Descriptor() const { return descriptor; }

  // From now on, until Close or the next watch, each read from the file checks it against
  // `length` (what the listing's index recorded): a read that comes back with fewer bytes than were
  // asked before `length`, or a file whose length is no longer `length`, calls `changed` once, after
  // which the watch only remembers it. The file is always the one opened: one renamed over its path
  // is not looked at.
  void WatchLength(std::int64_t length, std::function<void()> changed);
  // Whether the watch has seen the file differ from its length, after checking the length now.
  // False without a watch.
  bool LengthChanged();

 protected:
  int_type underflow() override;
  std::streamsize xsgetn(char_type* target, std::streamsize count) override;
  pos_type seekoff(off_type offset, std::ios_base::seekdir direction, std::ios_base::openmode mode) override;
  pos_type seekpos(pos_type position, std::ios_base::openmode mode) override;

 private:
  // File offset of the next byte to be read.
  std::int64_t Position() const { return windowStart + (gptr() - eback()); }
  // Drops the buffered bytes and makes `position` the next byte to read.
  void MoveTo(std::int64_t position);
  // Reads into `target` at file offset `position`, retrying short reads; answers the bytes read.
  std::int64_t ReadAt(char* target, std::int64_t count, std::int64_t position);
  // The watch's checks: a read of `count` bytes at `position` that gave `got`; the file's length.
  void CheckRead(std::int64_t count, std::int64_t position, std::int64_t got);
  void CheckLength(std::int64_t length);
  // CheckLength with the file's length as it is now, where it can be examined.
  void CheckLengthNow();
  void SeeChange();

  int descriptor = -1;
  std::int64_t watchedLength = -1;  // -1: no watch
  bool changeSeen = false;
  std::function<void()> onChange;
  std::int64_t windowStart = 0;  // file offset of the buffer's first byte
  std::vector<char> buffer;
  std::string lastError;
};

// An std::istream over a ListingFileBuffer, which it owns.
class ListingStream : public std::istream {
 public:
  ListingStream();
  explicit ListingStream(const std::string& path);

  // Opens `path`; on failure the stream's failbit is set and LastError says why.
  bool open(const std::string& path);
  bool is_open() const { return file.IsOpen(); }
  void close();
  const std::string& LastError() const { return file.LastError(); }
  int Descriptor() const { return file.Descriptor(); }
  // ListingFileBuffer's watch of the file's length; close ends it.
  void WatchLength(std::int64_t length, std::function<void()> changed) {
    file.WatchLength(length, std::move(changed));
  }
  bool LengthChanged() { return file.LengthChanged(); }

 private:
  ListingFileBuffer file;
};

// The descriptor of the file a ListingStream reads (still owned by it), so that other threads read
// that very file and never one found again by its path; -1 for any other stream or a closed one.
int ListingFileDescriptor(std::istream& stream);
