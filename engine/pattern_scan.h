// PatternScan: the candidate scans behind PatternFinder, written once for any match sink, so that
// a search's handling of each match is compiled into the scan instead of called through a pointer.
// Only find_pattern.h includes it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "engine/letter_case.h"
#include "engine/two_way_finder.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define FYLEX_X86 1
#endif

namespace pattern_scan {

// One byte a candidate must show at `offset` from its start: byte b passes when
// (b | caseBit) == value, which for a letter accepts both cases and otherwise the byte alone.
struct Probe {
  std::size_t offset;
  unsigned char value;
  unsigned char caseBit;
};

// Bytes of the pattern's start a candidate is compared on at once.
inline constexpr std::size_t kHeadBytes = 16;

// The pattern's first `length` (up to kHeadBytes) bytes as probes, value and case bit apart; the
// slots beyond are zero and left out by `mask` (bit j for byte j).
struct Head {
  unsigned char values[kHeadBytes];
  unsigned char caseBits[kHeadBytes];
  std::size_t length;
  unsigned mask;
};

// Candidate positions the linear-time finder takes at a time once the probes have let through
// too many that failed; the probes then resume.
inline constexpr std::size_t kLinearStretch = std::size_t{1} << 16;

// Bytes compared at failed candidates that a scan may spend beyond one per byte it advances
// before the rest is handed to the linear-time finder.
inline constexpr std::size_t kFailedWorkSlack = 4096;
// The cost, in bytes compared, of taking up a candidate at all.
inline constexpr std::size_t kCandidateCost = 4;

// Tests candidate positions of one text in full, and keeps the cost of those that fail: when it
// outgrows the text scanned, the probes are letting through positions that differ late (a
// periodic pattern over periodic text) and the scan hands over to the linear-time finder.
// `sink(at)` takes each match and answers where the scan goes on.
template <typename Sink>
class Candidates {
 public:
  Candidates(const unsigned char* scanned, std::size_t scannedLength, const unsigned char* wanted,
             std::size_t wantedLength, const Head& wantedHead, Sink& matchSink)
      : text(scanned),
        head(wantedHead),
        textLength(scannedLength),
        pattern(wanted),
        patternLength(wantedLength),
        sink(matchSink) {}

  // Starts counting the cost of failed candidates afresh for a scan from `first`.
  void Restart(std::size_t first) {
    from = first;
    failedWork = 0;
  }

  // Hands the match at `at` on and answers where the scan goes on (after it, at most the text's
  // end); the cost of failed candidates is counted afresh from there, as for a new scan.
  [[gnu::always_inline]] std::size_t Report(std::size_t at) {
    const std::size_t next = std::clamp<std::size_t>(sink(at), at + 1, textLength);
    from = next;
    failedWork = 0;
    return next;
  }

  // The bytes of the pattern after its head, compared one by one from `j`.
  bool RestMatchesAt(std::size_t candidate, std::size_t j) {
    const unsigned char* at = text + candidate;
    for (; j < patternLength; ++j) {
      if (FoldCase(at[j]) != FoldCase(pattern[j])) {
        failedWork += j + kCandidateCost;
        return false;
      }
    }
    return true;
  }

  // True when the whole pattern matches at `candidate`.
  bool MatchesAt(std::size_t candidate) {
#ifdef FYLEX_X86
    return MatchesAt(candidate, _mm_loadu_si128(reinterpret_cast<const __m128i*>(head.values)),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(head.caseBits)));
#else
    return RestMatchesAt(candidate, 0);
#endif
  }

#ifdef FYLEX_X86
  // The same with the head's values and case bits in registers: the pattern's first (up to) 16
  // bytes are compared at once where the text has 16 bytes from the candidate.
  bool MatchesAt(std::size_t candidate, __m128i values, __m128i cases) {
    if (candidate + kHeadBytes > textLength) return RestMatchesAt(candidate, 0);
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + candidate));
    const auto equal = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(bytes, cases), values)));
    const unsigned differing = ~equal & head.mask;
    if (differing != 0) {
      failedWork += static_cast<std::size_t>(__builtin_ctz(differing)) + kCandidateCost;
      return false;
    }
    return head.length == patternLength || RestMatchesAt(candidate, head.length);
  }
#endif

  // True when the failed candidates before `reached` cost more than the scan may spend.
  bool OverBudget(std::size_t reached) const { return failedWork > kFailedWorkSlack + (reached - from); }

  const unsigned char* const text;
  const Head& head;

 private:
  const std::size_t textLength;
  std::size_t from = 0;
  const unsigned char* const pattern;
  const std::size_t patternLength;
  Sink& sink;
  std::size_t failedWork = 0;
};

inline bool ProbePasses(const Probe& probe, const unsigned char* candidate) {
  return static_cast<unsigned char>(candidate[probe.offset] | probe.caseBit) == probe.value;
}

// The scans below test the candidates from..last (inclusive), report each match and go on where
// the report answers. Each answers where it stopped: past `last` when it went through them all,
// otherwise the position where too many candidates had failed late.

// One candidate at a time.
template <typename Sink>
[[gnu::always_inline]] inline std::size_t ScanScalar(std::size_t from, std::size_t last, const Probe* probes,
                                                     Candidates<Sink>& candidates) {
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

// Goes through the candidates `block` + i for each bit i of `mask` (a block of `width` positions):
// a match whose answer lies within the block goes on with the block's remaining candidates, so
// that the bytes are not loaded again. Answers where the scan goes on: `block` + `width` when
// the block is done, or further on where a match answered beyond it. Sets `overBudget` when the
// block is done and too many candidates have failed late.
template <typename Sink>
[[gnu::always_inline]] inline std::size_t TestBlock(std::uint64_t mask, std::size_t block, std::size_t width,
                                                    __m128i values, __m128i cases, Candidates<Sink>& candidates,
                                                    bool& overBudget) {
  const std::size_t end = block + width;
  if (mask == 0) return end;
  while (mask != 0) {
    const std::size_t candidate = block + static_cast<std::size_t>(__builtin_ctzll(mask));
    if (!candidates.MatchesAt(candidate, values, cases)) {
      mask &= mask - 1;
      continue;
    }
    const std::size_t next = candidates.Report(candidate);
    if (next > end) return next;
    if (next == end) break;
    mask &= ~std::uint64_t{0} << (next - block);
  }
  overBudget = candidates.OverBudget(end);
  return end;
}

// 16 candidates at a time: the probes are compared for 16 positions at once and only positions
// that pass all three are compared in full.
template <typename Sink>
[[gnu::always_inline]] inline std::size_t ScanSse2(std::size_t from, std::size_t last, const Probe* probes,
                                                   Candidates<Sink>& candidates) {
  const unsigned char* text = candidates.text;
  __m128i values[3];
  __m128i cases[3];
  for (int p = 0; p < 3; ++p) {
    values[p] = _mm_set1_epi8(static_cast<char>(probes[p].value));
    cases[p] = _mm_set1_epi8(static_cast<char>(probes[p].caseBit));
  }
  const __m128i headValues = _mm_loadu_si128(reinterpret_cast<const __m128i*>(candidates.head.values));
  const __m128i headCases = _mm_loadu_si128(reinterpret_cast<const __m128i*>(candidates.head.caseBits));
  const auto passes = [&](std::size_t at, int p) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at + probes[p].offset));
    return _mm_cmpeq_epi8(_mm_or_si128(bytes, cases[p]), values[p]);
  };
  std::size_t i = from;
  bool overBudget = false;
  while (i + 16 <= last + 1) {
    const __m128i all = _mm_and_si128(_mm_and_si128(passes(i, 0), passes(i, 1)), passes(i, 2));
    const std::uint64_t mask = static_cast<unsigned>(_mm_movemask_epi8(all));
    i = TestBlock(mask, i, 16, headValues, headCases, candidates, overBudget);
    if (overBudget) return i;
  }
  return i > last ? i : ScanScalar(i, last, probes, candidates);
}

// The same, 64 candidates a round with one test for the lot: candidates are rare in listing text.
template <typename Sink>
[[gnu::always_inline]] inline __attribute__((target("avx2"))) std::size_t ScanAvx2(std::size_t from, std::size_t last,
                                                                                   const Probe* probes,
                                                                                   Candidates<Sink>& candidates) {
  const unsigned char* text = candidates.text;
  __m256i values[3];
  __m256i cases[3];
  for (int p = 0; p < 3; ++p) {
    values[p] = _mm256_set1_epi8(static_cast<char>(probes[p].value));
    cases[p] = _mm256_set1_epi8(static_cast<char>(probes[p].caseBit));
  }
  const __m128i headValues = _mm_loadu_si128(reinterpret_cast<const __m128i*>(candidates.head.values));
  const __m128i headCases = _mm_loadu_si128(reinterpret_cast<const __m128i*>(candidates.head.caseBits));
  const auto passes = [&](std::size_t at, int p) __attribute__((target("avx2"))) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + at + probes[p].offset));
    return _mm256_cmpeq_epi8(_mm256_or_si256(bytes, cases[p]), values[p]);
  };
  const auto passing = [&](std::size_t at) __attribute__((target("avx2"))) {
    const __m256i all = _mm256_and_si256(_mm256_and_si256(passes(at, 0), passes(at, 1)), passes(at, 2));
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(all));
  };
  std::size_t i = from;
  bool overBudget = false;
  while (i + 64 <= last + 1) {
    const std::uint64_t mask = passing(i) | (std::uint64_t{passing(i + 32)} << 32);
    i = TestBlock(mask, i, 64, headValues, headCases, candidates, overBudget);
    if (overBudget) return i;
  }
  while (i + 32 <= last + 1) {
    i = TestBlock(passing(i), i, 32, headValues, headCases, candidates, overBudget);
    if (overBudget) return i;
  }
  return i > last ? i : ScanScalar(i, last, probes, candidates);
}

// True when this processor runs the 32-byte scan.
bool HasAvx2();

#endif

// What one search of a text goes through: the text, the pattern and the finder's prepared bytes.
struct Task {
  const unsigned char* text;
  std::size_t length;
  const unsigned char* pattern;
  std::size_t patternLength;
  const Head& head;
  const Probe* probes;
  const TwoWayFinder& linear;
};

// Reports every match of the task's text to `sink` with `scan`, going on where each answer says.
// Where too many candidates fail late, the next stretch goes to the linear-time finder, which
// answers the same first match, and then the probes get another chance.
template <typename Sink, typename ScanFunction>
[[gnu::always_inline]] inline void FindEachWith(const Task& task, Sink& sink, ScanFunction scan) {
  if (task.patternLength == 0 || task.patternLength > task.length) return;
  const std::size_t last = task.length - task.patternLength;
  Candidates<Sink> candidates(task.text, task.length, task.pattern, task.patternLength, task.head, sink);
  std::size_t from = 0;
  while (from <= last) {
    candidates.Restart(from);
    const std::size_t next = scan(from, last, task.probes, candidates);
    if (next > last) return;
    const std::size_t stretch = std::min(last - next + 1, kLinearStretch);
    const std::ptrdiff_t at = task.linear.FindIn(task.text + next, stretch + task.patternLength - 1);
    from = at >= 0 ? candidates.Report(next + static_cast<std::size_t>(at)) : next + stretch;
  }
}

// One whole search per scan, each compiled with the sink in it. The sink is taken by value so that
// the state it keeps can live in registers for the length of the scan.
#ifdef FYLEX_X86
template <typename Sink>
__attribute__((target("avx2"))) void FindEachAvx2(const Task& task, Sink sink) {
  FindEachWith(task, sink,
               [](std::size_t from, std::size_t last, const Probe* probes, Candidates<Sink>& candidates)
                   __attribute__((target("avx2"))) { return ScanAvx2(from, last, probes, candidates); });
}

template <typename Sink>
void FindEachSse2(const Task& task, Sink sink) {
  FindEachWith(task, sink, [](std::size_t from, std::size_t last, const Probe* probes, Candidates<Sink>& candidates) {
    return ScanSse2(from, last, probes, candidates);
  });
}
#endif

template <typename Sink>
void FindEachScalar(const Task& task, Sink sink) {
  FindEachWith(task, sink, [](std::size_t from, std::size_t last, const Probe* probes, Candidates<Sink>& candidates) {
    return ScanScalar(from, last, probes, candidates);
  });
}

// The search of `task` with the fastest scan this processor has.
template <typename Sink>
void FindEach(const Task& task, const Sink& sink) {
#ifdef FYLEX_X86
  if (HasAvx2()) {
    FindEachAvx2(task, sink);
  } else {
    FindEachSse2(task, sink);
  }
#else
  FindEachScalar(task, sink);
#endif
}

}  // namespace pattern_scan
