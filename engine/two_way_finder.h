// TwoWayFinder: the search's linear-time matcher, for texts where testing candidate positions one
// by one would compare most of the pattern at most of them.
#pragma once

#include <cstddef>

// The Two-Way algorithm of Crochemore and Perrin over case-folded bytes (see letter_case.h): the
// pattern is cut once at a critical factorization, and a scan then compares each text byte a
// bounded number of times, at most 2 * length comparisons for a text of `length` bytes, with no
// table beyond three numbers. Borrows the pattern's bytes, which must outlive the finder.
class TwoWayFinder {
 public:
  TwoWayFinder(const unsigned char* pattern, std::size_t patternLength);

  // Position in `text` (of `length` bytes, zero bytes included) where the first occurrence of the
  // pattern begins, or -1. An empty pattern matches nowhere.
  std::ptrdiff_t FindIn(const unsigned char* text, std::size_t length) const;

 private:
  const unsigned char* pattern;
  std::size_t patternLength;
  // The pattern is u v with |u| = `split`; `period` is the pattern's period when `periodic`, else
  // a shift no occurrence can lie within.
  std::size_t split = 0;
  std::size_t period = 1;
  bool periodic = false;
};
