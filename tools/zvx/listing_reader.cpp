#include "listing_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

ListingReader::~ListingReader() {
  if (descriptor >= 0) ::close(descriptor);
}

bool ListingReader::Open(const std::string& path) {
  descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  return descriptor >= 0;
}

bool ListingReader::FillAt(std::int64_t offset) {
  windowStart = offset;
  windowLength = 0;
  while (windowLength < window.size()) {
    const ssize_t got = ::pread(descriptor, window.data() + windowLength, window.size() - windowLength,
                                static_cast<off_t>(offset + static_cast<std::int64_t>(windowLength)));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    windowLength += static_cast<std::size_t>(got);
  }
  return windowLength > 0;
}

std::string_view ListingReader::LineAt(std::int64_t offset) {
  const auto lineIn = [&]() -> const char* {
    if (offset < windowStart || offset >= windowStart + static_cast<std::int64_t>(windowLength)) return nullptr;
    const char* begin = window.data() + (offset - windowStart);
    const std::size_t available = windowLength - static_cast<std::size_t>(offset - windowStart);
    return static_cast<const char*>(std::memchr(begin, '\n', available));
  };
  const char* lineFeed = lineIn();
  // A line that runs past the window is read again with the window starting at it.
  if (lineFeed == nullptr && (offset != windowStart || windowLength == 0)) {
    if (!FillAt(offset)) return {};
    lineFeed = lineIn();
  }
  const char* begin = window.data() + (offset - windowStart);
  std::size_t length = lineFeed != nullptr ? static_cast<std::size_t>(lineFeed - begin)
                                           : windowLength - static_cast<std::size_t>(offset - windowStart);
  if (length > 0 && begin[length - 1] == '\r') --length;
  return {begin, length};
}

bool ListingReader::CopyRange(std::int64_t from, std::int64_t to, std::FILE* out) {
  for (std::int64_t at = from; at < to;) {
    if (!FillAt(at)) return false;
    const std::size_t part = static_cast<std::size_t>(std::min<std::int64_t>(to - at, static_cast<std::int64_t>(windowLength)));
    if (std::fwrite(window.data(), 1, part, out) != part) return false;
    at += static_cast<std::int64_t>(part);
  }
  return true;
}
