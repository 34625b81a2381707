/*
 * Turns entry offsets into the byte range of one search slice, and a match offset into its hit.
 * Passing a span's endEntry back as nextEntry, while it is below the entry count, continues the
 * search. No state is kept between calls.
 */
#include "engine/search_slice.h"

#include <cstring>

#include "engine/slice_buffer.h"

SearchSliceSpan SearchSliceAt(const ListingIndex& index, std::int32_t nextEntry, std::int32_t listingLength,
                              SliceSchedule slices) {
  const std::int32_t entries = index.GetCount();
  SearchSliceSpan span;
  span.firstEntry = nextEntry;
  span.start = index[nextEntry];
  std::int32_t end;
  if (slices == kLargeSlices) {
    const auto reach =
        static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{span.start} + kSliceBufferBytes, kLargestListing));
    // The slice ends a few hundred entries on: galloping from its first entry finds that end among
    // offsets at hand, where bisecting the whole index would touch a cache line far off at each step.
    end = std::max(GallopToEntry(index.Offsets(), entries, nextEntry, reach), nextEntry);
  } else {
    // With 5 entries, entries 2 and 3 both give end 4; entry 4 gives itself, which the test below
    // takes as running to the listing's end.
    end = entries > nextEntry + 2 ? nextEntry + 2 : entries - 1;
  }
  if (end == nextEntry) {
    span.length = std::int64_t{listingLength} - span.start;
    end = nextEntry + 1;
  } else {
    span.length = std::int64_t{index[end]} - 1 - span.start;
  }
  span.endEntry = end;
  // endEntry moves back so that later slices still cover the entries dropped here; length keeps
  // the oversized figure, so entryLimit bounds the lone entry.
  if (span.length > kSearchSliceLimit) {
    span.alone = true;
    span.endEntry = nextEntry + 1;
    span.entryLimit = nextEntry + 1 < entries ? std::int64_t{index[nextEntry + 1]} : listingLength;
  }
  return span;
}

std::int32_t PercentSearched(const ListingIndex& index, std::int32_t nextEntry) {
  const std::int32_t searched = std::min(nextEntry, index.GetCount());
  return searched > 0 ? PercentOfListing(index[searched - 1], index.GetListingLength()) : 0;
}

std::int32_t SearchTextLength(const char* text) {
  // Capping before the cast keeps a huge length in range, and the extra one lets SearchEntryAlone
  // refuse an overlong text.
  return static_cast<std::int32_t>(std::min<std::size_t>(std::strlen(text), kSearchSliceLimit + 1));
}

SearchHit HitAt(const ListingIndex& index, std::int32_t from, std::int32_t matchOffset, std::int16_t matchLength,
                std::int32_t listingLength) {
  return HitAt(index.Offsets(), index.GetCount(), from, matchOffset, matchLength, listingLength);
}
