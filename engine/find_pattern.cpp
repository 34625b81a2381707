#include "engine/find_pattern.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "engine/letter_case.h"

namespace {

using pattern_scan::Probe;

// How often each byte turns up in file listings, per ten thousand bytes, both cases of a letter
// together (measured on real BBS and CD-ROM listings): the scan keys on a pattern's rarest bytes.
constexpr std::array<int, 256> MakeCommonness() {
  constexpr int kLetters[26] = {354, 142, 235, 186, 435, 110, 81,  96, 329, 11, 48, 254, 200,
                                242, 325, 174, 21,  348, 334, 321, 117, 62, 50, 41,  69,  57};
  std::array<int, 256> table{};
  for (int c = 0; c < 256; ++c) {
    const auto byte = static_cast<unsigned char>(c);
    int count = 10;  // high bytes and control characters
    if (IsLetter(byte)) {
      count = kLetters[FoldCase(byte) - 'A'];
    } else if (c == ' ') {
      count = 2725;
    } else if (c >= '0' && c <= '9') {
      count = 137;
    } else if (c == '-') {
      count = 493;
    } else if (c == '.') {
      count = 206;
    } else if (c == '\r' || c == '\n') {
      count = 160;
    } else if (c > 32 && c < 127) {
      count = 30;
    }
    table[static_cast<std::size_t>(c)] = count;
  }
  return table;
}

constexpr std::array<int, 256> kCommonness = MakeCommonness();

Probe MakeProbe(const unsigned char* pattern, std::size_t offset) {
  const unsigned char c = pattern[offset];
  if (IsLetter(c)) return {offset, static_cast<unsigned char>(c | 0x20), 0x20};
  return {offset, c, 0};
}

}  // namespace

#ifdef FYLEX_X86
bool pattern_scan::HasAvx2() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has;
}
#endif

PatternFinder::PatternFinder(const char* text, std::size_t length)
    : pattern(reinterpret_cast<const unsigned char*>(text)),
      patternLength(length),
      probes{},
      head{},
      linear(reinterpret_cast<const unsigned char*>(text), length) {
  if (length == 0) return;
  // The two rarest bytes, and the first or the last byte, whichever is not one of them: three bytes
  // spread over the pattern rule out nearly every position that a nearby pair would let through.
  std::size_t rarest = 0;
  for (std::size_t j = 1; j < length; ++j) {
    if (kCommonness[pattern[j]] < kCommonness[pattern[rarest]]) rarest = j;
  }
  std::size_t second = rarest == 0 ? length - 1 : 0;
  for (std::size_t j = 0; j < length; ++j) {
    if (j != rarest && kCommonness[pattern[j]] < kCommonness[pattern[second]]) second = j;
  }
  std::size_t third = length - 1;
  if (third == rarest || third == second) third = 0;
  if (third == rarest || third == second) third = length / 2;
  head.length = std::min(length, pattern_scan::kHeadBytes);
  head.mask = (1u << head.length) - 1;
  for (std::size_t j = 0; j < head.length; ++j) {
    const Probe probe = MakeProbe(pattern, j);
    head.values[j] = probe.value;
    head.caseBits[j] = probe.caseBit;
  }
  probes[0] = MakeProbe(pattern, rarest);
  probes[1] = MakeProbe(pattern, second);
  probes[2] = MakeProbe(pattern, third);
}

std::ptrdiff_t PatternFinder::FindIn(const char* text, std::size_t length) const {
  std::ptrdiff_t first = -1;
  FindEach(text, length, [&](std::size_t at) {
    first = static_cast<std::ptrdiff_t>(at);
    return length;
  });
  return first;
}

std::ptrdiff_t FindPattern(const char* text, std::size_t length, const char* pattern, std::size_t patternLength) {
  return PatternFinder(pattern, patternLength).FindIn(text, length);
}

const char* FindPattern(const char* text, const char* pattern) {
  const std::ptrdiff_t at = FindPattern(text, std::strlen(text), pattern, std::strlen(pattern));
  return at < 0 ? nullptr : text + at;
}
