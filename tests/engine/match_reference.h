// Helpers the text-matching tests share: the plain reference of every case-folded match, every match
// a finder reports when asked again after each, and texts built by repetition.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace fylex_test {

// The byte with a-z upper-cased and every other byte as it is.
inline unsigned char Upper(unsigned char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

// Every position where the pattern matches, a-z upper-cased on both sides, tested one by one. An
// empty pattern matches nowhere.
inline std::vector<std::ptrdiff_t> ReferenceMatches(const std::string& text, const std::string& pattern) {
  std::vector<std::ptrdiff_t> found;
  if (pattern.empty()) return found;
  for (std::size_t i = 0; i + pattern.size() <= text.size(); ++i) {
    bool matches = true;
    for (std::size_t j = 0; j < pattern.size() && matches; ++j) {
      matches = Upper(static_cast<unsigned char>(text[i + j])) == Upper(static_cast<unsigned char>(pattern[j]));
    }
    if (matches) found.push_back(static_cast<std::ptrdiff_t>(i));
  }
  return found;
}

// Every match `finder` reports in the `length` bytes at `text`, asking again from one byte after
// each, as the search does after a hit.
template <typename Finder, typename Byte>
std::vector<std::ptrdiff_t> EveryFind(const Finder& finder, const Byte* text, std::size_t length) {
  std::vector<std::ptrdiff_t> found;
  for (std::size_t from = 0; from <= length;) {
    const std::ptrdiff_t at = finder.FindIn(text + from, length - from);
    if (at < 0) break;
    found.push_back(static_cast<std::ptrdiff_t>(from) + at);
    from += static_cast<std::size_t>(at) + 1;
  }
  return found;
}

// `piece` written `times` times, one after the other.
inline std::string Repeat(const std::string& piece, std::size_t times) {
  std::string text;
  text.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

}  // namespace fylex_test
