// SearchSlice: how the search cuts a listing into slices and which hits one slice's bytes hold. The
// sliced search of the windows and the threaded search of zvx both take it from here, so both find
// the same hits.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "engine/find_pattern.h"
#include "engine/listing_index.h"
#include "engine/search_hit.h"
#include "engine/slice_buffer.h"

// The entries one search slice covers and the bytes it reads.
struct SearchSliceSpan {
  std::int32_t firstEntry = 0;  // the slice's first entry
  std::int32_t endEntry = 0;    // the first entry after the slice
  std::int32_t start = 0;       // listing offset of the slice's first byte: its first entry's start
  // Bytes read from `start`. A slice reaching up to a following entry stops one byte short of it
  // (as a rule the line feed before it), the last one at the listing's end.
  std::int64_t length = 0;
  // True when the slice would be longer than kSearchSliceLimit bytes: then only `firstEntry` is
  // searched, in full, up to `entryLimit` (exclusive), in chunks that overlap by the text's length - 1.
  bool alone = false;
  std::int64_t entryLimit = 0;
};

// The slice that begins at entry `nextEntry` of `index` (32,767 bytes' worth of entries with
// kLargeSlices, two entries with kSmallSlices), over a listing of `listingLength` bytes.
// REQUIRES: 0 <= nextEntry < index.GetCount().
SearchSliceSpan SearchSliceAt(const ListingIndex& index, std::int32_t nextEntry, std::int32_t listingLength,
                              SliceSchedule slices);

// Percent of the listing of `index` that lies before the last entry searched, when every entry before
// `nextEntry` has been; 0 before any.
std::int32_t PercentSearched(const ListingIndex& index, std::int32_t nextEntry);

// Length of the text as the search takes it: its characters up to the zero, at most one past
// kSearchSliceLimit.
std::int32_t SearchTextLength(const char* text);

// The entry holding listing offset `offset`, among the `entries` ascending `offsets`: the last entry
// from `from` on that begins at or before it, where entry `from` does. Gallops forward from `from`
// and bisects, so hits met in ascending order cost a lookup logarithmic in their distance, with the
// answer Locate gives on a sound index.
inline std::int32_t GallopToEntry(const std::int32_t* offsets, std::int32_t entries, std::int32_t from,
                                  std::int32_t offset) {
  std::int32_t lo = from;
  std::int32_t step = 1;
  while (step < entries - lo && offsets[lo + step] <= offset) {
    lo += step;
    step = step < (1 << 29) ? 2 * step : step;
  }
  std::int32_t hi = std::min(entries - 1, lo + step - 1);  // every entry after hi begins beyond offset
  while (lo < hi) {
    const std::int32_t mid = lo + (hi - lo + 1) / 2;
    if (offsets[mid] <= offset) {
      lo = mid;
    } else {
      hi = mid - 1;
    }
  }
  return lo;
}

// The same answer. The next few entries are counted without a branch first: hits close together,
// as a common text gives, then cost no mispredicted jump while the lookup walks the index.
inline std::int32_t EntryHolding(const std::int32_t* offsets, std::int32_t entries, std::int32_t from,
                                 std::int32_t offset) {
  constexpr std::int32_t kCounted = 8;
  if (entries - from <= kCounted) return GallopToEntry(offsets, entries, from, offset);
  std::int32_t beginning = 0;  // of the entries from + 1 .. from + kCounted, those at or before offset
  for (std::int32_t k = 1; k <= kCounted; ++k) beginning += offsets[from + k] <= offset ? 1 : 0;
  if (beginning < kCounted) return from + beginning;
  return GallopToEntry(offsets, entries, from + kCounted, offset);
}

// The last byte of entry `entry` of the `entries` ascending `offsets`: the byte before the next
// entry, or the listing's length for the last one. Offsets that do not ascend give an entry that
// ends before it begins, and the least offset there is gives one that ends at it, not an overflow.
inline std::int32_t EntryEnd(const std::int32_t* offsets, std::int32_t entries, std::int32_t entry,
                             std::int32_t listingLength) {
  if (entry >= entries - 1) return listingLength;
  const std::int32_t next = offsets[entry + 1];
  return next > std::numeric_limits<std::int32_t>::min() ? next - 1 : next;
}

// The hit of a match at listing offset `matchOffset`, which lies in entry `from` or a later one of
// the `entries` ascending `offsets`.
inline SearchHit HitAt(const std::int32_t* offsets, std::int32_t entries, std::int32_t from,
                       std::int32_t matchOffset, std::int16_t matchLength, std::int32_t listingLength) {
  SearchHit hit;
  hit.entry = EntryHolding(offsets, entries, from, matchOffset);
  hit.entryStart = offsets[hit.entry];
  hit.entryEnd = EntryEnd(offsets, entries, hit.entry, listingLength);
  hit.matchOffset = matchOffset;
  hit.matchLength = matchLength;
  return hit;
}

// The same for a match in `index`.
SearchHit HitAt(const ListingIndex& index, std::int32_t from, std::int32_t matchOffset, std::int16_t matchLength,
                std::int32_t listingLength);

// Asks for the index offsets of the slice `span` to be brought into the cache, so that the lookups
// of its hits, which read them all when the text is common, find them there. Costs nothing else.
inline void PrefetchSliceOffsets(const ListingIndex& index, const SearchSliceSpan& span) {
  constexpr std::int32_t kOffsetsPerLine = 16;  // a 64-byte cache line of 4-byte offsets
  const std::int32_t* offsets = index.Offsets();
  const std::int32_t last = std::min(span.endEntry, index.GetCount() - 1);
  for (std::int32_t entry = span.firstEntry; entry <= last; entry += kOffsetsPerLine) {
    __builtin_prefetch(offsets + entry);
  }
  __builtin_prefetch(offsets + last);
}

// What FindSliceHits hands the scan: it turns each match into the hit of its entry, one hit per
// entry, and answers where the scan goes on. The scan keeps its own copy, so this state stays in
// registers while it runs.
template <typename OnHit>
struct SliceHitSink {
  // The lookups read the offsets in place: the index does not change while a slice is searched.
  const std::int32_t* offsets;
  std::int32_t entries;
  std::int32_t start;  // listing offset of the text's first byte
  std::int32_t got;    // bytes of text
  std::int16_t textLength;
  std::int32_t listingLength;
  OnHit* onHit;
  std::int32_t from;  // no later match lies in an entry before this one
  // Where, in the text, the entry of the last hit ends: a match before it is a further one in that
  // entry, which has its hit already.
  std::size_t hitEntryEnd = 0;

  [[gnu::always_inline]] std::size_t operator()(std::size_t at) {
    if (at < hitEntryEnd) return hitEntryEnd;
    const auto matchAt = static_cast<std::int32_t>(at);
    const std::int64_t fromEnd = std::int64_t{EntryEnd(offsets, entries, from, listingLength)} + 1 - start;
    const SearchHit hit = HitAt(offsets, entries, from, start + matchAt, textLength, listingLength);
    (*onHit)(hit);
    from = hit.entry + 1 < entries ? hit.entry + 1 : hit.entry;
    const std::int64_t following = std::int64_t{hit.entryEnd} + 1 - start;
    hitEntryEnd = static_cast<std::size_t>(std::clamp<std::int64_t>(following, matchAt + 1, got));
    // A match in entry `from` itself goes on after it: that end was known before the lookup. Any
    // other goes on just after the match rather than wait for its entry to be found; a further
    // match in the entry is passed over above.
    return fromEnd > matchAt ? static_cast<std::size_t>(std::min<std::int64_t>(fromEnd, got)) : at + 1;
  }
};

// True when the slice `span` asked for bytes and `got` none arrived: the listing's end (or a read
// error) there ends the search, with no later entry searched.
inline bool SliceReadNothing(const SearchSliceSpan& span, std::int64_t got) { return span.length > 0 && got == 0; }

// What searching an entry alone came to.
enum class AloneSearch {
  Hit,          // the hit of its first match was stored
  NoHit,        // the whole entry was searched, or as much of it as the listing still holds
  ReadNothing,  // its first read delivered nothing: the search ends there
};

// Searches the entry of `span` (alone) from its start up to `span.entryLimit`, in chunks of at most
// `chunkBytes` that read(buffer, bytes, position) reads into `buffer` and that overlap by the text's
// length - 1, so that a match across their border is seen whole; stores the hit of its first match
// in `hit`. A chunk read short is the listing's end: nothing after it is searched.
template <typename Read>
AloneSearch SearchEntryAlone(const PatternFinder& finder, std::int32_t textLength, const ListingIndex& index,
                             const SearchSliceSpan& span, std::int32_t listingLength, char* buffer,
                             std::int64_t chunkBytes, Read&& read, SearchHit& hit) {
  if (textLength == 0 || textLength > kSearchSliceLimit || chunkBytes < textLength) return AloneSearch::NoHit;
  const std::int64_t limit = span.entryLimit;
  for (std::int64_t position = span.start; position < limit;) {
    const std::int64_t wanted = std::min(chunkBytes, limit - position);
    const std::int64_t got = read(buffer, wanted, position);
    if (got <= 0) return position == span.start ? AloneSearch::ReadNothing : AloneSearch::NoHit;
    const std::ptrdiff_t at = finder.FindIn(buffer, static_cast<std::size_t>(got));
    if (at >= 0) {
      hit = HitAt(index, span.firstEntry, static_cast<std::int32_t>(position + at),
                  static_cast<std::int16_t>(textLength), listingLength);
      return AloneSearch::Hit;
    }
    if (got < wanted || got < textLength) return AloneSearch::NoHit;
    position += got - (textLength - 1);
    if (position + textLength - 1 >= limit) break;
  }
  return AloneSearch::NoHit;
}

// Calls onHit(hit) for each hit, in order, among the `got` bytes `text` read for the slice `span`
// (not alone): the first match of each entry, matches running on into a later entry of the slice
// included. onHit's answer is ignored: a slice is searched whole.
template <typename OnHit>
void FindSliceHits(const PatternFinder& finder, std::int16_t textLength, const ListingIndex& index,
                   const SearchSliceSpan& span, const char* text, std::int32_t got, std::int32_t listingLength,
                   OnHit&& onHit) {
  using Handler = std::remove_reference_t<OnHit>;
  const SliceHitSink<Handler> sink{index.Offsets(), index.GetCount(), span.start, got,
                                   textLength, listingLength, &onHit, span.firstEntry};
  finder.FindEach(text, static_cast<std::size_t>(got), sink);
}
