#include "listing_index.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "fatal_assertion.h"
#include "slice_buffer.h"

namespace {

// Bytes in the index file before the offsets: listing length and entry count.
constexpr std::int64_t kHeaderBytes = 8;
// Offsets moved between the index file and memory in one read or write.
constexpr std::size_t kOffsetsPerChunk = 16384;
// Characters of a line within which its first "." makes it an entry start.
constexpr std::int32_t kNameWindow = 9;

std::int32_t DecodeLittleEndian(const unsigned char* bytes) {
  const std::uint32_t value = static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
                              (static_cast<std::uint32_t>(bytes[2]) << 16) |
                              (static_cast<std::uint32_t>(bytes[3]) << 24);
  return static_cast<std::int32_t>(value);
}

void EncodeLittleEndian(std::int32_t value, unsigned char* bytes) {
  const auto bits = static_cast<std::uint32_t>(value);
  bytes[0] = static_cast<unsigned char>(bits);
  bytes[1] = static_cast<unsigned char>(bits >> 8);
  bytes[2] = static_cast<unsigned char>(bits >> 16);
  bytes[3] = static_cast<unsigned char>(bits >> 24);
}

}  // namespace

bool IsEntryStart(const char* line, std::int32_t length) {
  const std::int32_t window = std::min(length, kNameWindow);
  for (std::int32_t i = 0; i < window; ++i) {
    const char c = line[i];
    if (c == '.') return true;
    if (c == '\0' || c == '\n') return false;
  }
  return false;
}

std::string ListingIndex::IndexPathFor(const std::string& listingPath) {
  const std::string::size_type dot = listingPath.find('.');
  if (dot == std::string::npos) return listingPath + ".zvx";
  return listingPath.substr(0, dot) + ".zvx";
}

std::int16_t ListingIndex::Open(const std::string& path, std::istream* stream) {
  Close();
  state = Done;
  fileName.reset(static_cast<char*>(GlobalAlloc(path.size() + 1)));
  if (!(fileName != nullptr)) FatalAssertion("fileName != NULL", "ZV", 89);
  std::memcpy(fileName.get(), path.c_str(), path.size() + 1);
  listing = stream;

  const std::int64_t currentLength = stream != nullptr ? ListingLengthOf(*stream) : -1;
  if (currentLength > kLargestListing) {
    state = TooLarge;
    return state;
  }
  if (!PathExists(path)) {
    state = Pending;
    return state;
  }

  bool sound = indexFile.OpenForReading(path);
  unsigned char header[kHeaderBytes];
  if (sound && indexFile.Read(header, 4) == 4) {
    listingLength = DecodeLittleEndian(header);
    sound = listingLength == currentLength;
  } else {
    sound = false;
  }
  std::int32_t entries = 0;
  if (sound) {
    sound = indexFile.Read(header + 4, 4) == 4;
    entries = sound ? DecodeLittleEndian(header + 4) : 0;
    sound = sound && entries > 0;
  }
  sound = sound && indexFile.Size() - kHeaderBytes == 4 * static_cast<std::int64_t>(entries);
  sound = sound && OffsetsAreSound(entries) && indexFile.SeekTo(kHeaderBytes);
  if (!sound) {
    state = Stale;
    indexFile.Close();
  }
  return state;
}

bool ListingIndex::OffsetsAreSound(std::int32_t entries) {
  std::array<unsigned char, 4 * kOffsetsPerChunk> bytes;
  std::int64_t previous = -1;
  std::int32_t remaining = entries;
  while (remaining > 0) {
    const std::size_t wanted = std::min<std::size_t>(kOffsetsPerChunk, static_cast<std::size_t>(remaining));
    if (indexFile.Read(bytes.data(), 4 * wanted) != 4 * wanted) return false;
    for (std::size_t i = 0; i < wanted; ++i) {
      const std::int32_t offset = DecodeLittleEndian(&bytes[4 * i]);
      if (offset <= previous || offset >= listingLength) return false;
      previous = offset;
    }
    remaining -= static_cast<std::int32_t>(wanted);
  }
  return true;
}

void ListingIndex::Load() {
  if (!indexFile.IsOpen() || indexFile.IsWritable()) return;
  const std::int64_t stored = (indexFile.Size() - kHeaderBytes) / 4;
  if (stored > 0 && stored < kLargestListing - count) {
    // One resize up front instead of one per thousand offsets; the capacity ends the same.
    (void)GrowTo(count + static_cast<std::int32_t>(stored));
  }
  std::array<unsigned char, 4 * kOffsetsPerChunk> bytes;
  for (;;) {
    const std::size_t got = indexFile.Read(bytes.data(), bytes.size());
    for (std::size_t i = 0; i + 4 <= got; i += 4) Add(DecodeLittleEndian(&bytes[i]));
    if (got < bytes.size()) break;
  }
}

void ListingIndex::BuildSlice(int largeSlices) {
  if (state == Done || state == TooLarge) return;
  if (!building) {
    building = true;
    const std::int64_t length = listing != nullptr ? ListingLengthOf(*listing) : 0;
    if (length > kLargestListing) {
      state = TooLarge;
      return;
    }
    listingLength = static_cast<std::int32_t>(std::max<std::int64_t>(length, 0));
    if (!indexFile.IsOpen() && fileName != nullptr) (void)indexFile.CreateForWriting(fileName.get());
  }
  if (listing == nullptr) {
    state = Done;
    return;
  }

  // The build reads on sequentially; a short read or a cut line at the end of the previous slice
  // leaves flags that must not end this one.
  listing->clear();
  const std::streamoff position = listing->tellg();
  if (position < 0 || position >= kLargestListing) {
    state = Done;
    return;
  }
  const auto base = static_cast<std::int32_t>(position);
  const std::int32_t wanted = largeSlices ? kLargeSliceBytes : kSmallSliceBytes;
  listing->read(sliceBuffer, wanted);
  std::int64_t got = listing->gcount();
  if (got == 0) {
    state = Done;
    return;
  }
  if (got == wanted) {
    // The rest of the line, as getline(buffer, 80) reads it: at most 79 characters, and the line
    // feed that ends them (even right after 79) is consumed and counted.
    listing->getline(sliceBuffer + wanted, kPieceLength + 1);
    got += listing->gcount();
  }
  // Offsets past the largest listing cannot be stored; a listing grown that far mid-build stops there.
  got = std::min<std::int64_t>(got, kLargestListing - base);
  ScanSlice(base, static_cast<std::int32_t>(got));
}

void ListingIndex::ScanSlice(std::int32_t base, std::int32_t got) {
  const char* const text = sliceBuffer;
  std::int32_t position = 0;
  while (position < got) {
    if (IsEntryStart(text + position, got - position)) Add(base + position);
    const std::int32_t pieceEnd = std::min(position + kPieceLength, got);
    const void* lineFeed = std::memchr(text + position, '\n', static_cast<std::size_t>(pieceEnd - position));
    position = lineFeed != nullptr ? static_cast<std::int32_t>(static_cast<const char*>(lineFeed) - text) + 1
                                   : pieceEnd;
  }
}

bool ListingIndex::Save() {
  if (!indexFile.IsWritable() || !indexFile.SeekTo(0)) return false;
  std::array<unsigned char, 4 * kOffsetsPerChunk> bytes;
  EncodeLittleEndian(listingLength, &bytes[0]);
  EncodeLittleEndian(count, &bytes[4]);
  std::size_t used = kHeaderBytes;
  for (std::int32_t i = 0; i < count; ++i) {
    if (used == bytes.size()) {
      if (!indexFile.Write(bytes.data(), used)) return false;
      used = 0;
    }
    EncodeLittleEndian((*this)[i], &bytes[used]);
    used += 4;
  }
  return indexFile.Write(bytes.data(), used);
}

void ListingIndex::Close() {
  fileName.reset();
  indexFile.Close();
  building = false;
}

void ListingIndex::StartOver() {
  indexFile.Close();
  Flush(0);
  building = false;
  state = Pending;
}
