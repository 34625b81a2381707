// SearchHit: one entry of the listing that holds the searched text, and where the text begins in it.
#pragma once

#include <cstdint>

#pragma pack(push, 1)
// 18 bytes without padding, so a block of hits has the same size as in the index's record layout.
struct SearchHit {
  std::int32_t entry = -1;       // index in the listing index of the entry holding the match
  std::int32_t entryStart = 0;   // listing offset of the entry's first byte
  std::int32_t entryEnd = 0;     // the entry's last byte; the listing length for the last entry
  std::int32_t matchOffset = 0;  // listing offset of the match's first byte
  std::int16_t matchLength = 0;  // length of the match: the searched text's length
};
#pragma pack(pop)

static_assert(sizeof(SearchHit) == 18, "a hit is 18 bytes");

// Equal when all five fields are equal.
inline bool operator==(const SearchHit& a, const SearchHit& b) {
  return a.entry == b.entry && a.entryStart == b.entryStart && a.entryEnd == b.entryEnd &&
         a.matchOffset == b.matchOffset && a.matchLength == b.matchLength;
}

// Hits are ordered by the start of their entry.
inline bool operator<(const SearchHit& a, const SearchHit& b) { return a.entryStart < b.entryStart; }
