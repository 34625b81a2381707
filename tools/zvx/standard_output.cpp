/*
 * Gathers small writes in a block, which Drain empties through WriteOut to the descriptor or a
 * string. Larger writes skip the block but drain it first, keeping byte order. The first failure
 * stays in `error`, which Flush reports.
 */
#include "tools/zvx/standard_output.h"

#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <charconv>
#include <cstring>

StandardOutput::StandardOutput(int outputDescriptor)
    : descriptor(outputDescriptor), interactive(::isatty(outputDescriptor) == 1) {}

StandardOutput::StandardOutput(std::string& gathered) : descriptor(-1), interactive(false), gatheredText(&gathered) {}

void StandardOutput::WriteAcross(std::string_view bytes) {
  if (bytes.size() >= kBlockBytes) {
    Drain();
    WriteOut(bytes.data(), bytes.size());
    return;
  }
  while (!bytes.empty()) {
    // With 4 bytes free, 10 bytes go in as 4, a drain, then 6.
    if (used == kBlockBytes) Drain();
    const std::size_t part = std::min(bytes.size(), kBlockBytes - used);
    std::memcpy(block + used, bytes.data(), part);
    used += part;
    bytes.remove_prefix(part);
  }
}

void StandardOutput::NumberSlowly(std::int64_t value) {
  // Twenty characters hold even -9223372036854775808, so to_chars cannot run out of room.
  char* start = Reserve(kLongestNumber);
  Commit(std::to_chars(start, start + kLongestNumber, value).ptr);
}

bool StandardOutput::Flush() {
  Drain();
  return error == 0;
}

void StandardOutput::Drain() {
  WriteOut(block, used);
  // Reset even after a failed write, so the block has room again.
  used = 0;
}

void StandardOutput::WriteOut(const char* bytes, std::size_t length) {
  if (gatheredText != nullptr) {
    gatheredText->append(bytes, length);
    return;
  }
  std::size_t written = 0;
  while (error == 0 && written < length) {
    const ssize_t done = ::write(descriptor, bytes + written, length - written);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) {
      // A write of zero bytes sets no errno, so EIO marks the failure and ends the loop.
      error = done < 0 ? errno : EIO;
      break;
    }
    written += static_cast<std::size_t>(done);
  }
}
