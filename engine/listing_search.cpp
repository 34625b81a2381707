#include "engine/listing_search.h"

#include <algorithm>
#include <cstring>

#include "engine/find_pattern.h"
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

ListingSearch::ListingSearch(std::istream* stream) {
  listing = stream;
  const std::int64_t length = stream != nullptr ? ListingLengthOf(*stream) : 0;
  listingLength = static_cast<std::int32_t>(std::clamp<std::int64_t>(length, 0, kLargestListing));
  state = Pending;
}

std::int32_t ListingSearch::EntriesSearched(const ListingIndex& index) const {
  return std::min(nextEntry, index.GetCount());
}

std::int32_t ListingSearch::PercentDone(const ListingIndex& index) const {
  const std::int32_t searched = EntriesSearched(index);
  return searched > 0 ? PercentOfListing(index[searched - 1], index.GetListingLength()) : 0;
}

void ListingSearch::SearchSlice(const ListingIndex& index, const char* text, int largeSlices) {
  if (state == Done) return;
  const std::int32_t entries = index.GetCount();
  if (nextEntry >= entries) {
    state = Done;
    return;
  }
  const auto textLength = static_cast<std::int32_t>(std::min<std::size_t>(std::strlen(text), kSearchSliceLimit + 1));
  const std::int32_t start = index[nextEntry];

  // `end` is the first entry not in this slice.
  std::int32_t end;
  if (largeSlices) {
    const auto reach = static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{start} + kSliceBufferBytes, kLargestListing));
    end = std::max(index.Locate(reach), nextEntry);
  } else {
    end = entries > nextEntry + 2 ? nextEntry + 2 : entries - 1;
  }
  std::int64_t length;
  if (end == nextEntry) {
    length = std::int64_t{listingLength} - start;
    end = nextEntry + 1;
  } else {
    // Without the last byte before entry `end`, as a rule the line feed that ends its predecessor.
    length = std::int64_t{index[end]} - 1 - start;
  }

  const PatternFinder finder(text, static_cast<std::size_t>(textLength));
  const SliceBufferClaim slice;
  if (length > kSearchSliceLimit) {
    const std::int64_t entryLimit = nextEntry + 1 < entries ? std::int64_t{index[nextEntry + 1]} : listingLength;
    const bool read = SearchEntryInChunks(slice, index, start, entryLimit, finder, textLength);
    ++nextEntry;
    if (!read || nextEntry >= entries) state = Done;
    return;
  }

  const auto wanted = static_cast<std::int32_t>(std::max<std::int64_t>(length, 0));
  const std::int32_t got = ReadAt(slice, start, wanted);
  std::int32_t position = 0;
  std::int32_t from = nextEntry;  // no later match lies in an entry before this one
  while (position < got) {
    const std::ptrdiff_t at = finder.FindIn(slice.Text() + position, static_cast<std::size_t>(got - position));
    if (at < 0) break;
    const std::int32_t matchAt = position + static_cast<std::int32_t>(at);
    const SearchHit hit = RecordHit(index, from, start + matchAt, static_cast<std::int16_t>(textLength));
    from = hit.entry + 1 < entries ? hit.entry + 1 : hit.entry;
    // The rest of the entry is not searched again: one hit per entry.
    const std::int64_t following = std::int64_t{hit.entryEnd} + 1 - start;
    position = static_cast<std::int32_t>(std::clamp<std::int64_t>(following, matchAt + 1, got));
  }
  nextEntry = end;
  if ((wanted > 0 && got == 0) || nextEntry >= entries) state = Done;
}

std::int32_t ListingSearch::ReadAt(const SliceBufferClaim& slice, std::int32_t start, std::int32_t length) {
  if (listing == nullptr || length <= 0) return 0;
  listing->clear();
  listing->seekg(start);
  if (!*listing) return 0;
  listing->read(slice.Text(), std::min(length, kSliceBufferBytes));
  return static_cast<std::int32_t>(listing->gcount());
}

SearchHit ListingSearch::RecordHit(const ListingIndex& index, std::int32_t from, std::int32_t matchOffset,
                                   std::int16_t matchLength) {
  SearchHit hit;
  hit.entry = EntryHolding(index, from, matchOffset);
  hit.entryStart = index[hit.entry];
  hit.entryEnd = EntryEnd(index, hit.entry);
  hit.matchOffset = matchOffset;
  hit.matchLength = matchLength;
  Keep(hit);
  return hit;
}

std::int32_t ListingSearch::EntryEnd(const ListingIndex& index, std::int32_t entry) const {
  return entry < index.GetCount() - 1 ? index[entry + 1] - 1 : listingLength;
}

bool ListingSearch::SearchEntryInChunks(const SliceBufferClaim& slice, const ListingIndex& index,
                                        std::int32_t start, std::int64_t end,
                                        const PatternFinder& finder, std::int32_t textLength) {
  if (textLength == 0 || textLength > kSearchSliceLimit) return true;
  std::int64_t position = start;
  while (position < end) {
    const auto wanted = static_cast<std::int32_t>(std::min<std::int64_t>(kSearchSliceLimit, end - position));
    const std::int32_t got = ReadAt(slice, static_cast<std::int32_t>(position), wanted);
    if (got == 0) return position > start;
    const std::ptrdiff_t at = finder.FindIn(slice.Text(), static_cast<std::size_t>(got));
    if (at >= 0) {
      (void)RecordHit(index, nextEntry, static_cast<std::int32_t>(position + at), static_cast<std::int16_t>(textLength));
      return true;
    }
    if (got < wanted || got < textLength) return true;
    // Chunks overlap by one byte less than the text, so a match across their border is seen whole.
    position += got - (textLength - 1);
    if (position + textLength - 1 >= end) break;
  }
  return true;
}
