// The engine's one text buffer, shared by the index build and the search; the two never run at once.
#pragma once

#include <cstdint>

// Bytes one full index-build slice reads before reading on to the end of the line.
inline constexpr std::int32_t kLargeSliceBytes = 32687;
// Bytes a background (small) index-build slice reads.
inline constexpr std::int32_t kSmallSliceBytes = 80;
// Longest piece of a line the entry-start rule examines; longer lines are read as several pieces.
inline constexpr std::int32_t kPieceLength = 79;
inline constexpr std::int32_t kSliceBufferBytes = 32767;
// Longest text one search slice reads; a larger slice is searched entry by entry in chunks.
inline constexpr std::int32_t kSearchSliceLimit = 32766;

static_assert(kLargeSliceBytes + kPieceLength + 1 == kSliceBufferBytes);

extern char sliceBuffer[kSliceBufferBytes];
