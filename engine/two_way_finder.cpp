#include "engine/two_way_finder.h"

#include <algorithm>
#include <array>

#include "engine/letter_case.h"

namespace {

constexpr std::array<unsigned char, 256> MakeFoldTable() {
  std::array<unsigned char, 256> table{};
  for (int c = 0; c < 256; ++c) table[static_cast<std::size_t>(c)] = FoldCase(static_cast<unsigned char>(c));
  return table;
}

constexpr std::array<unsigned char, 256> kFold = MakeFoldTable();

inline unsigned char Folded(unsigned char c) { return kFold[c]; }

// The order of folded bytes a maximal suffix is taken under.
enum class ByteOrder { Ascending, Reversed };

// The start - 1 of the pattern's maximal suffix under `order` of folded bytes, and that suffix's
// period in `period`.
std::ptrdiff_t MaximalSuffix(const unsigned char* pattern, std::ptrdiff_t length, ByteOrder order,
                             std::ptrdiff_t& period) {
  std::ptrdiff_t suffix = -1;  // the maximal suffix found so far starts at suffix + 1
  std::ptrdiff_t candidate = 0;
  std::ptrdiff_t k = 1;
  period = 1;
  while (candidate + k < length) {
    const unsigned char a = Folded(pattern[candidate + k]);
    const unsigned char b = Folded(pattern[suffix + k]);
    if (order == ByteOrder::Reversed ? a > b : a < b) {
      candidate += k;
      k = 1;
      period = candidate - suffix;
    } else if (a == b) {
      if (k != period) {
        ++k;
      } else {
        candidate += period;
        k = 1;
      }
    } else {
      suffix = candidate;
      candidate = suffix + 1;
      k = period = 1;
    }
  }
  return suffix;
}

}  // namespace

TwoWayFinder::TwoWayFinder(const unsigned char* text, std::size_t length) : pattern(text), patternLength(length) {
  if (length == 0) return;
  const auto m = static_cast<std::ptrdiff_t>(length);
  std::ptrdiff_t forwardPeriod = 1;
  std::ptrdiff_t reversePeriod = 1;
  const std::ptrdiff_t forward = MaximalSuffix(pattern, m, ByteOrder::Ascending, forwardPeriod);
  const std::ptrdiff_t reverse = MaximalSuffix(pattern, m, ByteOrder::Reversed, reversePeriod);
  // The later of the two cuts is a critical factorization.
  const std::ptrdiff_t last = std::max(forward, reverse);
  const std::ptrdiff_t suffixPeriod = forward > reverse ? forwardPeriod : reversePeriod;
  split = static_cast<std::size_t>(last + 1);
  // The pattern has the suffix's period when its part before the cut recurs that far on.
  periodic = true;
  for (std::ptrdiff_t i = 0; i <= last && periodic; ++i) {
    periodic = Folded(pattern[i]) == Folded(pattern[i + suffixPeriod]);
  }
  period = periodic ? static_cast<std::size_t>(suffixPeriod)
                    : static_cast<std::size_t>(std::max(last + 1, m - last - 1) + 1);
}

std::ptrdiff_t TwoWayFinder::FindIn(const unsigned char* text, std::size_t length) const {
  if (patternLength == 0 || patternLength > length) return -1;
  const auto m = static_cast<std::ptrdiff_t>(patternLength);
  const std::ptrdiff_t lastStart = static_cast<std::ptrdiff_t>(length) - m;
  const std::ptrdiff_t last = static_cast<std::ptrdiff_t>(split) - 1;  // the last byte before the cut
  const auto shift = static_cast<std::ptrdiff_t>(period);
  const auto same = [&](std::ptrdiff_t i, std::ptrdiff_t at) {
    const unsigned char a = pattern[i];
    const unsigned char b = text[at + i];
    // Equal, or the two cases of one letter.
    const unsigned difference = a ^ b;
    return difference == 0 || (difference == 0x20 && static_cast<unsigned char>((a | 0x20) - 'a') < 26);
  };
  if (periodic) {
    // `memory`: after a whole match shifted by the period, the pattern's first memory + 1 bytes are
    // known to match already.
    std::ptrdiff_t memory = -1;
    for (std::ptrdiff_t at = 0; at <= lastStart;) {
      std::ptrdiff_t i = std::max(last, memory) + 1;
      while (i < m && same(i, at)) ++i;
      if (i < m) {
        at += i - last;
        memory = -1;
        continue;
      }
      i = last;
      while (i > memory && same(i, at)) --i;
      if (i <= memory) return at;
      at += shift;
      memory = m - shift - 1;
    }
  } else {
    for (std::ptrdiff_t at = 0; at <= lastStart;) {
      std::ptrdiff_t i = last + 1;
      while (i < m && same(i, at)) ++i;
      if (i < m) {
        at += i - last;
        continue;
      }
      i = last;
      while (i >= 0 && same(i, at)) --i;
      if (i < 0) return at;
      at += shift;
    }
  }
  return -1;
}
