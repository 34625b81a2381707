// ListingSearch: a case-insensitive search of the open listing for a text, entry by entry in slices,
// recording one hit per entry that holds the text, at its first occurrence.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <istream>

#include "engine/find_pattern.h"
#include "engine/listing_array.h"
#include "engine/listing_index.h"
#include "engine/search_hit.h"
#include "engine/slice_buffer.h"

// The hits (elements) come in ascending order of entry and match offset. The listing stream is
// borrowed (see ListingArray); the index passed to each slice must not change while the search runs.
class ListingSearch final : public ListingArray<SearchHit> {
 public:
  // A pending search of `stream`, whose length is measured now.
  explicit ListingSearch(std::istream* stream);

  // Searches the next group of entries of `index` for `text` (zero-terminated, 1 to 78 characters):
  // with kLargeSlices the entries that begin within 32,767 bytes of the first, with kSmallSlices at most two.
  // An entry whose slice would be longer than 32,766 bytes is searched alone, in full, in overlapping
  // chunks. Sets Done when every entry has been searched or the listing could not be read.
  void SearchSlice(const ListingIndex& index, const char* text, SliceSchedule slices);

  // Takes over the `found` hits of the entries before `next` that a threaded search of the same index
  // for the same text handed over (ParallelSearch, with the same slice size), in order: the hits the
  // slices up to there would have stored, kept as they would have kept them.
  void Append(const SearchHit* hits, std::int32_t found, std::int32_t next);
  // Ends the search there: every entry was searched, or the listing ended (the threaded search answered
  // Done).
  void Finish() { state = Done; }

  // True when a read came back with fewer bytes than the listing held when the search began: the
  // listing was cut while it was searched, and the entries past the cut went unsearched. Also once
  // NoteReadShort has said so for a threaded search of the same listing.
  bool ReadShort() const { return shortReadEnd >= 0; }
  // Where the first read that came back short ended: the listing's bytes before it were searched;
  // -1 when none did.
  std::int64_t ShortReadEnd() const { return shortReadEnd; }
  // True when the listing changed under the search: a read came back short, or the listing did not
  // have `indexedLength`, its index's length, when the search began.
  bool ListingChangedFrom(std::int64_t indexedLength) const {
    return ReadShort() || GetListingLength() != indexedLength;
  }
  // A read of a threaded search of the same listing ended short at `end`; the earliest is kept.
  void NoteReadShort(std::int64_t end) { shortReadEnd = shortReadEnd < 0 ? end : std::min(shortReadEnd, end); }

  // The descriptor of the file the search reads, for a threaded search of the very same file; -1
  // when it reads no ListingStream (ListingFileDescriptor).
  int ListingDescriptor() const;

  // Index of the first entry not yet searched.
  std::int32_t GetNextEntry() const { return nextEntry; }
  // Entries of `index` searched so far.
  std::int32_t EntriesSearched(const ListingIndex& index) const;
  // Percent of the listing of `index` that lies before the last entry searched; 0 for an empty one.
  std::int32_t PercentDone(const ListingIndex& index) const;

 private:
  // Reads `length` bytes at `start` into the slice's text from a clear stream state; answers the
  // number of bytes read.
  std::int32_t ReadAt(const SliceBufferClaim& slice, std::int32_t start, std::int32_t length);

  // What FindSliceHits hands each hit of a slice to: it stores the hit in `batch` and hands the
  // batch to the array whenever it is full.
  struct BatchedHits;

  std::int32_t nextEntry = 0;
  std::int64_t shortReadEnd = -1;
  // Hits a slice gathers before they go into the array together (KeepAll), so that the array grows
  // once for them: more than a slice holds in the listings met in practice.
  static constexpr std::int32_t kHitsStoredTogether = 512;
  std::array<SearchHit, kHitsStoredTogether> batch;
};
