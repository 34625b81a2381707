/*
 * Walks a listing through its index, one span of entries per SearchSlice call, beginning at
 * nextEntry and moving it forward until the state is Done. A call plans the span, claims the slice
 * buffer, fills it through ReadAt and keeps what the finder matches; a span marked alone takes its
 * own path. Hits from a threaded search enter through Append, which advances the same nextEntry,
 * so both routes must hand over hits in entry order.
 */
#include "engine/listing_search.h"

#include <algorithm>
#include <cstring>

#include "engine/file_io.h"
#include "engine/find_pattern.h"
#include "engine/listing_stream.h"
#include "engine/search_slice.h"
#include "engine/slice_buffer.h"

struct ListingSearch::BatchedHits {
  ListingSearch& search;
  std::int32_t batched = 0;

  [[gnu::always_inline]] void operator()(const SearchHit& hit) {
    // Field by field, so that a hit goes from registers to its slot and is not first put together
    // on the stack and read back whole.
    SearchHit& slot = search.batch[static_cast<std::size_t>(batched++)];
    slot.entry = hit.entry;
    slot.entryStart = hit.entryStart;
    slot.entryEnd = hit.entryEnd;
    slot.matchOffset = hit.matchOffset;
    slot.matchLength = hit.matchLength;
    // Emptying the batch as soon as it fills keeps the next index within the array. With 600 hits
    // in a slice, 512 go out here and the caller stores the other 88.
    if (batched == kHitsStoredTogether) {
      search.KeepAll(search.batch.data(), batched);
      batched = 0;
    }
  }
};

ListingSearch::ListingSearch(std::istream* stream) {
  listing = stream;
  const std::int64_t length = stream != nullptr ? ListingLengthOf(*stream) : 0;
  // Offsets are 32-bit from here on, so a longer stream is searched only up to kLargestListing,
  // and a negative length counts as empty.
  listingLength = static_cast<std::int32_t>(std::clamp<std::int64_t>(length, 0, kLargestListing));
  state = Pending;
}

std::int32_t ListingSearch::EntriesSearched(const ListingIndex& index) const {
  return std::min(nextEntry, index.GetCount());
}

std::int32_t ListingSearch::PercentDone(const ListingIndex& index) const {
  return PercentSearched(index, nextEntry);
}

void ListingSearch::SearchSlice(const ListingIndex& index, const char* text, SliceSchedule slices) {
  if (state == Done) return;
  const std::int32_t entries = index.GetCount();
  if (nextEntry >= entries) {
    state = Done;
    return;
  }
  const std::int32_t textLength = SearchTextLength(text);
  const SearchSliceSpan span = SearchSliceAt(index, nextEntry, listingLength, slices);
  const PatternFinder finder(text, static_cast<std::size_t>(textLength));
  const SliceBufferClaim slice;
  if (span.alone) {
    SearchHit hit;
    const AloneSearch alone = SearchEntryAlone(
        finder, textLength, index, span, listingLength, slice.Text(), kSearchSliceLimit,
        [&](char*, std::int64_t bytes, std::int64_t position) {
          // The target argument is unused, since ReadAt writes to slice.Text(), the buffer handed
          // over above.
          return ReadAt(slice, static_cast<std::int32_t>(position), static_cast<std::int32_t>(bytes));
        },
        hit);
    if (alone == AloneSearch::Hit) Keep(hit);
    ++nextEntry;
    if (alone == AloneSearch::ReadNothing || nextEntry >= entries) state = Done;
    return;
  }

  const auto wanted = static_cast<std::int32_t>(std::max<std::int64_t>(span.length, 0));
  PrefetchSliceOffsets(index, span);  // they arrive while the slice is read
  const std::int32_t got = ReadAt(slice, span.start, wanted);
  // The slice's hits are stored a batch at a time, the array growing once for each batch.
  BatchedHits hits{*this};
  FindSliceHits(finder, static_cast<std::int16_t>(textLength), index, span, slice.Text(), got, listingLength, hits);
  KeepAll(batch.data(), hits.batched);
  nextEntry = span.endEntry;
  if (SliceReadNothing(span, got) || nextEntry >= entries) state = Done;
}

int ListingSearch::ListingDescriptor() const { return listing != nullptr ? ListingFileDescriptor(*listing) : -1; }

void ListingSearch::Append(const SearchHit* hits, std::int32_t found, std::int32_t next) {
  if (found > 0) KeepAll(hits, found);
  // The larger value wins, so a late or repeated hand-over cannot move the search back over
  // entries already done.
  nextEntry = std::max(nextEntry, next);
}

std::int32_t ListingSearch::ReadAt(const SliceBufferClaim& slice, std::int32_t start, std::int32_t length) {
  if (listing == nullptr || length <= 0) return 0;
  // A read that met the end leaves failbit set, and with it seekg would fail, so the state is
  // cleared first.
  listing->clear();
  listing->seekg(start);
  if (!*listing) {
    // A failed seek counts as a cut only at an offset the listing had at the start.
    if (start < listingLength) NoteReadShort(start);
    return 0;
  }
  const std::int32_t wanted = std::min(length, kSliceBufferBytes);
  listing->read(slice.Text(), wanted);
  const auto got = static_cast<std::int32_t>(listing->gcount());
  // With start 1,000 and 200 bytes received, the recorded end is 1,200.
  if (ReadCameShort(got, wanted, start, listingLength)) NoteReadShort(std::int64_t{start} + got);
  return got;
}
