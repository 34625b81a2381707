// FindPattern: the search's text matching, case-insensitive for the letters a to z only.
#pragma once

#include <cstddef>

#include "engine/pattern_scan.h"
#include "engine/two_way_finder.h"

// A pattern prepared for repeated searching: the bytes a candidate position is tested on first
// are chosen once. Where candidates that pass those bytes keep failing late, the scan goes on for a
// stretch with a linear-time finder, so no pattern and text cost more than a few comparisons a
// byte. Letters a-z and A-Z match each other; every other byte, those of 128 and above included,
// matches only itself. Borrows the pattern's bytes, which must outlive the finder.
class PatternFinder {
 public:
  PatternFinder(const char* pattern, std::size_t patternLength);

  // Candidate positions the linear-time finder takes at a time once the probes have let through
  // too many that failed; the probes then resume.
  static constexpr std::size_t kLinearStretch = pattern_scan::kLinearStretch;

  // Position in `text` (of `length` bytes, zero bytes included) where the first occurrence of the
  // pattern begins, or -1. An empty pattern matches nowhere.
  std::ptrdiff_t FindIn(const char* text, std::size_t length) const;

  // Calls onMatch(at) for the first occurrence in `text`, then for the first occurrence at or after
  // each position onMatch answers, until no occurrence is left. An answer is taken as at least
  // at + 1 and at most `length`. The same positions as FindIn called again from each answer, but the
  // scan goes on where it is instead of starting over, which is what a common text costs most.
  template <typename OnMatch>
  void FindEach(const char* text, std::size_t length, const OnMatch& onMatch) const {
    pattern_scan::FindEach({reinterpret_cast<const unsigned char*>(text), length, pattern, patternLength, head, probes,
                            linear},
                           onMatch);
  }

 private:
  const unsigned char* pattern;
  std::size_t patternLength;
  pattern_scan::Probe probes[3];
  pattern_scan::Head head;
  TwoWayFinder linear;
};

// The first occurrence of `pattern` (of `patternLength` bytes) in `text` (of `length` bytes), or -1.
std::ptrdiff_t FindPattern(const char* text, std::size_t length, const char* pattern, std::size_t patternLength);

// The same over a zero-terminated text and pattern: the match lies wholly before the text's zero.
const char* FindPattern(const char* text, const char* pattern);
