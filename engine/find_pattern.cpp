#include "find_pattern.h"

#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define FYLEX_X86 1
#endif

namespace {

unsigned char FoldCase(unsigned char c) { return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c; }

bool IsLetter(unsigned char c) { return FoldCase(c) >= 'A' && FoldCase(c) <= 'Z'; }

bool MatchesAt(const unsigned char* text, const unsigned char* pattern, std::size_t length) {
  for (std::size_t j = 0; j < length; ++j) {
    if (FoldCase(text[j]) != FoldCase(pattern[j])) return false;
  }
  return true;
}

// How often a byte turns up in listing text; the scan keys on the pattern's rarest bytes.
int Commonness(unsigned char c) {
  static constexpr char kLettersByFrequency[] = "ETAOINSRHLDCUMFPGWYBVKXJQZ";
  const unsigned char folded = FoldCase(c);
  if (folded >= 'A' && folded <= 'Z') {
    const char* at = std::strchr(kLettersByFrequency, folded);
    return 60 - 2 * static_cast<int>(at - kLettersByFrequency);
  }
  if (c == ' ') return 100;
  if (c >= '0' && c <= '9') return 40;
  if (c == '\r' || c == '\n') return 35;
  if (c == '.' || c == ',' || c == '-') return 30;
  if (c >= 33 && c < 127) return 20;
  return 5;
}

// One byte of the pattern that a candidate position must show at `offset`: a byte b matches when
// (b | caseBit) == value, which for a letter accepts both cases and otherwise only the byte itself.
struct Probe {
  std::size_t offset;
  unsigned char value;
  unsigned char caseBit;
};

Probe MakeProbe(const unsigned char* pattern, std::size_t offset) {
  const unsigned char c = pattern[offset];
  if (IsLetter(c)) return {offset, static_cast<unsigned char>(c | 0x20), 0x20};
  return {offset, c, 0};
}

// The rarest byte of the pattern and, where there is one, the rarest other byte of another value.
void ChooseProbes(const unsigned char* pattern, std::size_t length, Probe& first, Probe& second) {
  std::size_t rarest = 0;
  for (std::size_t j = 1; j < length; ++j) {
    if (Commonness(pattern[j]) < Commonness(pattern[rarest])) rarest = j;
  }
  std::size_t other = rarest == 0 ? length - 1 : 0;
  bool otherDiffers = FoldCase(pattern[other]) != FoldCase(pattern[rarest]);
  for (std::size_t j = 0; j < length; ++j) {
    if (j == rarest) continue;
    const bool differs = FoldCase(pattern[j]) != FoldCase(pattern[rarest]);
    if ((differs && !otherDiffers) ||
        (differs == otherDiffers && Commonness(pattern[j]) < Commonness(pattern[other]))) {
      other = j;
      otherDiffers = differs;
    }
  }
  first = MakeProbe(pattern, rarest);
  second = MakeProbe(pattern, other);
}

bool ProbeMatches(const Probe& probe, const unsigned char* candidate) {
  return static_cast<unsigned char>(candidate[probe.offset] | probe.caseBit) == probe.value;
}

// Scalar scan of candidates from..last (inclusive).
std::ptrdiff_t ScanScalar(const unsigned char* text, std::size_t from, std::size_t last, const unsigned char* pattern,
                          std::size_t patternLength, const Probe& first, const Probe& second) {
  for (std::size_t i = from; i <= last; ++i) {
    const unsigned char* candidate = text + i;
    if (ProbeMatches(first, candidate) && ProbeMatches(second, candidate) &&
        MatchesAt(candidate, pattern, patternLength)) {
      return static_cast<std::ptrdiff_t>(i);
    }
  }
  return -1;
}

#ifdef FYLEX_X86

// Candidates 0..last, 16 at a time: both probes are compared for 16 positions at once and only
// positions where both agree are compared in full.
std::ptrdiff_t ScanSse2(const unsigned char* text, std::size_t last, const unsigned char* pattern,
                        std::size_t patternLength, const Probe& first, const Probe& second) {
  const __m128i firstValue = _mm_set1_epi8(static_cast<char>(first.value));
  const __m128i firstCase = _mm_set1_epi8(static_cast<char>(first.caseBit));
  const __m128i secondValue = _mm_set1_epi8(static_cast<char>(second.value));
  const __m128i secondCase = _mm_set1_epi8(static_cast<char>(second.caseBit));
  std::size_t i = 0;
  for (; i + 16 <= last + 1; i += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i + first.offset));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i + second.offset));
    const __m128i both = _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(a, firstCase), firstValue),
                                       _mm_cmpeq_epi8(_mm_or_si128(b, secondCase), secondValue));
    auto mask = static_cast<unsigned>(_mm_movemask_epi8(both));
    while (mask != 0) {
      const std::size_t candidate = i + static_cast<std::size_t>(__builtin_ctz(mask));
      if (MatchesAt(text + candidate, pattern, patternLength)) return static_cast<std::ptrdiff_t>(candidate);
      mask &= mask - 1;
    }
  }
  return ScanScalar(text, i, last, pattern, patternLength, first, second);
}

__attribute__((target("avx2"))) std::ptrdiff_t ScanAvx2(const unsigned char* text, std::size_t last,
                                                         const unsigned char* pattern, std::size_t patternLength,
                                                         const Probe& first, const Probe& second) {
  const __m256i firstValue = _mm256_set1_epi8(static_cast<char>(first.value));
  const __m256i firstCase = _mm256_set1_epi8(static_cast<char>(first.caseBit));
  const __m256i secondValue = _mm256_set1_epi8(static_cast<char>(second.value));
  const __m256i secondCase = _mm256_set1_epi8(static_cast<char>(second.caseBit));
  std::size_t i = 0;
  for (; i + 32 <= last + 1; i += 32) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + i + first.offset));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + i + second.offset));
    const __m256i both = _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_or_si256(a, firstCase), firstValue),
                                          _mm256_cmpeq_epi8(_mm256_or_si256(b, secondCase), secondValue));
    auto mask = static_cast<unsigned>(_mm256_movemask_epi8(both));
    while (mask != 0) {
      const std::size_t candidate = i + static_cast<std::size_t>(__builtin_ctz(mask));
      if (MatchesAt(text + candidate, pattern, patternLength)) return static_cast<std::ptrdiff_t>(candidate);
      mask &= mask - 1;
    }
  }
  return ScanScalar(text, i, last, pattern, patternLength, first, second);
}

using ScanFunction = std::ptrdiff_t (*)(const unsigned char*, std::size_t, const unsigned char*, std::size_t,
                                        const Probe&, const Probe&);

ScanFunction ChooseScan() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") ? ScanAvx2 : ScanSse2;
}

std::ptrdiff_t scan(const unsigned char* text, std::size_t last, const unsigned char* pattern,
                    std::size_t patternLength, const Probe& first, const Probe& second) {
  static const ScanFunction chosen = ChooseScan();
  return chosen(text, last, pattern, patternLength, first, second);
}

#else

std::ptrdiff_t ScanPortable(const unsigned char* text, std::size_t last, const unsigned char* pattern,
                            std::size_t patternLength, const Probe& first, const Probe& second) {
  return ScanScalar(text, 0, last, pattern, patternLength, first, second);
}

const auto scan = ScanPortable;

#endif

}  // namespace

std::ptrdiff_t FindPattern(const char* text, std::size_t length, const char* pattern, std::size_t patternLength) {
  if (patternLength == 0 || patternLength > length) return -1;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  const auto* wanted = reinterpret_cast<const unsigned char*>(pattern);
  Probe first;
  Probe second;
  ChooseProbes(wanted, patternLength, first, second);
  return scan(bytes, length - patternLength, wanted, patternLength, first, second);
}

const char* FindPattern(const char* text, const char* pattern) {
  const std::ptrdiff_t at = FindPattern(text, std::strlen(text), pattern, std::strlen(pattern));
  return at < 0 ? nullptr : text + at;
}
