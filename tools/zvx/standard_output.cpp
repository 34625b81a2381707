#include "tools/zvx/standard_output.h"

#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <bit>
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

std::size_t StandardOutput::PutDecimal(std::uint32_t value, char* to) {
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  static constexpr std::uint32_t kPowersOfTen[] = {0,      10,      100,      1000,      10000,
                                                   100000, 1000000, 10000000, 100000000, 1000000000};
  // The number of digits from the number of bits (log10(2) is about 1233 / 4096), then one less
  // when the value lies below the power of ten that count begins at.
  const auto bits = static_cast<std::uint32_t>(std::bit_width(value | 1));
  std::size_t digits = (bits * 1233 >> 12) + 1;
  digits -= value < kPowersOfTen[digits - 1] ? 1 : 0;
  char* at = to + digits;
  while (value >= 100) {
    const std::uint32_t pair = value % 100;
    value /= 100;
    at -= 2;
    std::memcpy(at, kPairs + 2 * pair, 2);
  }
  if (value >= 10) {
    std::memcpy(at - 2, kPairs + 2 * value, 2);
  } else {
    at[-1] = static_cast<char>('0' + value);
  }
  return digits;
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
