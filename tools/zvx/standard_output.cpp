/*
 * Gathers small writes in a block and hands them to a descriptor or a string. Both ways lead
 * through WriteOut, which keeps the first error and drops later bytes. No destructor drains the
 * block, so Flush must come last.
 */
#include "tools/zvx/standard_output.h"

#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <charconv>
#include <cstring>

#include "engine/file_io.h"

StandardOutput::StandardOutput(int outputDescriptor)
    : descriptor(outputDescriptor), interactive(::isatty(outputDescriptor) == 1) {}

StandardOutput::StandardOutput(std::string& gathered) : descriptor(-1), interactive(false), gatheredText(&gathered) {}

void StandardOutput::WriteAcross(std::string_view bytes) {
  if (bytes.size() >= kBlockBytes) {
    // Keeps the bytes gathered earlier ahead of these.
    Drain();
    WriteOut(bytes.data(), bytes.size());
    return;
  }
  while (!bytes.empty()) {
    if (used == kBlockBytes) Drain();
    // With 10 bytes free, 25 go in as 10, a drain, then 15.
    const std::size_t part = std::min(bytes.size(), kBlockBytes - used);
    std::memcpy(block + used, bytes.data(), part);
    used += part;
    bytes.remove_prefix(part);
  }
}

void StandardOutput::NumberSlowly(std::int64_t value) {
  // The lowest value, -9223372036854775808, takes exactly 20 characters.
  char* start = Reserve(kLongestNumber);
  Commit(std::to_chars(start, start + kLongestNumber, value).ptr);
}

bool StandardOutput::Flush() {
  Drain();
  return error == 0;
}

void StandardOutput::Drain() {
  WriteOut(block, used);
  // Emptied even after a failed write, so that later calls still find room.
  used = 0;
}

void StandardOutput::WriteOut(const char* bytes, std::size_t length) {
  if (gatheredText != nullptr) {
    gatheredText->append(bytes, length);
    return;
  }
  if (error != 0) return;
  // A failed write leaves its errno in `error`, which ends all later output.
  if (!WriteFully(descriptor, bytes, length, &error) && error == 0) error = EIO;
}
