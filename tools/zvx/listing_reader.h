// ListingReader: zvx's reader of listing text for output: first lines of entries and whole entries.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Reads through a window of the file that moves forward with the requests. Lines asked for close
// together (as the hits of a common word are) share large windows; lines far apart get small reads
// of their own, so neither case reads much more than it needs. Owns its file descriptor.
class ListingReader {
 public:
  // Bytes after every line or bytes answered that belong to the reader and can be read (their
  // values mean nothing), so that a scan may read whole blocks.
  static constexpr std::size_t kReadableAfter = 64;

  ListingReader() = default;
  ListingReader(const ListingReader&) = delete;
  ListingReader& operator=(const ListingReader&) = delete;
  ~ListingReader();

  // Opens `path` for reading, closing the file opened before and forgetting what was read of it;
  // false when it cannot be opened (then nothing can be read).
  [[nodiscard]] bool Open(const std::string& path);
  // Reads the file open at `descriptor` from now on, which stays the caller's and must outlive the
  // reader's use of it; as Open otherwise. False for a descriptor of -1.
  [[nodiscard]] bool Borrow(int openDescriptor);

  // Why the last Open failed, or the last read answered nothing: the system's reason ("Too many
  // open files"), or that the listing ends before the offset read (it has been cut since it was
  // indexed).
  const std::string& LastError() const { return lastError; }

  // The line that starts at `offset`, without its line feed and carriage return; a line longer than
  // the window is cut at the window's end. Valid until the next call.
  std::string_view LineAt(std::int64_t offset);

  // The bytes from `offset` up to `end` (exclusive), or as many of them as the window holds; the
  // window moves to `offset` when it does not hold it. Empty when nothing can be read there (the end
  // of the file, an error). Valid until the next call.
  std::string_view BytesAt(std::int64_t offset, std::int64_t end);

 private:
  // Fills `bytes` bytes of the window from `offset`; false at the end of the file or on an error.
  bool FillAt(std::int64_t offset, std::size_t bytes);

  int descriptor = -1;
  bool owned = false;  // the descriptor was opened here and is closed here
  std::string lastError;
  static constexpr std::size_t kWindowBytes = std::size_t{1} << 18;

  std::vector<char> window = std::vector<char>(kWindowBytes + kReadableAfter);
  std::int64_t windowStart = 0;
  std::size_t windowLength = 0;
  std::int64_t lastLine = 0;  // offset of the line asked for last
};
