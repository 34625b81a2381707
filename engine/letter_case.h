// The search's one notion of case: the letters a-z and A-Z match each other, every other byte
// (those of 128 and above included) only itself.
#pragma once

// `c` with a-z turned into A-Z; every other byte unchanged.
constexpr unsigned char FoldCase(unsigned char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c;
}

constexpr bool IsLetter(unsigned char c) { return FoldCase(c) >= 'A' && FoldCase(c) <= 'Z'; }
