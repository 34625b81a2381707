#include "engine/find_pattern.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "engine/letter_case.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define FYLEX_X86 1
#endif

namespace {

using Probe = PatternFinder::Probe;

// Bytes compared at failed candidates that a scan may spend beyond one per byte it advances
// before the rest is handed to the linear-time finder.
constexpr std::size_t kFailedWorkSlack = 4096;
// The cost, in bytes compared, of taking up a candidate at all.
constexpr std::size_t kCandidateCost = 4;

// Tests candidate positions of one text in full, and keeps the cost of those that fail: when it
// outgrows the text scanned, the probes are letting through positions that differ late (a
// periodic pattern over periodic text) and the scan hands over to the linear-time finder.
class Candidates {
 public:
  Candidates(const unsigned char* scanned, std::size_t scannedLength, std::size_t first, const unsigned char* wanted,
             std::size_t wantedLength, const PatternFinder::Head& wantedHead, const PatternFinder::MatchSink& matchSink)
      : text(scanned),
        textLength(scannedLength),
        from(first),
        pattern(wanted),
        patternLength(wantedLength),
        head(wantedHead),
        sink(matchSink) {}

  // Hands the match at `at` on and answers where the scan goes on (after it, at most the text's
  // end); the cost of failed candidates is counted afresh from there, as for a new scan.
  std::size_t Report(std::size_t at) {
    const std::size_t next = std::clamp(sink.found(sink.context, at), at + 1, textLength);
    from = next;
    failedWork = 0;
    return next;
  }

  bool MatchesAt(std::size_t candidate) {
    const unsigned char* at = text + candidate;
    std::size_t j = 0;
#ifdef FYLEX_X86
    // The pattern's first (up to) 16 bytes at once, where the text has 16 bytes from the candidate.
    if (candidate + PatternFinder::kHeadBytes <= textLength) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
      const __m128i cases = _mm_loadu_si128(reinterpret_cast<const __m128i*>(head.caseBits));
      const __m128i values = _mm_loadu_si128(reinterpret_cast<const __m128i*>(head.values));
      const auto equal = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(bytes, cases), values)));
      const unsigned differing = ~equal & head.mask;
      if (differing != 0) {
        failedWork += static_cast<std::size_t>(__builtin_ctz(differing)) + kCandidateCost;
        return false;
      }
      j = head.length;
    }
#endif
    for (; j < patternLength; ++j) {
      if (FoldCase(at[j]) != FoldCase(pattern[j])) {
        failedWork += j + kCandidateCost;
        return false;
      }
    }
    return true;
  }

  // True when the failed candidates before `reached` cost more than the scan may spend.
  bool OverBudget(std::size_t reached) const { return failedWork > kFailedWorkSlack + (reached - from); }

  const unsigned char* const text;

 private:
  const std::size_t textLength;
  std::size_t from;
  const unsigned char* const pattern;
  const std::size_t patternLength;
  const PatternFinder::Head& head;
  const PatternFinder::MatchSink& sink;
  std::size_t failedWork = 0;
};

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
inline std::ptrdiff_t FirstMatch(std::uint64_t mask, std::size_t from, Candidates& candidates) {
  for (; mask != 0; mask &= mask - 1) {
    const std::size_t candidate = from + static_cast<std::size_t>(__builtin_ctzll(mask));
    if (candidates.MatchesAt(candidate)) return static_cast<std::ptrdiff_t>(candidate);
  }
  return -1;
}

// The scans below test the candidates from..last (inclusive), report each match and go on where
// the report answers. Each answers where it stopped: past `last` when it went through them all,
// otherwise the position where too many candidates had failed late.

// One candidate at a time.
std::size_t ScanScalar(std::size_t from, std::size_t last, const Probe* probes, Candidates& candidates) {
  std::size_t i = from;
  while (i <= last) {
    const unsigned char* candidate = candidates.text + i;
    if (ProbePasses(probes[0], candidate) && ProbePasses(probes[1], candidate) && ProbePasses(probes[2], candidate)) {
      if (candidates.MatchesAt(i)) {
        i = candidates.Report(i);
        continue;
      }
      if (candidates.OverBudget(i + 1)) return i + 1;
    }
    ++i;
  }
  return i;
}

#ifdef FYLEX_X86

// 16 candidates at a time: the probes are compared for 16 positions at once and only positions
// that pass all three are compared in full.
std::size_t ScanSse2(std::size_t from, std::size_t last, const Probe* probes, Candidates& candidates) {
  const unsigned char* text = candidates.text;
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
  std::size_t i = from;
  while (i + 16 <= last + 1) {
    const __m128i all = _mm_and_si128(_mm_and_si128(passes(i, 0), passes(i, 1)), passes(i, 2));
    const std::uint64_t mask = static_cast<unsigned>(_mm_movemask_epi8(all));
    if (mask != 0) {
      const std::ptrdiff_t found = FirstMatch(mask, i, candidates);
      if (found >= 0) {
        i = candidates.Report(static_cast<std::size_t>(found));
        continue;
      }
      if (candidates.OverBudget(i + 16)) return i + 16;
    }
    i += 16;
  }
  return i > last ? i : ScanScalar(i, last, probes, candidates);
}

// The same, 64 candidates a round with one test for the lot: candidates are rare in listing text.
__attribute__((target("avx2"))) std::size_t ScanAvx2(std::size_t from, std::size_t last, const Probe* probes,
                                                     Candidates& candidates) {
  const unsigned char* text = candidates.text;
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
  const auto passing = [&](std::size_t at) __attribute__((target("avx2"))) {
    const __m256i all = _mm256_and_si256(_mm256_and_si256(passes(at, 0), passes(at, 1)), passes(at, 2));
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(all));
  };
  std::size_t i = from;
  while (i + 64 <= last + 1) {
    const std::uint64_t mask = passing(i) | (std::uint64_t{passing(i + 32)} << 32);
    if (mask != 0) {
      const std::ptrdiff_t found = FirstMatch(mask, i, candidates);
      if (found >= 0) {
        i = candidates.Report(static_cast<std::size_t>(found));
        continue;
      }
      if (candidates.OverBudget(i + 64)) return i + 64;
    }
    i += 64;
  }
  while (i + 32 <= last + 1) {
    const std::ptrdiff_t found = FirstMatch(passing(i), i, candidates);
    if (found >= 0) {
      i = candidates.Report(static_cast<std::size_t>(found));
      continue;
    }
    if (candidates.OverBudget(i + 32)) return i + 32;
    i += 32;
  }
  return i > last ? i : ScanScalar(i, last, probes, candidates);
}

using ScanFunction = std::size_t (*)(std::size_t, std::size_t, const Probe*, Candidates&);

ScanFunction ChooseScan() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") ? ScanAvx2 : ScanSse2;
}

std::size_t Scan(std::size_t from, std::size_t last, const Probe* probes, Candidates& candidates) {
  static const ScanFunction chosen = ChooseScan();
  return chosen(from, last, probes, candidates);
}

#else

std::size_t Scan(std::size_t from, std::size_t last, const Probe* probes, Candidates& candidates) {
  return ScanScalar(from, last, probes, candidates);
}

#endif

}  // namespace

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
  head.length = std::min(length, kHeadBytes);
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

void PatternFinder::FindEachThrough(const char* text, std::size_t length, const MatchSink& sink) const {
  if (patternLength == 0 || patternLength > length) return;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  const std::size_t last = length - patternLength;
  std::size_t from = 0;
  while (from <= last) {
    Candidates candidates(bytes, length, from, pattern, patternLength, head, sink);
    const std::size_t next = Scan(from, last, probes, candidates);
    if (next > last) return;
    // Too many candidates failed late: the next stretch goes to the linear-time finder, which
    // answers the same first match, and then the probes get another chance.
    const std::size_t stretch = std::min(last - next + 1, PatternFinder::kLinearStretch);
    const std::ptrdiff_t at = linear.FindIn(bytes + next, stretch + patternLength - 1);
    from = at >= 0 ? candidates.Report(next + static_cast<std::size_t>(at)) : next + stretch;
  }
}

std::ptrdiff_t FindPattern(const char* text, std::size_t length, const char* pattern, std::size_t patternLength) {
  return PatternFinder(pattern, patternLength).FindIn(text, length);
}

const char* FindPattern(const char* text, const char* pattern) {
  const std::ptrdiff_t at = FindPattern(text, std::strlen(text), pattern, std::strlen(pattern));
  return at < 0 ? nullptr : text + at;
}
