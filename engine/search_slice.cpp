#include "engine/search_slice.h"

#include <cstring>

#include "engine/slice_buffer.h"

namespace {

// The entry holding listing offset `offset`: the last entry from `from` on that begins at or before
// it, where entry `from` does. Gallops forward from `from` and bisects, so hits met in ascending
// order cost a lookup logarithmic in their distance, with the answer Locate gives on a sound index.
std::int32_t EntryHolding(const ListingIndex& index, std::int32_t from, std::int32_t offset) {
  const std::int32_t entries = index.GetCount();
  std::int32_t lo = from;
  std::int32_t step = 1;
  while (step < entries - lo && index[lo + step] <= offset) {
    lo += step;
    step = step < (1 << 29) ? 2 * step : step;
  }
  std::int32_t hi = std::min(entries - 1, lo + step - 1);  // every entry after hi begins beyond offset
  while (lo < hi) {
    const std::int32_t mid = lo + (hi - lo + 1) / 2;
    if (index[mid] <= offset) {
      lo = mid;
    } else {
      hi = mid - 1;
    }
  }
  return lo;
}

}  // namespace

SearchSliceSpan SearchSliceAt(const ListingIndex& index, std::int32_t nextEntry, std::int32_t listingLength,
                              bool largeSlices) {
  const std::int32_t entries = index.GetCount();
  SearchSliceSpan span;
  span.firstEntry = nextEntry;
  span.start = index[nextEntry];
  std::int32_t end;
  if (largeSlices) {
    const auto reach =
        static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{span.start} + kSliceBufferBytes, kLargestListing));
    end = std::max(index.Locate(reach), nextEntry);
  } else {
    end = entries > nextEntry + 2 ? nextEntry + 2 : entries - 1;
  }
  if (end == nextEntry) {
    span.length = std::int64_t{listingLength} - span.start;
    end = nextEntry + 1;
  } else {
    span.length = std::int64_t{index[end]} - 1 - span.start;
  }
  span.endEntry = end;
  if (span.length > kSearchSliceLimit) {
    span.alone = true;
    span.endEntry = nextEntry + 1;
    span.entryLimit = nextEntry + 1 < entries ? std::int64_t{index[nextEntry + 1]} : listingLength;
  }
  return span;
}

std::int32_t SearchTextLength(const char* text) {
  return static_cast<std::int32_t>(std::min<std::size_t>(std::strlen(text), kSearchSliceLimit + 1));
}

SearchHit HitAt(const ListingIndex& index, std::int32_t from, std::int32_t matchOffset, std::int16_t matchLength,
                std::int32_t listingLength) {
  SearchHit hit;
  hit.entry = EntryHolding(index, from, matchOffset);
  hit.entryStart = index[hit.entry];
  hit.entryEnd = hit.entry < index.GetCount() - 1 ? index[hit.entry + 1] - 1 : listingLength;
  hit.matchOffset = matchOffset;
  hit.matchLength = matchLength;
  return hit;
}
