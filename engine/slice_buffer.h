// The engine's one text buffer, shared by the index build and the search, and the table of line
// starts a build slice fills; a build slice and a search slice never run at once.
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

// The slices a build or a search runs: small ones, a line or two at a time between other work, or
// large ones of about 32 KB.
enum SliceSchedule : int { kSmallSlices, kLargeSlices };

// Bytes one index-build slice of `slices` reads before reading on to the end of the line.
constexpr std::int32_t BuildSliceBytes(SliceSchedule slices) {
  return slices == kLargeSlices ? kLargeSliceBytes : kSmallSliceBytes;
}

// The buffer and the table for the length of one slice: a slice call holds a claim while it uses
// them, and nothing else can reach them. A second claim while one is held (two slices at once) is a
// fatal error. What the buffer holds is undefined when a claim begins.
class SliceBufferClaim {
 public:
  SliceBufferClaim();
  ~SliceBufferClaim();
  SliceBufferClaim(const SliceBufferClaim&) = delete;
  SliceBufferClaim& operator=(const SliceBufferClaim&) = delete;

  // The kSliceBufferBytes bytes of text.
  char* Text() const;
  // Room for one listing offset per byte of the buffer, and one more.
  std::int32_t* LineStarts() const;
};
