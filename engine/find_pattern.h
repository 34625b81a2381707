// FindPattern: the search's text matching, case-insensitive for the letters a to z only.
#pragma once

#include <cstddef>

// Position in `text` (of `length` bytes, zero bytes included) where the first occurrence of
// `pattern` (of `patternLength` bytes) begins, or -1. Letters a-z and A-Z match each other; every
// other byte, those of 128 and above included, matches only itself. An empty pattern matches nowhere.
std::ptrdiff_t FindPattern(const char* text, std::size_t length, const char* pattern, std::size_t patternLength);

// The same over a zero-terminated text and pattern: the match lies wholly before the text's zero.
const char* FindPattern(const char* text, const char* pattern);
