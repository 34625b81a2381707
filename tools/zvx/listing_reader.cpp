#include "tools/zvx/listing_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "engine/file_io.h"

ListingReader::~ListingReader() {
  if (owned) ::close(descriptor);
}

bool ListingReader::Open(const std::string& path) {
  OpenFailure failure;
  const bool taken = Borrow(OpenRegularFile(path, O_RDONLY, &failure));
  owned = taken;
  if (!taken) lastError = OpenFailureReason(failure);
  return taken;
}

bool ListingReader::Borrow(int openDescriptor) {
  if (owned) ::close(descriptor);
  owned = false;
  descriptor = openDescriptor;
  windowStart = 0;
  windowLength = 0;
  lastLine = 0;
  lastError = descriptor >= 0 ? std::string() : std::string(std::strerror(EBADF));
  return descriptor >= 0;
}

namespace {
// Why nothing could be read where the file has no more bytes.
constexpr char kListingEndsBefore[] = "the listing ends before it (it has been cut since it was indexed)";
// A line far from the one before it is read on its own in this many bytes (more when it is longer).
constexpr std::size_t kSingleLineBytes = 4096;
// Lines closer than this to the one before share windows of the whole buffer.
constexpr std::int64_t kNearbyLines = 16384;
}  // namespace

bool ListingReader::FillAt(std::int64_t offset, std::size_t bytes) {
  windowStart = offset;
  if (descriptor < 0) {
    windowLength = 0;
    return false;
  }
  int error = 0;
  windowLength = ReadFully(descriptor, window.data(), std::min(bytes, kWindowBytes), offset, &error);
  if (windowLength == 0) lastError = error != 0 ? std::strerror(error) : kListingEndsBefore;
  return windowLength > 0;
}

std::string_view ListingReader::LineAt(std::int64_t offset) {
  const auto lineIn = [&]() -> const char* {
    if (offset < windowStart || offset >= windowStart + static_cast<std::int64_t>(windowLength)) return nullptr;
    const char* begin = window.data() + (offset - windowStart);
    const std::size_t available = windowLength - static_cast<std::size_t>(offset - windowStart);
    return static_cast<const char*>(std::memchr(begin, '\n', available));
  };
  const bool nearby = offset >= lastLine && offset - lastLine < kNearbyLines;
  lastLine = offset;
  const char* lineFeed = lineIn();
  // A line that runs past the window is read again with the window starting at it, and as a
  // whole window when a small read did not hold it.
  const bool wholeWindowFromHere = offset == windowStart && windowLength == kWindowBytes;
  if (lineFeed == nullptr && !wholeWindowFromHere) {
    const bool retry = offset == windowStart && windowLength > 0;
    if (!FillAt(offset, nearby || retry ? kWindowBytes : kSingleLineBytes)) return {};
    lineFeed = lineIn();
    if (lineFeed == nullptr && windowLength == kSingleLineBytes) {
      if (!FillAt(offset, kWindowBytes)) return {};
      lineFeed = lineIn();
    }
  }
  const char* begin = window.data() + (offset - windowStart);
  std::size_t length = lineFeed != nullptr ? static_cast<std::size_t>(lineFeed - begin)
                                           : windowLength - static_cast<std::size_t>(offset - windowStart);
  if (length > 0 && begin[length - 1] == '\r') --length;
  return {begin, length};
}

std::string_view ListingReader::BytesAt(std::int64_t offset, std::int64_t end) {
  const bool held = offset >= windowStart && offset < windowStart + static_cast<std::int64_t>(windowLength);
  if (offset >= end || (!held && !FillAt(offset, kWindowBytes))) return {};
  const auto at = static_cast<std::size_t>(offset - windowStart);
  const std::size_t length = static_cast<std::size_t>(std::min<std::int64_t>(end - offset, static_cast<std::int64_t>(windowLength - at)));
  return {window.data() + at, length};
}
