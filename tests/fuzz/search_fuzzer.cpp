// Fuzz target: the whole search, with both slice sizes, over an arbitrary listing, an arbitrary
// offset array and an arbitrary text of 1 to 78 bytes.
//
// Over the offsets as given (unsorted, repeated, negative or past the listing's end) the search must
// finish, read nothing outside its buffers, and record only true matches, each in a real entry.
// Over the same offsets made sound (moved into the listing, each to the start of a line, sorted,
// without repeats) and a text without line feeds, the hits must be exactly those of a plain scan
// of each entry for its first match, at both slice sizes, over the engine's file stream and by the
// threaded search too.
//
// Input: a byte of flags (bits 0-6: text length - 1, modulo 78; bit 7: the listing is repeated to
// more than 64 KiB, so that large slices, 32 KiB reaches and entries searched alone in chunks are
// met), the text, a byte giving the number of offsets, the offsets (four bytes each), the listing.
#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "tests/fuzz/fuzz_support.h"
#include "engine/file_io.h"
#include "engine/listing_search.h"
#include "engine/listing_stream.h"
#include "engine/parallel_search.h"
#include "engine/search_hit.h"

namespace {

using fylex_fuzz::Require;
using Offsets = std::vector<std::int32_t>;
using Hits = std::vector<SearchHit>;

constexpr std::size_t kStretchedListing = 66000;

unsigned char Fold(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return (byte >= 'a' && byte <= 'z') ? static_cast<unsigned char>(byte - 32) : byte;
}

bool MatchesAt(const std::string& listing, std::size_t at, const std::string& text) {
  if (at + text.size() > listing.size()) return false;
  for (std::size_t j = 0; j < text.size(); ++j) {
    if (Fold(listing[at + j]) != Fold(text[j])) return false;
  }
  return true;
}

Hits Search(std::istream& stream, const Offsets& offsets, const std::string& text, SliceSchedule largeSlices) {
  ListingIndex index;
  for (const std::int32_t offset : offsets) Require(index.Add(offset) == 1, "the index takes every offset");
  ListingSearch search(&stream);
  std::size_t slices = 0;
  while (search.GetState() != Done) {
    Require(++slices <= offsets.size() + 2, "the search does not finish");
    search.SearchSlice(index, text.c_str(), largeSlices);
  }
  Hits hits;
  for (std::int32_t i = 0; i < search.GetCount(); ++i) hits.push_back(search[i]);
  return hits;
}

Hits SearchString(const std::string& listing, const Offsets& offsets, const std::string& text, SliceSchedule largeSlices) {
  std::istringstream stream(listing, std::ios::in | std::ios::binary);
  return Search(stream, offsets, text, largeSlices);
}

// Keeps the hits of the threaded search as they are handed over.
class Gathered final : public SearchReceiver {
 public:
  bool Receive(const SearchHit* found, std::int32_t count, std::int32_t) override {
    hits.insert(hits.end(), found, found + count);
    return true;
  }
  Hits hits;
};

// The threaded search of the listing file at `path`, on three threads however short it is, reading
// the listing as `reading` says.
Hits SearchOnThreads(const std::string& path, const Offsets& offsets, const std::string& text, SliceSchedule largeSlices,
                     ListingReading reading = ListingReading::Copied) {
  ListingIndex index;
  for (const std::int32_t offset : offsets) Require(index.Add(offset) == 1, "the index takes every offset");
  ParallelSearch search(index, largeSlices, 3, 0);
  search.SetReading(reading);
  Gathered gathered;
  const int descriptor = OpenRegularFile(path, O_RDONLY);
  Require(descriptor >= 0, "the listing file opens");
  Require(search.Run(descriptor, text.c_str(), gathered, SearchReport::Hits) == SearchOutcome::Done, "the threaded search ends");
  ::close(descriptor);
  return gathered.hits;
}

// Whatever the offsets: each hit names a real entry, ends where that entry ends and is a match.
void CheckHitsAreMatches(const std::string& listing, const Offsets& offsets, const std::string& text,
                         const Hits& hits) {
  const auto entries = static_cast<std::int32_t>(offsets.size());
  for (const SearchHit& hit : hits) {
    const std::int32_t entry = hit.entry;
    Require(entry >= 0 && entry < entries, "a hit names an entry of the index");
    Require(hit.entryStart == offsets[static_cast<std::size_t>(entry)], "a hit starts where its entry does");
    const std::int32_t entryEnd = entry + 1 < entries ? offsets[static_cast<std::size_t>(entry) + 1] - 1
                                                      : static_cast<std::int32_t>(listing.size());
    Require(hit.entryEnd == entryEnd, "a hit ends where its entry does");
    Require(hit.matchLength == static_cast<std::int16_t>(text.size()), "a hit is as long as the text");
    Require(hit.matchOffset >= 0 && MatchesAt(listing, static_cast<std::size_t>(hit.matchOffset), text),
            "a hit is a match");
  }
}

// The offsets moved into the listing, each to the start of the line it falls in or the next one,
// sorted and without repeats.
Offsets SoundOffsets(const std::string& listing, const Offsets& raw) {
  Offsets sound;
  if (listing.empty()) return sound;
  for (const std::int32_t offset : raw) {
    std::size_t at = static_cast<std::uint32_t>(offset) % listing.size();
    while (at > 0 && at < listing.size() && listing[at - 1] != '\n') ++at;
    if (at < listing.size()) sound.push_back(static_cast<std::int32_t>(at));
  }
  std::sort(sound.begin(), sound.end());
  sound.erase(std::unique(sound.begin(), sound.end()), sound.end());
  return sound;
}

// Each entry scanned on its own for the first match lying wholly inside it.
Hits PlainScan(const std::string& listing, const Offsets& offsets, const std::string& text) {
  Hits hits;
  for (std::size_t entry = 0; entry < offsets.size(); ++entry) {
    const bool last = entry + 1 == offsets.size();
    const std::size_t end = last ? listing.size() : static_cast<std::size_t>(offsets[entry + 1]);
    for (std::size_t at = static_cast<std::size_t>(offsets[entry]); at + text.size() <= end; ++at) {
      if (!MatchesAt(listing, at, text)) continue;
      SearchHit hit;
      hit.entry = static_cast<std::int32_t>(entry);
      hit.entryStart = offsets[entry];
      hit.entryEnd = last ? static_cast<std::int32_t>(listing.size()) : offsets[entry + 1] - 1;
      hit.matchOffset = static_cast<std::int32_t>(at);
      hit.matchLength = static_cast<std::int16_t>(text.size());
      hits.push_back(hit);
      break;
    }
  }
  return hits;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fylex_fuzz::FuzzInput input(data, size);
  const std::uint8_t flags = input.Byte();
  std::string text = input.Bytes(1 + (flags & 0x7F) % 78);
  if (text.empty()) return 0;
  // The text is zero-terminated where the search takes it.
  std::replace(text.begin(), text.end(), '\0', ' ');
  Offsets raw(input.Byte());
  for (std::int32_t& offset : raw) offset = input.Word();
  std::string listing = input.Rest();
  if ((flags & 0x80) && !listing.empty()) {
    const std::string once = listing;
    while (listing.size() < kStretchedListing) listing += once;
  }

  const fylex_fuzz::MemoryFile file(listing);
  for (const SliceSchedule largeSlices : {kSmallSlices, kLargeSlices}) {
    CheckHitsAreMatches(listing, raw, text, SearchString(listing, raw, text, largeSlices));
    const Hits copied = SearchOnThreads(file.Path(), raw, text, largeSlices);
    CheckHitsAreMatches(listing, raw, text, copied);
    Require(SearchOnThreads(file.Path(), raw, text, largeSlices, ListingReading::Mapped) == copied,
            "the mapped listing gives the hits of the copied one, whatever the offsets");
  }

  std::replace(text.begin(), text.end(), '\n', ' ');
  const Offsets sound = SoundOffsets(listing, raw);
  const Hits expected = PlainScan(listing, sound, text);
  Require(SearchString(listing, sound, text, kLargeSlices) == expected, "large slices find each entry's first match");
  Require(SearchString(listing, sound, text, kSmallSlices) == expected, "small slices find each entry's first match");
  ListingStream stream(file.Path());
  Require(stream.is_open(), "the listing file opens");
  Require(Search(stream, sound, text, kLargeSlices) == expected, "the file stream gives the same hits");
  Require(SearchOnThreads(file.Path(), sound, text, kLargeSlices) == expected, "the threaded search gives the same hits");
  Require(SearchOnThreads(file.Path(), sound, text, kSmallSlices) == expected, "so it does with small slices");
  Require(SearchOnThreads(file.Path(), sound, text, kLargeSlices, ListingReading::Mapped) == expected,
          "so it does reading the listing mapped");
  return 0;
}
