#include "engine/find_pattern.h"

#include <array>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define FYLEX_X86 1
#endif

namespace {

using Probe = PatternFinder::Probe;

constexpr unsigned char FoldCase(unsigned char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c;
}

constexpr bool IsLetter(unsigned char c) { return FoldCase(c) >= 'A' && FoldCase(c) <= 'Z'; }

bool MatchesAt(const unsigned char* text, const unsigned char* pattern, std::size_t length) {
  for (std::size_t j = 0; j < length; ++j) {
    if (FoldCase(text[j]) != FoldCase(pattern[j])) return false;
  }
  return true;
}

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

bool ProbePasses(const Probe& probe, const unsigned char* candidate) {
  return static_cast<unsigned char>(candidate[probe.offset] | probe.caseBit) == probe.value;
}

// The first of the candidates `from` + i, for each bit i set in `mask`, where the whole pattern
// matches; -1 when none does.
inline std::ptrdiff_t FirstMatch(std::uint64_t mask, const unsigned char* text, std::size_t from,
                                 const unsigned char* pattern, std::size_t patternLength) {
  for (; mask != 0; mask &= mask - 1) {
    const std::size_t candidate = from + static_cast<std::size_t>(__builtin_ctzll(mask));
    if (MatchesAt(text + candidate, pattern, patternLength)) return static_cast<std::ptrdiff_t>(candidate);
  }
  return -1;
}

// Scalar scan of the candidates from..last (inclusive).
std::ptrdiff_t ScanScalar(const unsigned char* text, std::size_t from, std::size_t last, const unsigned char* pattern,
                          std::size_t patternLength, const Probe* probes) {
  for (std::size_t i = from; i <= last; ++i) {
    const unsigned char* candidate = text + i;
    if (ProbePasses(probes[0], candidate) && ProbePasses(probes[1], candidate) && ProbePasses(probes[2], candidate) &&
        MatchesAt(candidate, pattern, patternLength)) {
      return static_cast<std::ptrdiff_t>(i);
    }
  }
  return -1;
}

#ifdef FYLEX_X86

// Candidates 0..last, 16 at a time: the probes are compared for 16 positions at once and only
// positions that pass all three are compared in full.
std::ptrdiff_t ScanSse2(const unsigned char* text, std::size_t last, const unsigned char* pattern,
                        std::size_t patternLength, const Probe* probes) {
  __m128i values[3];
  __m128i cases[3];
  for (int p = 0; p < 3; ++p) {
    values[p] = _mm_set1_epi8(static_cast<char>(probes[p].value));
    cases[p] = _mm_set1_epi8(static_cast<char>(probes[p].caseBit));
  }
  const auto passes = [&](std::size_t at, int p) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at + probes[p].offset));
    return _mm_cmpeq_epi8(_mm_or_si128(bytes, cases[p]), values[p]);
  };
  std::size_t i = 0;
  for (; i + 16 <= last + 1; i += 16) {
    const __m128i all = _mm_and_si128(_mm_and_si128(passes(i, 0), passes(i, 1)), passes(i, 2));
    const std::ptrdiff_t found =
        FirstMatch(static_cast<unsigned>(_mm_movemask_epi8(all)), text, i, pattern, patternLength);
    if (found >= 0) return found;
  }
  return ScanScalar(text, i, last, pattern, patternLength, probes);
}

// The same, 64 candidates a round with one test for the lot: candidates are rare in listing text.
__attribute__((target("avx2"))) std::ptrdiff_t ScanAvx2(const unsigned char* text, std::size_t last,
                                                         const unsigned char* pattern, std::size_t patternLength,
                                                         const Probe* probes) {
  __m256i values[3];
  __m256i cases[3];
  for (int p = 0; p < 3; ++p) {
    values[p] = _mm256_set1_epi8(static_cast<char>(probes[p].value));
    cases[p] = _mm256_set1_epi8(static_cast<char>(probes[p].caseBit));
  }
  const auto passes = [&](std::size_t at, int p) __attribute__((target("avx2"))) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + at + probes[p].offset));
    return _mm256_cmpeq_epi8(_mm256_or_si256(bytes, cases[p]), values[p]);
  };
  const auto candidates = [&](std::size_t at) __attribute__((target("avx2"))) {
    const __m256i all = _mm256_and_si256(_mm256_and_si256(passes(at, 0), passes(at, 1)), passes(at, 2));
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(all));
  };
  std::size_t i = 0;
  for (; i + 64 <= last + 1; i += 64) {
    const std::ptrdiff_t found =
        FirstMatch(candidates(i) | (std::uint64_t{candidates(i + 32)} << 32), text, i, pattern, patternLength);
    if (found >= 0) return found;
  }
  for (; i + 32 <= last + 1; i += 32) {
    const std::ptrdiff_t found = FirstMatch(candidates(i), text, i, pattern, patternLength);
    if (found >= 0) return found;
  }
  return ScanScalar(text, i, last, pattern, patternLength, probes);
}

using ScanFunction = std::ptrdiff_t (*)(const unsigned char*, std::size_t, const unsigned char*, std::size_t,
                                        const Probe*);

ScanFunction ChooseScan() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") ? ScanAvx2 : ScanSse2;
}

std::ptrdiff_t Scan(const unsigned char* text, std::size_t last, const unsigned char* pattern,
                    std::size_t patternLength, const Probe* probes) {
  static const ScanFunction chosen = ChooseScan();
  return chosen(text, last, pattern, patternLength, probes);
}

#else

std::ptrdiff_t Scan(const unsigned char* text, std::size_t last, const unsigned char* pattern,
                    std::size_t patternLength, const Probe* probes) {
  return ScanScalar(text, 0, last, pattern, patternLength, probes);
}

#endif

}  // namespace

PatternFinder::PatternFinder(const char* text, std::size_t length)
    : pattern(reinterpret_cast<const unsigned char*>(text)), patternLength(length), probes{} {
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
  probes[0] = MakeProbe(pattern, rarest);
  probes[1] = MakeProbe(pattern, second);
  probes[2] = MakeProbe(pattern, third);
}

std::ptrdiff_t PatternFinder::FindIn(const char* text, std::size_t length) const {
  if (patternLength == 0 || patternLength > length) return -1;
  return Scan(reinterpret_cast<const unsigned char*>(text), length - patternLength, pattern, patternLength, probes);
}

std::ptrdiff_t FindPattern(const char* text, std::size_t length, const char* pattern, std::size_t patternLength) {
  return PatternFinder(pattern, patternLength).FindIn(text, length);
}

const char* FindPattern(const char* text, const char* pattern) {
  const std::ptrdiff_t at = FindPattern(text, std::strlen(text), pattern, std::strlen(pattern));
  return at < 0 ? nullptr : text + at;
}
