// ListingArray: an HVArray bound to the open listing stream, with the listing's length and the state
// of the work done over it (the index build or a search).
#pragma once

#include <cstdint>
#include <istream>

#include "engine/hvarray.h"

// Work state of an index or a search.
enum ListingState : std::int16_t {
  Done = 0,       // complete: index loaded or built to the end; search finished
  Pending = -1,   // not yet done: no index file, or a search still running
  Stale = -2,     // the index file does not match the listing or is damaged
  TooLarge = -3,  // the listing is 2 GiB or longer: its offsets do not fit the index; nothing is done
  Changed = -4,   // the listing changed while it was indexed (the build met its end elsewhere than at
                  // the length it measured, or it no longer has that length): nothing is saved
};

// True when the work is over: done, refused because the listing is too large, or given up because
// the listing changed under it. Every loop that drives slices ends on this.
constexpr bool IsFinished(ListingState state) { return state == Done || state == TooLarge || state == Changed; }

// The longest listing whose offsets fit the index's 32-bit records.
inline constexpr std::int64_t kLargestListing = 0x7FFFFFFF;

// Percent of a listing of `length` bytes that lies before `offset`, in 64-bit arithmetic; 0 when the
// length is 0.
std::int32_t PercentOfListing(std::int32_t offset, std::int32_t length);

// Length in bytes of the file behind `listing`, or -1 when it cannot be measured. The stream's read
// position and state are left as they were.
std::int64_t ListingLengthOf(std::istream& listing);

// The listing stream is borrowed: it belongs to the caller and must outlive the array's use of it.
template <typename T>
class ListingArray : public HVArray<T> {
 public:
  ~ListingArray() override = default;

  ListingState GetState() const { return state; }
  std::int32_t GetListingLength() const { return listingLength; }
  // True when the work met an element that the array could not grow to keep: its answer is short,
  // though every element it holds is right and none before the first one missing is left out.
  bool IsIncomplete() const { return incomplete; }

 protected:
  // Appends `value` as the work's next element; notes when the array cannot keep it.
  void Keep(const T& value) {
    if (this->Add(value) == 0) incomplete = true;
  }
  // Appends the `n` values as the work's next elements, as Keep would each of them in turn.
  void KeepAll(const T* values, std::int32_t n) {
    if (this->AddAll(values, n) < n) incomplete = true;
  }

  bool incomplete = false;
  std::istream* listing = nullptr;
  std::int32_t listingLength = 0;
  ListingState state = Pending;
};
