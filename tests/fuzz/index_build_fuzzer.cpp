// Fuzz target: arbitrary bytes as a listing, through the whole index build with both slice sizes.
// The offsets must be strictly ascending, lie in the listing and start entry-start pieces (colour
// codes at a piece's start passed over, as the seeds with ANSI and "@X" codes exercise); both
// sizes must agree where no line is longer than 79 characters; each build must equal the plain
// reference model's, over a string stream and over the engine's own file stream alike, and when the
// slices are run ahead on several threads (bits 0-5 of the first byte saying how many bytes a call
// asks for); and an
// array that cannot grow keeps the first entries and lets the build finish.
//
// The first input byte shapes the listing: bit 7 puts the rest of the input just before the border
// of the first large slice (behind filler lines, bits 0-5 saying how far before it), so that the
// read-on and the border see fuzzed bytes; bit 6 refuses the array any growth.
#include <algorithm>
#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_support.h"
#include "engine/listing_index.h"
#include "engine/listing_stream.h"
#include "tests/engine/reference_model.h"
#include "engine/slice_buffer.h"

namespace {

using fylex_fuzz::Require;
using Offsets = std::vector<std::int32_t>;

// `bytes` bytes of short entry lines ("A.B" and blanks), ending with a line feed; made once for
// each length.
const std::string& FillerLines(std::size_t bytes) {
  static std::map<std::size_t, std::string> made;
  std::string& filler = made[bytes];
  if (filler.empty()) {
    while (filler.size() + 10 <= bytes) filler += "A.B      \n";
    if (filler.size() < bytes) filler += std::string(bytes - filler.size() - 1, ' ') + "\n";
  }
  return filler;
}

// The whole build of `listing` from stream `stream`; no more slices than the listing can need.
Offsets Build(std::istream& stream, std::size_t length, SliceSchedule largeSlices) {
  ListingIndex index;
  const std::int16_t opened = index.Open(fylex_fuzz::kUnwritableIndexPath, &stream);
  Require(opened == Pending, "Open of a missing index file is Pending");
  stream.clear();
  stream.seekg(0);
  const std::size_t limit = length + 3;
  std::size_t slices = 0;
  while (index.GetState() != Done) {
    Require(++slices <= limit, "the build does not finish");
    index.BuildSlice(largeSlices);
  }
  Require(index.GetListingLength() == static_cast<std::int32_t>(length), "the build measures the listing");
  Offsets offsets;
  for (std::int32_t i = 0; i < index.GetCount(); ++i) offsets.push_back(index[i]);
  return offsets;
}

Offsets BuildString(const std::string& listing, SliceSchedule largeSlices) {
  std::istringstream stream(listing, std::ios::in | std::ios::binary);
  return Build(stream, listing.size(), largeSlices);
}

Offsets ModelBuild(const std::string& listing, bool largeSlices) {
  std::istringstream stream(listing, std::ios::in | std::ios::binary);
  reference_model::ReferenceIndex model;
  while (model.state != reference_model::kDone) model.BuildSlice(stream, largeSlices);
  return model.offsets;
}

// True when the piece at `offset` (up to its line feed, at most 79 bytes) starts an entry by the
// model's rule: the colour codes it begins with passed over, a "." within the next nine characters,
// before any zero byte. A piece the build cut shorter at a slice's end holds no entry start that
// the whole piece would not.
bool StartsEntryPiece(const std::string& listing, std::int32_t offset) {
  const auto start = static_cast<std::size_t>(offset);
  std::size_t end = start;
  while (end < listing.size() && end - start < static_cast<std::size_t>(kPieceLength) && listing[end] != '\n') ++end;
  return reference_model::IsEntryStartPiece(listing.data() + start, end - start);
}

void CheckOffsets(const std::string& listing, const Offsets& offsets, const char* build) {
  for (std::size_t i = 0; i < offsets.size(); ++i) {
    const bool inListing = offsets[i] >= 0 && static_cast<std::size_t>(offsets[i]) < listing.size();
    const bool ascending = i == 0 || offsets[i] > offsets[i - 1];
    if (inListing && ascending && StartsEntryPiece(listing, offsets[i])) continue;
    fylex_fuzz::Fail(std::string(build) + ": offset " + std::to_string(i) + " (" + std::to_string(offsets[i]) +
                     ") is " + (!inListing ? "outside the listing" : !ascending ? "not above the one before" :
                                                                         "no entry-start piece"));
  }
}

bool NoLineLongerThan79(const std::string& listing) {
  std::size_t run = 0;
  for (const char c : listing) {
    run = c == '\n' ? 0 : run + 1;
    if (run > static_cast<std::size_t>(kPieceLength)) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fylex_fuzz::FuzzInput input(data, size);
  const std::uint8_t shape = input.Byte();
  std::string listing;
  if (shape & 0x80) listing = FillerLines(static_cast<std::size_t>(kLargeSliceBytes) - 4 * (shape & 0x3F));
  listing += input.Rest();

  const Offsets large = BuildString(listing, kLargeSlices);
  const Offsets small = BuildString(listing, kSmallSlices);
  CheckOffsets(listing, large, "large slices");
  CheckOffsets(listing, small, "small slices");
  if (NoLineLongerThan79(listing)) Require(large == small, "both slice sizes agree on short lines");
  Require(large == ModelBuild(listing, true), "large slices agree with the model");
  Require(small == ModelBuild(listing, false), "small slices agree with the model");

  // The engine's own stream over a file positions and reads as the string stream does.
  {
    const fylex_fuzz::MemoryFile file(listing);
    ListingStream stream(file.Path());
    Require(stream.is_open(), "the listing file opens");
    Require(Build(stream, listing.size(), kLargeSlices) == large, "the file stream gives the large-slice offsets");
    stream.clear();
    Require(Build(stream, listing.size(), kSmallSlices) == small, "the file stream gives the small-slice offsets");
  }

  // The slices run ahead on threads that read the file themselves give the same offsets.
  {
    const fylex_fuzz::MemoryFile file(listing);
    const std::int64_t bytesPerCall = 4096 * (1 + std::int64_t{shape & 0x3F});
    for (const SliceSchedule largeSlices : {kSmallSlices, kLargeSlices}) {
      ListingStream stream(file.Path());
      ListingIndex index;
      Require(index.Open(fylex_fuzz::kUnwritableIndexPath, &stream, file.Path()) == Pending,
              "Open of a missing index file is Pending");
      for (std::size_t calls = 0; index.GetState() != Done; ++calls) {
        Require(calls <= listing.size() + 3, "the build ahead does not finish");
        index.BuildSlices(largeSlices, 3, bytesPerCall, 0);
      }
      Offsets ahead;
      for (std::int32_t i = 0; i < index.GetCount(); ++i) ahead.push_back(index[i]);
      Require(ahead == (largeSlices ? large : small), "the slices run ahead give the same offsets");
    }
  }

  if (shape & 0x40) {
    // Refused growth: the entries beyond the first block are not recorded, the build goes on.
    ListingIndex probe;
    const fylex_fuzz::HeapLimit limit(probe.GetBlockBytes());
    for (const SliceSchedule largeSlices : {kSmallSlices, kLargeSlices}) {
      const Offsets& full = largeSlices ? large : small;
      const Offsets kept = BuildString(listing, largeSlices);
      const std::size_t room = static_cast<std::size_t>(HVArray<std::int32_t>::kInitialCapacity);
      Require(kept == Offsets(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(std::min(room, full.size()))),
              "a build that cannot grow keeps the first entries");
    }
  }
  return 0;
}
