/*
 * Works out step by step which entries a listing has, what its index file holds, whether a saved
 * index still fits and which hits a search gives. The build cuts the listing into pieces, and
 * IsEntryStartPiece decides which of them become offsets; the check of a saved index applies the
 * same test. The search takes those offsets and maps matches back to entries through Locate, which
 * needs them in ascending order. Build and search are both driven by repeated slice calls until
 * state is kDone. A build slice goes on from the stream's position, while a search slice seeks for
 * itself and keeps its place in nextEntry.
 */
#include "tests/engine/reference_model.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace reference_model {

// Gives the length of the colour code that begins at bytes, or 0 if there is none. "@X1F" gives 4;
// ESC followed by "[1;31m" gives 7. A sequence cut off before its final byte gives 0, so its bytes
// then count as ordinary characters.
std::size_t ColourCodeAt(const char* bytes, std::size_t length) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const auto hex = [](unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
  };
  if (length >= 4 && byte(0) == '@' && byte(1) == 'X' && hex(byte(2)) && hex(byte(3))) return 4;
  if (length < 3 || byte(0) != 0x1B || byte(1) != '[') return 0;
  std::size_t i = 2;
  while (i < length && byte(i) >= 0x30 && byte(i) <= 0x3F) ++i;
  while (i < length && byte(i) >= 0x20 && byte(i) <= 0x2F) ++i;
  if (i < length && byte(i) >= 0x40 && byte(i) <= 0x7E) return i + 1;
  return 0;
}

bool IsEntryStartPiece(const char* piece, std::size_t length) {
  std::size_t shown = 0;
  // Codes at the front take no room in the name: in "@X0FREADME.TXT" four bytes are skipped and
  // the dot counts as position 6, not 10. A code is no longer than the bytes left, so shown cannot
  // pass length.
  for (std::size_t code = 0; (code = ColourCodeAt(piece + shown, length - shown)) > 0;) shown += code;
  for (std::size_t i = shown; i < length; ++i) {
    if (piece[i] == '\0') return false;
    // The first dot decides, so a later one cannot rescue a piece whose first dot comes after more
    // than eight characters.
    if (piece[i] == '.') return i - shown <= 8;
  }
  return false;
}

// Binary search for the last offset not above key; -1 means that there are no offsets or that key
// lies before the first.
std::int32_t Locate(const std::vector<std::int32_t>& offsets, std::int64_t key) {
  if (offsets.empty()) return -1;
  std::int32_t lo = 0;
  std::int32_t hi = static_cast<std::int32_t>(offsets.size()) - 1;
  while (lo < hi) {
    const std::int32_t mid = (lo + hi) / 2;
    if (offsets[mid] == key) return mid;
    if (offsets[mid] < key) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  // The loop can end on the entry just above key. With offsets 10, 20, 30 and key 25 it ends at lo
  // = 2, and since 30 is above 25 the answer is 1.
  return offsets[lo] <= key ? lo : lo - 1;
}

namespace {

unsigned char Upper(char byte) {
  const auto value = static_cast<unsigned char>(byte);
  return (value >= 'a' && value <= 'z') ? static_cast<unsigned char>(value - 'a' + 'A') : value;
}

// Writes the lowest byte first whatever the machine's own byte order: 300 becomes 2C 01 00 00.
// WordAt reads it back.
void AppendWord(std::string& bytes, std::int32_t word) {
  const auto bits = static_cast<std::uint32_t>(word);
  bytes.push_back(static_cast<char>(bits & 0xFF));
  bytes.push_back(static_cast<char>((bits >> 8) & 0xFF));
  bytes.push_back(static_cast<char>((bits >> 16) & 0xFF));
  bytes.push_back(static_cast<char>((bits >> 24) & 0xFF));
}

std::int32_t WordAt(const char* bytes) {
  std::uint32_t bits = 0;
  for (int i = 3; i >= 0; --i) bits = (bits << 8) | static_cast<unsigned char>(bytes[i]);
  return static_cast<std::int32_t>(bits);
}

}  // namespace

// Finds the first match, with ASCII letters compared regardless of case, and gives its distance
// from bytes, or -1. An empty text matches nowhere.
std::int64_t FindText(const char* bytes, std::size_t length, const std::string& text) {
  if (text.empty() || text.size() > length) return -1;
  for (std::size_t at = 0; at + text.size() <= length; ++at) {
    bool same = true;
    for (std::size_t j = 0; j < text.size() && same; ++j) same = Upper(bytes[at + j]) == Upper(text[j]);
    if (same) return static_cast<std::int64_t>(at);
  }
  return -1;
}

std::int64_t StreamLength(std::istream& listing) {
  // A failed stream would answer tellg with -1, and the position could not be put back afterwards.
  listing.clear();
  const std::streampos here = listing.tellg();
  listing.seekg(0, std::ios::end);
  const std::streamoff end = listing.tellg();
  listing.seekg(here);
  listing.clear();
  return end;
}

void ReferenceIndex::BuildSlice(std::istream& listing, bool largeSlices) {
  if (state == kDone) return;
  if (!started) {
    started = true;
    listingLength = static_cast<std::int32_t>(StreamLength(listing));
  }
  // A short read or a 79-character read-on leaves the stream failed; the next slice goes on from
  // wherever the previous one stopped.
  listing.clear();
  // Turns places in the buffer into places in the listing, so it must be taken before the read
  // moves the stream.
  const auto base = static_cast<std::int32_t>(listing.tellg());
  const std::streamsize n = largeSlices ? kLargeSlice : kSmallSlice;
  listing.read(buffer.data(), n);
  std::streamsize got = listing.gcount();
  // The end is noticed by a slice that reads nothing, so a listing takes one call more than the
  // slices that hold its bytes.
  if (got == 0) {
    state = kDone;
    return;
  }
  if (got == n) {
    // At most 79 characters up to the next line feed; the line feed is consumed and counted.
    listing.getline(buffer.data() + n, kPiece + 1);
    // The count includes the consumed line feed, but getline stores a zero byte in its place. The
    // walk below meets that zero byte as a character, and IsEntryStartPiece stops at it without
    // finding an entry.
    got += listing.gcount();
  }
  // Lines end at a line feed (consumed, not part of the line) or after 79 characters, whichever
  // comes first; after 79 characters the following byte starts the next line, even a line feed.
  std::streamsize rel = 0;
  while (rel < got) {
    const std::streamsize lineStart = rel;
    std::streamsize length = 0;
    while (rel < got && length < kPiece && buffer[static_cast<std::size_t>(rel)] != '\n') {
      ++rel;
      ++length;
    }
    if (IsEntryStartPiece(buffer.data() + lineStart, static_cast<std::size_t>(length))) {
      offsets.push_back(base + static_cast<std::int32_t>(lineStart));
    }
    // After a full 79 characters nothing is skipped. If a line feed follows, the next round starts
    // on it, finds an empty piece, which is no entry, and steps over it here.
    if (length < kPiece && rel < got) ++rel;  // the line feed that ended this line
  }
}

// Two words, the listing's length and the number of entries, then one word per offset: three
// entries make 8 + 4 * 3 = 20 bytes. OpenState checks this layout.
std::string ReferenceIndex::FileBytes() const {
  std::string bytes;
  AppendWord(bytes, listingLength);
  AppendWord(bytes, static_cast<std::int32_t>(offsets.size()));
  for (const std::int32_t offset : offsets) AppendWord(bytes, offset);
  return bytes;
}

SlicedBuild BuildSliceBySlice(const std::string& listing, bool largeSlices, std::size_t sliceLimit) {
  SlicedBuild build;
  std::istringstream stream(listing, std::ios::in | std::ios::binary);
  ReferenceIndex model;
  // Reaching sliceLimit before kDone leaves a partial build, whose offsets and file bytes cover
  // just the slices made so far.
  for (std::size_t slice = 0; model.state != kDone && slice < sliceLimit; ++slice) {
    model.BuildSlice(stream, largeSlices);
    // The read at the end of the listing leaves the stream failed, and tellg would then give -1 as
    // the key.
    stream.clear();
    build.countAt[static_cast<std::int64_t>(stream.tellg())] = model.offsets.size();
  }
  build.offsets = model.offsets;
  build.fileBytes = model.FileBytes();
  return build;
}

std::int16_t OpenState(const std::string& indexPath, const std::string& listing) {
  const auto listingLength = static_cast<std::int64_t>(listing.size());
  std::error_code ignored;
  if (!std::filesystem::exists(indexPath, ignored)) return kPending;
  std::ifstream file(indexPath, std::ios::binary);
  if (!file) return kStale;
  char word[4];
  file.read(word, 4);
  if (file.gcount() != 4) return kStale;
  const std::int32_t recordedLength = WordAt(word);
  if (recordedLength != listingLength) return kStale;
  file.read(word, 4);
  if (file.gcount() != 4) return kStale;
  const std::int32_t entries = WordAt(word);
  if (entries < 0) return kStale;
  // No entries: sound only when a build of the whole listing in large slices finds none.
  if (entries == 0 && !BuildSliceBySlice(listing, true, listing.size() + 1).offsets.empty()) return kStale;
  file.clear();
  file.seekg(0, std::ios::end);
  const std::int64_t fileLength = file.tellg();
  // Checked before the offsets are read, so a wrong count is turned down without a long loop. The
  // product is taken in 64 bits because four times a large count does not fit in 32.
  if (fileLength - 8 != 4 * static_cast<std::int64_t>(entries)) return kStale;
  file.seekg(8);
  std::vector<std::int32_t> offsets;
  std::int64_t previous = -1;
  for (std::int32_t i = 0; i < entries; ++i) {
    file.read(word, 4);
    if (file.gcount() != 4) return kStale;
    const std::int32_t offset = WordAt(word);
    // Locate depends on strictly ascending offsets. Starting previous at -1 lets the first offset
    // be 0.
    if (offset < 0 || offset >= recordedLength || offset <= previous) return kStale;
    offsets.push_back(offset);
    previous = offset;
  }
  // The offsets looked at in the listing: all of them up to 258, otherwise the first, the last and
  // 256 between, the k-th of the 258 at k * (N - 1) / 257.
  std::vector<std::int32_t> sampled;
  if (entries <= kSampledOffsets) {
    sampled = offsets;
  } else {
    for (std::int64_t k = 0; k < kSampledOffsets; ++k) {
      // With 1000 entries, k = 1 picks 999 / 257 = 3 and k = 257 picks 999, the last one.
      sampled.push_back(offsets[static_cast<std::size_t>(k * (entries - 1) / (kSampledOffsets - 1))]);
    }
  }
  for (const std::int32_t offset : sampled) {
    // The piece that begins there: up to the next line feed, at most 79 characters.
    std::string piece;
    for (std::size_t at = static_cast<std::size_t>(offset); at < listing.size() && listing[at] != '\n' &&
                                                            piece.size() < static_cast<std::size_t>(kPiece);
         ++at) {
      piece.push_back(listing[at]);
    }
    // A line start is not asked for, because a build also records pieces that begin inside a long
    // line.
    if (!IsEntryStartPiece(piece.data(), piece.size())) return kStale;
  }
  return kDone;
}

std::ostream& operator<<(std::ostream& out, const Hit& hit) {
  return out << "{entry " << hit.entry << ", entryStart " << hit.entryStart << ", entryEnd " << hit.entryEnd
             << ", matchOffset " << hit.matchOffset << ", matchLength " << hit.matchLength << "}";
}

ReferenceSearch::ReferenceSearch(std::istream& stream) : listing(stream) {
  listingLength = static_cast<std::int32_t>(StreamLength(listing));
}

std::int64_t ReferenceSearch::ReadAt(std::int64_t start, std::int64_t length, std::vector<char>& into) {
  into.assign(static_cast<std::size_t>(length), '\0');
  // An earlier read that met the end leaves the stream failed, and seekg would then not move it.
  listing.clear();
  listing.seekg(start);
  listing.read(into.data(), length);
  const std::int64_t got = listing.gcount();
  into.resize(static_cast<std::size_t>(got));
  return got;
}

// The match must not lie before the first offset, or Locate gives -1 and the lookups go out of
// range; both callers scan from an entry's start. The returned end tells SearchSlice where to go
// on.
std::int32_t ReferenceSearch::Record(const std::vector<std::int32_t>& offsets, std::int64_t matchOffset,
                                     const std::string& text) {
  const auto count = static_cast<std::int32_t>(offsets.size());
  Hit hit;
  hit.matchOffset = static_cast<std::int32_t>(matchOffset);
  hit.entry = Locate(offsets, matchOffset);
  hit.entryStart = offsets[hit.entry];
  hit.entryEnd = hit.entry < count - 1 ? offsets[hit.entry + 1] - 1 : listingLength;
  hit.matchLength = static_cast<std::int16_t>(text.size());
  hits.push_back(hit);
  return hit.entryEnd;
}

bool ReferenceSearch::SearchEntryAlone(const std::vector<std::int32_t>& offsets, const std::string& text) {
  const auto count = static_cast<std::int32_t>(offsets.size());
  const std::int64_t start = offsets[nextEntry];
  // The entry's bytes up to and including its last one; the last entry runs to the end of the listing.
  const std::int64_t end = nextEntry < count - 1 ? offsets[nextEntry + 1] : listingLength;
  // Neighbouring chunks share one byte less than the text, so a match across a boundary lies whole
  // in one of them. A text of 5 gives an overlap of 4. The text must not be longer than
  // kLongestSearchRead, or the step would not move forward.
  const std::int64_t step = kLongestSearchRead - (static_cast<std::int64_t>(text.size()) - 1);
  std::vector<char> chunk;
  bool readSomething = true;
  for (std::int64_t chunkStart = start; chunkStart < end; chunkStart += step) {
    const std::int64_t wanted = std::min<std::int64_t>(kLongestSearchRead, end - chunkStart);
    const std::int64_t got = ReadAt(chunkStart, wanted, chunk);
    if (got == 0) {
      readSomething = false;
      break;
    }
    const std::int64_t at = FindText(chunk.data(), chunk.size(), text);
    if (at >= 0) {
      Record(offsets, chunkStart + at, text);
      break;
    }
    // This chunk reached the entry's end; the overlap could otherwise cause one more read of a
    // tail already scanned.
    if (chunkStart + wanted >= end) break;
  }
  nextEntry += 1;
  return readSomething;
}

void ReferenceSearch::SearchSlice(const std::vector<std::int32_t>& offsets, const std::string& text,
                                  bool largeSlices) {
  if (state == kDone) return;
  const auto count = static_cast<std::int32_t>(offsets.size());
  // Also ends a search over no offsets before offsets[nextEntry] is looked up.
  if (nextEntry >= count) {
    state = kDone;
    return;
  }
  const std::int64_t start = offsets[nextEntry];
  std::int32_t e = 0;
  if (largeSlices) {
    e = Locate(offsets, start + kLargeSearchReach);
  } else {
    // Here e is the first entry left out. With 5 entries and nextEntry 1 it is 3, so entries 1 and
    // 2 are searched; from 3 it is 4, leaving the last entry for a slice of its own.
    e = count > nextEntry + 2 ? nextEntry + 2 : count - 1;
  }
  std::int64_t length = 0;
  if (e == nextEntry) {
    length = listingLength - start;
    // For the last entry this puts e one past the end, which finishes the search below.
    e = nextEntry + 1;
  } else {
    length = offsets[e] - 1 - start;
  }

  if (length > kLongestSearchRead) {
    // Takes one entry and drops the range chosen above; the next slice chooses again from the
    // entry after it.
    const bool readSomething = SearchEntryAlone(offsets, text);
    if (!readSomething || nextEntry >= count) state = kDone;
    return;
  }

  std::vector<char> slice;
  const std::int64_t got = ReadAt(start, length, slice);
  std::int64_t scan = 0;
  while (scan < got) {
    const std::int64_t at = FindText(slice.data() + scan, static_cast<std::size_t>(got - scan), text);
    if (at < 0) break;
    const std::int32_t entryEnd = Record(offsets, start + scan + at, text);
    // Jumps to the start of the next entry, so an entry gives one hit however many matches it
    // holds. After a hit in the last entry, scan passes got and the loop ends.
    scan = entryEnd + 1 - start;
  }
  nextEntry = e;
  // An empty range also reads nothing, so a read of 0 bytes ends the search only when some were
  // asked for.
  if ((length > 0 && got == 0) || nextEntry >= count) state = kDone;
}

}  // namespace reference_model
