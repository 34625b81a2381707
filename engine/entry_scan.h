// The entry-start rule and the scan of one index-build slice: where its lines and the pieces of its
// long lines begin, and which of them begin file entries.
#pragma once

#include <cstdint>

// Characters of a line within which its first "." makes it an entry start.
inline constexpr std::int32_t kNameWindow = 9;

// True when the piece of a line at `line` (of which `length` bytes, and no more than the first 79,
// are there to examine) starts a file entry: after the run of colour codes it begins with, if any,
// its first "." stands within the next nine characters, before any zero byte and before the line
// feed that ends the line. Every build, the check of an index at opening and the threaded build
// decide entries here.
bool IsEntryStart(const char* line, std::int32_t length);

// The read-on after a full slice, over the `available` bytes that follow it, as getline(line, 80)
// reads them: at most 79 characters are kept, then a zero is stored after them; a line feed that ends
// them (even right after 79) is consumed but not kept. Answers the bytes consumed.
// REQUIRES: `line` has room for min(available, 79) + 1 bytes.
std::int32_t ReadOn(char* line, std::int32_t available);

// The bytes ReadOn consumes of the `available` bytes at `line`, which it leaves as they are.
std::int32_t ReadOnLength(const char* line, std::int32_t available);

// The entry starts among the `got` bytes of one slice at `text`, read from listing offset `base`:
// lines end at a line feed, or after 79 characters without one, and the slice's first byte begins a
// line. Writes their listing offsets in ascending order to `starts`, which has room for got + 1
// offsets, and answers how many there are.
// REQUIRES: `readable` >= got bytes can be read at `text`; those past `got` are read in blocks but
// play no part.
std::int32_t FindEntryStarts(const char* text, std::int32_t got, std::int32_t readable, std::int32_t base,
                             std::int32_t* starts);
