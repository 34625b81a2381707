// Fuzz target: arbitrary bytes as an index file, through Open and Load. Open must answer Done
// exactly when the file is sound (the listing length it records is the listing's, a count of at
// least one, or none for a listing without entries, 8 + 4 x count bytes, offsets strictly ascending
// below the length, the sampled offsets beginning entry starts), as the plain reference model says,
// and Stale otherwise; Load must then append exactly the recorded offsets.
//
// The first input byte varies the circumstances: bit 0 takes the listing's length from the file's
// first word (when it is at most 64 KiB) instead of from the other bits; bit 1 has elements in the
// array before Open, as Load must not empty it; bit 2 refuses the array any growth, so that the
// offsets are checked in chunks and only the first block is loaded; bit 3 opens the same file twice
// with one index object, emptied between, as the frame does; bit 4 makes the listing one in which
// only some offsets begin entry starts (otherwise every byte is a ".", so that each offset does).
#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_support.h"
#include "engine/listing_index.h"
#include "tests/engine/reference_model.h"

namespace {

using fylex_fuzz::Require;
using Offsets = std::vector<std::int32_t>;

constexpr std::int32_t kLongestListing = 1 << 16;

std::int32_t WordAt(const std::string& bytes, std::size_t at) {
  std::uint32_t bits = 0;
  for (int i = 3; i >= 0; --i) bits = (bits << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  return static_cast<std::int32_t>(bits);
}

// Open's answer worked out from the file's bytes alone.
std::int16_t ExpectedState(const std::string& file, std::int32_t listingLength) {
  if (file.size() < 8) return Stale;
  const std::int32_t recorded = WordAt(file, 0);
  const std::int32_t count = WordAt(file, 4);
  if (recorded != listingLength || count < 0) return Stale;
  if (file.size() != 8 + 4 * static_cast<std::size_t>(count)) return Stale;
  // An index of no entries is sound only for a listing in which none begins: of these listings of
  // dots, the empty one.
  if (count == 0) return listingLength == 0 ? Done : Stale;
  std::int32_t previous = -1;
  for (std::size_t at = 8; at < file.size(); at += 4) {
    const std::int32_t offset = WordAt(file, at);
    if (offset <= previous || offset >= listingLength) return Stale;
    previous = offset;
  }
  return Done;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fylex_fuzz::FuzzInput input(data, size);
  const std::uint8_t flags = input.Byte();
  const std::string file = input.Rest();

  std::int32_t length = (flags >> 5) * 1237 + (flags >> 1) * 37;
  if ((flags & 1) && file.size() >= 4) {
    const std::int32_t recorded = WordAt(file, 0);
    if (recorded >= 0 && recorded <= kLongestListing) length = recorded;
  }
  // Dots, or lines of "N.Z" and lines without a "." in turn.
  std::string listingBytes(static_cast<std::size_t>(length), '.');
  if (flags & 16) {
    static const std::string kLines = "N.Z\nno entry\n";
    for (std::size_t i = 0; i < listingBytes.size(); ++i) listingBytes[i] = kLines[i % kLines.size()];
  }
  const fylex_fuzz::MemoryFile indexFile(file);
  const std::int16_t modelState = reference_model::OpenState(indexFile.Path(), listingBytes);
  const std::int16_t expected = (flags & 16) ? modelState : ExpectedState(file, length);
  Require(modelState == expected, "the model agrees on the state");

  Offsets recorded;
  for (std::size_t at = 8; expected == Done && at < file.size(); at += 4) recorded.push_back(WordAt(file, at));
  const Offsets held = (flags & 2) ? Offsets{-7, 3, 1 << 30} : Offsets{};

  ListingIndex index;
  for (const std::int32_t element : held) Require(index.Add(element) == 1, "the array takes the first elements");
  const std::size_t room = (flags & 4) ? static_cast<std::size_t>(index.GetCapacity()) : SIZE_MAX;
  const fylex_fuzz::HeapLimit limit((flags & 4) ? index.GetBlockBytes() : SIZE_MAX);
  const int opens = (flags & 8) ? 2 : 1;
  for (int round = 0; round < opens; ++round) {
    std::istringstream listing(listingBytes, std::ios::in | std::ios::binary);
    const std::int16_t state = index.Open(indexFile.Path(), &listing);
    Require(state == expected, "Open answers " + std::to_string(expected) + ", not " + std::to_string(state));
    Require(index.GetState() == state, "the state is kept");
    if (state == Done) {
      const bool loaded = index.Load();
      Offsets expectedElements = held;
      expectedElements.insert(expectedElements.end(), recorded.begin(), recorded.end());
      Require(loaded == (expectedElements.size() <= room), "Load answers whether it took every offset");
      if (expectedElements.size() > room) expectedElements.resize(room);
      Offsets elements;
      for (std::int32_t i = 0; i < index.GetCount(); ++i) elements.push_back(index[i]);
      Require(elements == expectedElements, "Load appends the recorded offsets");
      Require(index.GetListingLength() == length, "the recorded length is kept");
      // A second Load has nothing more to take.
      Require(index.Load(), "a second Load has nothing left to take");
      Require(index.GetCount() == static_cast<std::int32_t>(elements.size()), "a second Load adds nothing");
    }
    index.Close();
    Require(index.GetFileName() == nullptr, "Close releases the path");
    // Emptied for the next listing, the held elements put back as before the first Open.
    index.Flush(kKeepBlock);
    for (const std::int32_t element : held) Require(index.Add(element) == 1, "the emptied array takes them again");
  }
  return 0;
}
