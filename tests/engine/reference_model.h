// A second, deliberately plain implementation of the listing index build, the index file and the
// listing search, written without looking at the engine's sources. The cross-check tests run the
// engine and this model over the same listings and compare every byte and every hit. Everything here
// favours being obviously right over being fast: no shared code with the engine, whole-vector copies,
// byte-by-byte loops.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace reference_model {

// Work states, numerically as the engine reports them.
inline constexpr std::int16_t kDone = 0;
inline constexpr std::int16_t kPending = -1;
inline constexpr std::int16_t kStale = -2;

inline constexpr std::int32_t kLargeSlice = 32687;   // bytes a full build slice reads before reading on
inline constexpr std::int32_t kSmallSlice = 80;      // bytes a background build slice reads
inline constexpr std::int32_t kPiece = 79;           // longest piece of a line the entry-start test sees
inline constexpr std::int32_t kBuffer = 32767;       // the engine's text buffer
inline constexpr std::int32_t kLargeSearchReach = 32767;  // how far after its first entry a large search slice reaches
inline constexpr std::int32_t kLongestSearchRead = 32766; // longest text one search read may hold
inline constexpr std::int32_t kSampledOffsets = 258;      // offsets of an index file Open checks in the listing

// The length of the colour code at the start of the `length` bytes at `bytes`, 0 when there is
// none: "@X" and two hex digits, or ESC "[", bytes 0x30-0x3F, bytes 0x20-0x2F and one of 0x40-0x7E.
std::size_t ColourCodeAt(const char* bytes, std::size_t length);

// True when the piece of `length` bytes is the first line of an entry: the colour codes it begins
// with passed over, scanning on, a "." comes before any zero byte and stands at position 0 to 8
// counted from the first byte after those codes.
bool IsEntryStartPiece(const char* piece, std::size_t length);

// Binary search over ascending `offsets`: the index of the last element not greater than `key` (an
// element equal to the key met while bisecting is answered at once), -1 when `key` is below them all.
std::int32_t Locate(const std::vector<std::int32_t>& offsets, std::int64_t key);

// Case-insensitive (a-z only) position of the first occurrence of `text` inside the `length` bytes at
// `bytes`, zero bytes included, or -1. An empty text matches nowhere.
std::int64_t FindText(const char* bytes, std::size_t length, const std::string& text);

// Length of the data behind `listing`; leaves the stream cleared and at the position it had.
std::int64_t StreamLength(std::istream& listing);

// The index build, one slice per call, over a stream positioned at 0 before the first call.
class ReferenceIndex {
 public:
  // Reads one slice from the stream's current position and records the entry starts in it; the
  // first call measures the listing. Sets Done when a slice reads nothing.
  void BuildSlice(std::istream& listing, bool largeSlices);

  // The bytes of the index file: listing length, count, offsets, each 32-bit little-endian.
  std::string FileBytes() const;

  std::int16_t state = kPending;
  std::int32_t listingLength = 0;
  std::vector<std::int32_t> offsets;

 private:
  bool started = false;
  std::vector<char> buffer = std::vector<char>(kBuffer, '\0');
};

// The index built slice by slice over `listing`, at most `sliceLimit` slices: how many entries it
// held after each slice, by where the listing stood then, and the entries and index file it ended
// with. A slice only adds entries, so the entries after one are the first that many.
struct SlicedBuild {
  std::map<std::int64_t, std::size_t> countAt;
  std::vector<std::int32_t> offsets;
  std::string fileBytes;
};
SlicedBuild BuildSliceBySlice(const std::string& listing, bool largeSlices, std::size_t sliceLimit);

// What Open answers for the index file at `indexPath` and the listing whose bytes are now `listing`:
// Pending when there is no file, Stale when it cannot be read, records another length, holds no
// entries while a build in large slices finds some, has not exactly 8 + 4 * N bytes, holds offsets that are negative, not strictly ascending
// or not below the recorded length, or when one of the sampled offsets (every offset up to
// kSampledOffsets of them, else the first, the last and those evenly between) begins no entry-start
// piece; Done otherwise.
std::int16_t OpenState(const std::string& indexPath, const std::string& listing);

struct Hit {
  std::int32_t entry = -1;
  std::int32_t entryStart = 0;
  std::int32_t entryEnd = 0;
  std::int32_t matchOffset = 0;
  std::int16_t matchLength = 0;

  bool operator==(const Hit&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Hit& hit);

// The search, one slice per call, over the entries `offsets` of a listing.
class ReferenceSearch {
 public:
  // Measures the listing now, as the search object does when it is made.
  explicit ReferenceSearch(std::istream& listing);

  void SearchSlice(const std::vector<std::int32_t>& offsets, const std::string& text, bool largeSlices);

  std::int16_t state = kPending;
  std::int32_t nextEntry = 0;
  std::int32_t listingLength = 0;
  std::vector<Hit> hits;

 private:
  // Reads `length` bytes at `start` from a clear stream state into `into`; answers the count read.
  std::int64_t ReadAt(std::int64_t start, std::int64_t length, std::vector<char>& into);
  // Records the hit at listing offset `matchOffset`; answers its entry's end.
  std::int32_t Record(const std::vector<std::int32_t>& offsets, std::int64_t matchOffset, const std::string& text);
  // Searches entry `nextEntry` alone, in overlapping chunks; false when a read delivered nothing.
  bool SearchEntryAlone(const std::vector<std::int32_t>& offsets, const std::string& text);

  std::istream& listing;
};

}  // namespace reference_model
