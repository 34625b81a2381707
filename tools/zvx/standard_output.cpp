#include "tools/zvx/standard_output.h"

#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <charconv>
#include <cstring>

StandardOutput::StandardOutput(int outputDescriptor)
    : descriptor(outputDescriptor), interactive(::isatty(outputDescriptor) == 1) {}

void StandardOutput::WriteAcross(std::string_view bytes) {
  while (!bytes.empty()) {
    if (used == kBlockBytes) Drain();
    const std::size_t part = std::min(bytes.size(), kBlockBytes - used);
    std::memcpy(block + used, bytes.data(), part);
    used += part;
    bytes.remove_prefix(part);
  }
}

void StandardOutput::NumberSlowly(std::int64_t value) {
  char* start = Reserve(kLongestNumber);
  Commit(std::to_chars(start, start + kLongestNumber, value).ptr);
}

bool StandardOutput::Flush() {
  Drain();
  return error == 0;
}

void StandardOutput::Drain() {
  std::size_t written = 0;
  while (error == 0 && written < used) {
    const ssize_t done = ::write(descriptor, block + written, used - written);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) {
      error = done < 0 ? errno : EIO;
      break;
    }
    written += static_cast<std::size_t>(done);
  }
  used = 0;
}
