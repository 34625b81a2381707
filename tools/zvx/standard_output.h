// StandardOutput: zvx's one writer of standard output, which gathers bytes in a block and notices
// a write that fails.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

// Owns its block; borrows the descriptor (standard output), which it never closes. After a failed
// write everything further is dropped, and Failed() stays true, so that a command can stop early and
// the program can end with a write error. When standard output is a terminal, EndOfItem() writes at
// once, so that a person sees each hit as it is found. Bytes of a block or more are written directly.
class StandardOutput {
 public:
  static constexpr std::size_t kBlockBytes = std::size_t{1} << 18;
  // The most Reserve may be asked for.
  static constexpr std::size_t kLargestReserve = std::size_t{1} << 16;

  explicit StandardOutput(int outputDescriptor);
  // Gathers everything into `gathered` instead of writing it: each Flush appends what the block holds.
  explicit StandardOutput(std::string& gathered);
  StandardOutput(const StandardOutput&) = delete;
  StandardOutput& operator=(const StandardOutput&) = delete;

  void Write(std::string_view bytes) {
    if (bytes.size() > kBlockBytes - used) {
      WriteAcross(bytes);
      return;
    }
    std::memcpy(block + used, bytes.data(), bytes.size());
    used += bytes.size();
  }
  void Put(char byte) {
    if (used == kBlockBytes) Drain();
    block[used++] = byte;
  }
  // `value` in decimal.
  void Number(std::int64_t value) {
    if (value < 0 || value > 0xFFFFFFFF || kBlockBytes - used < kLongestNumber) {
      NumberSlowly(value);
      return;
    }
    used += PutDecimal(static_cast<std::uint32_t>(value), block + used);
  }

  // Room for `bytes` (at most kLargestReserve) more bytes; the caller fills some of them and hands
  // the end of what it filled to Commit before any other call.
  char* Reserve(std::size_t bytes) {
    if (kBlockBytes - used < bytes) Drain();
    return block + used;
  }
  void Commit(const char* end) { used = static_cast<std::size_t>(end - block); }

  // Writes the decimal digits of `value` at `to` (at most ten); answers how many.
  static std::size_t PutDecimal(std::uint32_t value, char* to) {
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
      std::memcpy(at, kDigitPairs + 2 * pair, 2);
    }
    if (value >= 10) {
      std::memcpy(at - 2, kDigitPairs + 2 * value, 2);
    } else {
      at[-1] = static_cast<char>('0' + value);
    }
    return digits;
  }

  // The end of a hit or record: written at once to a terminal, otherwise when the block fills.
  void EndOfItem() {
    if (interactive) Drain();
  }

  // Writes what is gathered; false when this or any earlier write failed.
  [[nodiscard]] bool Flush();
  bool Failed() const { return error != 0; }
  // The errno of the failed write.
  int Error() const { return error; }

 private:
  static constexpr std::size_t kLongestNumber = 20;
  static constexpr char kDigitPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";

  void NumberSlowly(std::int64_t value);
  void Drain();
  // Writes `bytes` to the descriptor or the gathered text, as they are.
  void WriteOut(const char* bytes, std::size_t length);
  // Writes `bytes`, which do not fit in what is left of the block.
  void WriteAcross(std::string_view bytes);

  int descriptor;
  bool interactive;
  std::string* gatheredText = nullptr;
  int error = 0;
  std::size_t used = 0;
  char block[kBlockBytes];
};
