// Runs the engine and the plain model of reference_model.h over the same listings (the real ones and
// generated ones) and compares the index file byte for byte, the entry count after every build slice,
// the progress after every search slice, every hit field by field, and what Open makes of damaged
// index files.
#include "tests/engine/reference_model.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/listing_array.h"
#include "engine/listing_index.h"
#include "engine/listing_stream.h"
#include "engine/listing_search.h"
#include "engine/search_hit.h"

namespace {

constexpr std::size_t kPieceBytes = 79;

using reference_model::Hit;
using reference_model::ReferenceIndex;
using reference_model::ReferenceSearch;

// A fresh directory under /tmp whose path holds no "." (the index path is cut at the first "."),
// removed with its contents on destruction.
class ScratchDir {
 public:
  ScratchDir() {
    char pattern[] = "/tmp/fylex-model-XXXXXX";
    if (::mkdtemp(pattern) != nullptr) path = pattern;
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  ~ScratchDir() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }

  std::string path;
};

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

void WriteWholeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Shows a text or a stretch of a listing with its control and high bytes escaped.
std::string Printable(const std::string& bytes, std::size_t limit = 100) {
  std::string shown;
  for (std::size_t i = 0; i < bytes.size() && i < limit; ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte >= 32 && byte < 127 && byte != '\\') {
      shown.push_back(static_cast<char>(byte));
    } else {
      static const char kHex[] = "0123456789ABCDEF";
      shown += "\\x";
      shown.push_back(kHex[byte >> 4]);
      shown.push_back(kHex[byte & 15]);
    }
  }
  if (bytes.size() > limit) shown += "...";
  return shown;
}

Hit FromEngine(const SearchHit& hit) {
  Hit converted;
  converted.entry = hit.entry;
  converted.entryStart = hit.entryStart;
  converted.entryEnd = hit.entryEnd;
  converted.matchOffset = hit.matchOffset;
  converted.matchLength = hit.matchLength;
  return converted;
}

// ---------------------------------------------------------------------------------------------------
// One build or search run to its end, recorded the same way for the engine and for the model.

struct BuildRun {
  std::vector<std::int32_t> countAfterSlice;  // entries found after each slice, the one that set Done included
  std::int16_t finalState = reference_model::kPending;
  std::string fileBytes;  // the index file as written by Save
  bool saved = false;
};

// Slices no correct build of `length` bytes needs: every slice but the last reads at least 80 bytes.
std::size_t SliceLimit(std::size_t length) { return length / 80 + 4; }

BuildRun EngineBuild(std::istream& listing, bool largeSlices, const std::string& indexPath, std::size_t length,
                     ListingIndex& index) {
  BuildRun run;
  std::error_code ignored;
  std::filesystem::remove(indexPath, ignored);
  index.Open(indexPath, &listing);
  for (std::size_t slice = 0; index.GetState() != Done && slice < SliceLimit(length); ++slice) {
    index.BuildSlice(largeSlices ? kLargeSlices : kSmallSlices);
    run.countAfterSlice.push_back(index.GetCount());
  }
  run.finalState = index.GetState();
  run.saved = index.Save();
  index.Close();
  run.fileBytes = ReadWholeFile(indexPath);
  return run;
}

BuildRun ModelBuild(std::istream& listing, bool largeSlices, std::size_t length, ReferenceIndex& model) {
  BuildRun run;
  for (std::size_t slice = 0; model.state != reference_model::kDone && slice < SliceLimit(length); ++slice) {
    model.BuildSlice(listing, largeSlices);
    run.countAfterSlice.push_back(static_cast<std::int32_t>(model.offsets.size()));
  }
  run.finalState = model.state;
  run.fileBytes = model.FileBytes();
  run.saved = true;
  return run;
}

// The little-endian 32-bit encoding of each word, one after the other.
std::string Words(const std::vector<std::int32_t>& words) {
  std::string bytes;
  for (const std::int32_t word : words) {
    const auto bits = static_cast<std::uint32_t>(word);
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<char>((bits >> shift) & 0xFF));
  }
  return bytes;
}

std::int32_t WordAt(const std::string& bytes, std::size_t at) {
  std::uint32_t bits = 0;
  for (std::size_t i = 4; i-- > 0;) bits = (bits << 8) | static_cast<unsigned char>(bytes[at + i]);
  return static_cast<std::int32_t>(bits);
}

// Empty when the engine's build agrees with the model's; otherwise the first disagreement.
std::string CompareBuilds(const BuildRun& engine, const BuildRun& model) {
  std::ostringstream difference;
  if (engine.finalState != model.finalState) {
    difference << "final state: engine " << engine.finalState << ", model " << model.finalState;
    return difference.str();
  }
  if (!engine.saved) return "the engine's Save failed";
  const std::size_t slices = std::min(engine.countAfterSlice.size(), model.countAfterSlice.size());
  for (std::size_t i = 0; i < slices; ++i) {
    if (engine.countAfterSlice[i] != model.countAfterSlice[i]) {
      difference << "entry count after slice " << i << ": engine " << engine.countAfterSlice[i] << ", model "
                 << model.countAfterSlice[i];
      return difference.str();
    }
  }
  if (engine.countAfterSlice.size() != model.countAfterSlice.size()) {
    difference << "number of slices: engine " << engine.countAfterSlice.size() << ", model "
               << model.countAfterSlice.size();
    return difference.str();
  }
  const std::string& a = engine.fileBytes;
  const std::string& b = model.fileBytes;
  if (a == b) return "";
  std::size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  difference << "index file differs at byte " << at << " (engine " << a.size() << " bytes, model " << b.size()
             << " bytes)";
  const std::size_t word = at / 4 * 4;
  if (word + 4 <= a.size() && word + 4 <= b.size()) {
    const char* what = word == 0 ? "listing length" : word == 4 ? "count" : "offset";
    difference << "; " << what;
    if (word >= 8) difference << " #" << (word - 8) / 4;
    difference << ": engine " << WordAt(a, word) << ", model " << WordAt(b, word);
  }
  return difference.str();
}

struct SliceProgress {
  std::int32_t nextEntry = 0;
  std::int32_t hitCount = 0;
  std::int16_t state = 0;

  bool operator==(const SliceProgress&) const = default;
};

struct SearchRun {
  std::vector<SliceProgress> progress;  // after each slice
  std::vector<Hit> hits;
};

SearchRun EngineSearch(std::istream& listing, const ListingIndex& index, const std::string& text,
                       bool largeSlices) {
  SearchRun run;
  ListingSearch search(&listing);
  const auto limit = static_cast<std::size_t>(index.GetCount()) + 4;
  for (std::size_t slice = 0; search.GetState() != Done && slice < limit; ++slice) {
    search.SearchSlice(index, text.c_str(), largeSlices ? kLargeSlices : kSmallSlices);
    run.progress.push_back({search.GetNextEntry(), search.GetCount(), search.GetState()});
  }
  for (std::int32_t i = 0; i < search.GetCount(); ++i) run.hits.push_back(FromEngine(search[i]));
  return run;
}

SearchRun ModelSearch(std::istream& listing, const std::vector<std::int32_t>& offsets, const std::string& text,
                      bool largeSlices) {
  SearchRun run;
  ReferenceSearch search(listing);
  for (std::size_t slice = 0; search.state != reference_model::kDone && slice < offsets.size() + 4; ++slice) {
    search.SearchSlice(offsets, text, largeSlices);
    run.progress.push_back(
        {search.nextEntry, static_cast<std::int32_t>(search.hits.size()), search.state});
  }
  run.hits = search.hits;
  return run;
}

std::string CompareSearches(const SearchRun& engine, const SearchRun& model) {
  std::ostringstream difference;
  const std::size_t hits = std::min(engine.hits.size(), model.hits.size());
  for (std::size_t i = 0; i < hits; ++i) {
    if (!(engine.hits[i] == model.hits[i])) {
      difference << "hit " << i << ": engine " << engine.hits[i] << ", model " << model.hits[i];
      return difference.str();
    }
  }
  if (engine.hits.size() != model.hits.size()) {
    difference << "hit count: engine " << engine.hits.size() << ", model " << model.hits.size();
    if (hits < model.hits.size()) difference << "; first missing " << model.hits[hits];
    if (hits < engine.hits.size()) difference << "; first extra " << engine.hits[hits];
    return difference.str();
  }
  const std::size_t slices = std::min(engine.progress.size(), model.progress.size());
  for (std::size_t i = 0; i < slices; ++i) {
    if (!(engine.progress[i] == model.progress[i])) {
      difference << "after search slice " << i << ": engine nextEntry " << engine.progress[i].nextEntry << " hits "
                 << engine.progress[i].hitCount << " state " << engine.progress[i].state << ", model nextEntry "
                 << model.progress[i].nextEntry << " hits " << model.progress[i].hitCount << " state "
                 << model.progress[i].state;
      return difference.str();
    }
  }
  if (engine.progress.size() != model.progress.size()) {
    difference << "search slices: engine " << engine.progress.size() << ", model " << model.progress.size();
    return difference.str();
  }
  return "";
}

std::vector<std::int32_t> ElementsOf(const ListingIndex& index) {
  std::vector<std::int32_t> elements;
  for (std::int32_t i = 0; i < index.GetCount(); ++i) elements.push_back(index[i]);
  return elements;
}

// Builds the index of `listing` with the engine and the model and searches it for every text, with
// one slice size; answers the first disagreement, or empty.
std::string CrossCheck(const std::string& listing, bool largeSlices, const std::vector<std::string>& texts,
                       const std::string& indexPath) {
  std::istringstream engineStream(listing, std::ios::in | std::ios::binary);
  std::istringstream modelStream(listing, std::ios::in | std::ios::binary);
  ListingIndex index;
  ReferenceIndex model;
  const std::string built = CompareBuilds(EngineBuild(engineStream, largeSlices, indexPath, listing.size(), index),
                                          ModelBuild(modelStream, largeSlices, listing.size(), model));
  if (!built.empty()) return "build: " + built;
  // The saved index opens as Done again, whichever slice size built it, one of no entries included:
  // the offsets Open samples in the listing begin entry starts.
  {
    std::istringstream reopenStream(listing, std::ios::in | std::ios::binary);
    ListingIndex reopened;
    const std::int16_t state = reopened.Open(indexPath, &reopenStream);
    reopened.Close();
    const std::int16_t expected = Done;
    const std::int16_t modelState = reference_model::OpenState(indexPath, listing);
    if (state != expected || modelState != expected) {
      return "reopened: engine " + std::to_string(state) + ", model " + std::to_string(modelState) + ", expected " +
             std::to_string(expected);
    }
  }
  for (const std::string& text : texts) {
    std::istringstream engineSearchStream(listing, std::ios::in | std::ios::binary);
    std::istringstream modelSearchStream(listing, std::ios::in | std::ios::binary);
    const std::string searched = CompareSearches(EngineSearch(engineSearchStream, index, text, largeSlices),
                                                 ModelSearch(modelSearchStream, model.offsets, text, largeSlices));
    if (!searched.empty()) return "search for \"" + Printable(text) + "\": " + searched;
  }
  return "";
}

std::string SliceName(const ::testing::TestParamInfo<bool>& info) { return info.param ? "Large" : "Small"; }

// ---------------------------------------------------------------------------------------------------
// The real listings.

std::vector<std::string> RealListings() {
  std::vector<std::string> paths;
  std::error_code error;
  for (const auto& item : std::filesystem::directory_iterator(FYLEX_LISTINGS_DIR, error)) {
    if (item.is_regular_file() && item.path().extension() != ".md") paths.push_back(item.path().string());
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

// The first run of at least `length` bytes with no line end or zero byte, cut to `length`; empty
// when there is none.
std::string FirstRunOf(const std::string& listing, std::size_t length) {
  std::size_t runStart = 0;
  for (std::size_t i = 0; i < listing.size(); ++i) {
    const char byte = listing[i];
    if (byte == '\n' || byte == '\r' || byte == '\0') {
      runStart = i + 1;
    } else if (i + 1 - runStart == length) {
      return listing.substr(runStart, length);
    }
  }
  return "";
}

// Texts with hits in most listings, in few, in none, with digits, with high bytes, one letter long and
// 78 characters long (taken from the listing when it has such a line).
std::vector<std::string> TextsFor(const std::string& listing) {
  std::vector<std::string> texts = {"the", "modem", "ZQXJ none of these", "2.0", "\xCD\xCD", "e"};
  const std::string longText = FirstRunOf(listing, 78);
  texts.push_back(longText.empty() ? std::string(78, 'Q') : longText);
  const auto high = std::find_if(listing.begin(), listing.end(),
                                 [](char byte) { return static_cast<unsigned char>(byte) >= 128; });
  if (high != listing.end()) texts.push_back(std::string(1, *high) + "x");
  return texts;
}

class RealListingCrossCheck : public ::testing::TestWithParam<bool> {};

TEST_P(RealListingCrossCheck, IndexFileAndSearchHitsMatchTheModel) {
  const std::vector<std::string> listings = RealListings();
  if (listings.empty()) GTEST_SKIP() << "no real listings in " << FYLEX_LISTINGS_DIR;
  ScratchDir scratch;
  ASSERT_FALSE(scratch.path.empty());
  const bool largeSlices = GetParam();
  for (const std::string& path : listings) {
    SCOPED_TRACE(path);
    const std::string listing = ReadWholeFile(path);
    ASSERT_FALSE(listing.empty());
    const std::string indexPath = ListingIndex::IndexPathFor(scratch.path + "/listing.txt");

    // The build over a file stream, as the viewer opens a listing.
    std::ifstream engineStream(path, std::ios::binary);
    std::ifstream modelStream(path, std::ios::binary);
    ListingIndex index;
    ReferenceIndex model;
    const BuildRun engineRun = EngineBuild(engineStream, largeSlices, indexPath, listing.size(), index);
    const BuildRun modelRun = ModelBuild(modelStream, largeSlices, listing.size(), model);
    EXPECT_EQ(CompareBuilds(engineRun, modelRun), "");
    EXPECT_GT(model.offsets.size(), 0U);

    for (const std::string& text : TextsFor(listing)) {
      std::ifstream engineSearchStream(path, std::ios::binary);
      std::ifstream modelSearchStream(path, std::ios::binary);
      const SearchRun engineSearch = EngineSearch(engineSearchStream, index, text, largeSlices);
      const SearchRun modelSearch = ModelSearch(modelSearchStream, model.offsets, text, largeSlices);
      EXPECT_EQ(CompareSearches(engineSearch, modelSearch), "") << "text \"" << Printable(text) << "\"";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(SliceSizes, RealListingCrossCheck, ::testing::Values(true, false), SliceName);

// ---------------------------------------------------------------------------------------------------
// Generated listings.

struct GeneratedListing {
  std::string listing;
  std::vector<std::string> texts;
};

// Deterministic for a seed, so a failing case can be made again with FYLEX_MODEL_SEED.
class ListingGenerator {
 public:
  explicit ListingGenerator(std::uint32_t seed) : random(seed) {}

  GeneratedListing Make() {
    GeneratedListing made;
    const std::uint32_t shape = Below(100);
    if (shape < 45) {
      made.listing = Lines(SizeTarget());
    } else if (shape < 70) {
      made.listing = LongEntry(made.texts);
    } else if (shape < 85) {
      made.listing = LongRuns();
    } else {
      made.listing = AlignedLine();
    }
    AddTexts(made);
    return made;
  }

  // A listing of coloured lines: names and descriptions with ANSI and "@X" codes, sequences that are
  // no colour, that are cut short or that are no codes at all, runs of codes that reach past a
  // 79-character piece, and listings that end around a slice border.
  GeneratedListing MakeColoured() {
    static const std::size_t kBorders[] = {80, 160, 240, 32687, 32687 + 79, 32687 + 80, 65535};
    GeneratedListing made;
    const std::size_t target = Chance(70) ? Below(3000) : OneOf(kBorders) + Below(40) - 20;
    while (made.listing.size() < target) made.listing += ColouredLine() + LineEnd();
    if (Chance(50)) made.listing.resize(target);
    AddTexts(made);
    made.texts.push_back("\x1b[");
    made.texts.push_back("@X0");
    return made;
  }

 private:
  // A colour code, a sequence that is no colour, or something that only looks like the start of one.
  std::string Code() {
    static const char* const kCodes[] = {
        "\x1b[1;33m", "\x1b[0m",  "\x1b[m",  "\x1b[40;37;1m", "\x1b[38;5;12m", "\x1b[2J", "\x1b[K",
        "\x1b[10C",   "\x1b[?25h", "\x1b[ q", "\x1b[@",        "@X0E",          "@X1f",    "@XF0",
        "@x0E",       "@X",        "@XG0",    "@X0",           "@",             "\x1b",    "\x1b(B",
        "\x1b[1;3",   "\x1b[1;\x1b[0m", "@@X07", "\x1b\x1b[32m",
    };
    if (Chance(80)) return OneOf(kCodes);
    // ESC "[" and bytes of every kind: parameters, intermediates, and then any byte at all.
    std::string code = "\x1b[";
    for (std::uint32_t length = Chance(90) ? Below(8) : Below(90); length > 0; --length) {
      code.push_back(static_cast<char>(Chance(85) ? 0x30 + Below(16) : 0x20 + Below(16)));
    }
    code.push_back(static_cast<char>(Chance(80) ? 0x40 + Below(63) : Below(256)));
    return code;
  }

  // A line that often begins with colour codes before its name, with codes in its name and
  // description too.
  std::string ColouredLine() {
    std::string line;
    if (Chance(10)) line.append(Below(3), ' ');
    for (std::uint32_t codes = Below(5); codes > 0; --codes) line += Code();
    // A run of codes long enough to reach into the next piece, or to end right at its border.
    if (Chance(10)) {
      const std::size_t end = 70 + Below(20);
      while (line.size() < end) line += Chance(50) ? "\x1b[0;1;33;44m" : "@X1E";
    }
    std::string name;
    for (std::uint32_t letters = Below(11); letters > 0; --letters) name.push_back(static_cast<char>('A' + Below(26)));
    if (Chance(70)) name += "." + std::string(Below(4), 'Z');
    if (Chance(20) && !name.empty()) name.insert(Below(static_cast<std::uint32_t>(name.size())), Code());
    line += name;
    for (std::uint32_t parts = Below(4); parts > 0; --parts) {
      line += Chance(50) ? Code() : Filler(Below(50));
      if (Chance(10)) line += '.';
    }
    return line;
  }

  std::uint32_t Below(std::uint32_t bound) { return bound == 0 ? 0 : static_cast<std::uint32_t>(random() % bound); }
  bool Chance(std::uint32_t percent) { return Below(100) < percent; }
  template <typename T, std::size_t N>
  T OneOf(const T (&choices)[N]) {
    return choices[Below(static_cast<std::uint32_t>(N))];
  }

  char TextByte() {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789     -_/";
    const std::uint32_t kind = Below(100);
    if (kind < 2) return '\0';
    if (kind < 5) return static_cast<char>(128 + Below(128));
    if (kind < 7) return '\r';
    if (kind < 10) return '.';
    return kAlphabet[Below(sizeof kAlphabet - 1)];
  }

  std::size_t LineLength() {
    static const std::size_t kEdges[] = {0, 1, 8, 9, 10, 78, 79, 80, 81, 157, 158, 159, 160};
    const std::uint32_t kind = Below(100);
    if (kind < 45) return Below(20);
    if (kind < 75) return Below(90);
    if (kind < 92) return Below(301);
    return OneOf(kEdges);
  }

  // A line's bytes without its line end, often with a "." early on.
  std::string Line(std::size_t length) {
    std::string line;
    for (std::size_t i = 0; i < length; ++i) line.push_back(TextByte());
    if (length > 0) {
      const std::uint32_t kind = Below(100);
      if (kind < 50) {
        const std::size_t at = Below(11);
        if (at < length) line[at] = '.';
      } else if (kind < 65) {
        line[Below(static_cast<std::uint32_t>(length))] = '.';
      }
    }
    return line;
  }

  // LF, CRLF, or a lone CR, which is no line end at all.
  std::string LineEnd() {
    const std::uint32_t kind = Below(100);
    if (kind < 45) return "\n";
    if (kind < 90) return "\r\n";
    return "\r";
  }

  std::size_t SizeTarget() {
    static const std::size_t kBorders[] = {79,    80,    81,    159,   160,   161,   239,         240,
                                           32687, 32766, 32767, 32768, 32687 + 79, 32687 + 80, 2 * 32767,
                                           2 * 32687 + 2 * 79, 65535};
    if (Chance(75)) return Below(1200);
    const std::size_t border = OneOf(kBorders);
    return border + Below(5) - 2;
  }

  std::string Lines(std::size_t target) {
    std::string listing;
    while (listing.size() < target) listing += Line(LineLength()) + LineEnd();
    if (Chance(80)) listing.resize(target);
    return listing;
  }

  // Description lines: no "." anywhere, so they never start an entry, whatever their pieces.
  std::string Filler(std::size_t length) {
    static const char kFiller[] = "abcdefghijklmnopqrstuvwxyz      ";
    std::string filler;
    for (std::size_t i = 0; i < length; ++i) {
      if (Chance(1)) {
        filler.push_back(Chance(50) ? '\0' : static_cast<char>(0xB0 + Below(3)));
      } else {
        filler.push_back(kFiller[Below(sizeof kFiller - 1)]);
      }
    }
    return filler;
  }

  std::string ShortEntry(int number) {
    std::string entry = "FILE" + std::to_string(number) + ".ZIP  " + Filler(Below(40)) + "\r\n";
    for (std::uint32_t lines = Below(4); lines > 0; --lines) entry += "   " + Filler(Below(70)) + "\r\n";
    return entry;
  }

  // An entry longer than one search read, then maybe more entries. A marker is planted around the
  // borders of the chunks the long entry is read in, or as the entry's very last bytes, right before
  // a successor that begins in the middle of a physical line (its second 79-character piece).
  std::string LongEntry(std::vector<std::string>& texts) {
    static const std::size_t kEntryLengths[] = {32765, 32766, 32767, 32768, 32769, 32780, 33000, 40000, 65600};
    static const std::size_t kMarkerLengths[] = {1, 2, 5, 40, 77, 78};
    static const char kMarkerBytes[] = "#@!%&*+=<>0123456789";
    std::string marker;
    for (std::size_t length = OneOf(kMarkerLengths); marker.size() < length;) {
      marker.push_back(kMarkerBytes[Below(sizeof kMarkerBytes - 1)]);
    }
    texts.push_back(marker);

    std::string listing;
    for (std::uint32_t entries = Below(4); entries > 0; --entries) listing += ShortEntry(static_cast<int>(entries));
    const std::size_t start = listing.size();
    const std::size_t entryLength = OneOf(kEntryLengths);
    listing += "HUGE.DAT  one long entry\n";
    while (listing.size() < start + entryLength) {
      const std::size_t room = start + entryLength - listing.size();
      const std::size_t length = std::min<std::size_t>(Below(120), room - 1);
      listing += Filler(length) + "\n";
    }
    const bool last = Chance(40);
    const bool markerAtTheEnd = !last && Chance(35);
    if (markerAtTheEnd) listing += std::string(kPieceBytes - marker.size(), 'b') + marker;
    if (!last) {
      for (std::uint32_t entries = 1 + Below(3); entries > 0; --entries) listing += ShortEntry(100 + static_cast<int>(entries));
    } else if (Chance(50)) {
      listing.pop_back();  // no line feed at the end
    }
    if (markerAtTheEnd) return listing;

    const std::size_t step = 32766 - (marker.size() - 1);
    const std::size_t border = Chance(70) ? 32766 : step + 32766;
    const std::size_t before = Below(static_cast<std::uint32_t>(marker.size() + 2));
    std::size_t at = start + border - before;
    if (Chance(15) || at + marker.size() > start + entryLength) at = start + 30 + Below(static_cast<std::uint32_t>(entryLength - 30 - marker.size()));
    listing.replace(at, marker.size(), marker);
    if (Chance(30)) {
      const std::size_t again = at + marker.size() + Below(100);
      if (again + marker.size() <= start + entryLength) listing.replace(again, marker.size(), marker);
    }
    return listing;
  }

  // Stretches without any line feed, cut into pieces by the 79-character rule, between short lines.
  std::string LongRuns() {
    static const std::size_t kRunLengths[] = {79, 80, 158, 159, 32687, 32766, 40000};
    std::string listing;
    for (std::uint32_t parts = 1 + Below(6); parts > 0; --parts) {
      if (Chance(50)) {
        listing += Line(LineLength()) + LineEnd();
        continue;
      }
      const std::size_t length = Chance(70) ? Below(5000) : OneOf(kRunLengths) + Below(3);
      for (std::size_t i = 0; i < length; ++i) {
        const std::uint32_t kind = Below(100);
        listing.push_back(kind < 4 ? '.' : kind < 6 ? '\r' : kind < 7 ? '\0' : static_cast<char>('a' + Below(26)));
      }
      if (Chance(80)) listing += LineEnd();
    }
    return listing;
  }

  // A line of a telling length that begins just before a slice border.
  std::string AlignedLine() {
    static const std::size_t kBorders[] = {80, 160, 240, 32687, 32687, 32687, 32687 + 79, 32687 + 80};
    static const std::size_t kLengths[] = {0, 1, 8, 9, 78, 79, 80, 81, 158, 159, 160};
    static const std::size_t kDots[] = {0, 8, 9, 78, 79, 80};
    const std::size_t border = OneOf(kBorders);
    const std::size_t lineStart = border - (Chance(50) ? 0 : Below(static_cast<std::uint32_t>(std::min<std::size_t>(border, 90))));
    std::string listing;
    while (listing.size() + 400 < lineStart) listing += Line(LineLength()) + LineEnd();
    const char pad = Chance(50) ? ' ' : 'x';
    while (listing.size() < lineStart) {
      const std::size_t room = lineStart - listing.size();
      listing += std::string(std::min<std::size_t>(60, room - 1), pad) + "\n";
    }
    // Often exactly 79 characters and then the line feed, right where a read-on may stop.
    std::string line;
    std::string end;
    if (Chance(50)) {
      const bool crlf = Chance(50);
      line.assign(crlf ? 78 : 79, 'y');
      end = crlf ? "\r\n" : "\n";
    } else {
      line.assign(OneOf(kLengths), 'y');
      end = LineEnd();
    }
    const std::size_t dot = OneOf(kDots);
    if (dot < line.size()) line[dot] = '.';
    listing += line + end;
    for (std::uint32_t more = Below(4); more > 0; --more) listing += Line(LineLength()) + LineEnd();
    return listing;
  }

  // A stretch of the listing that holds no line end or zero byte, at most `longest` bytes.
  std::string TextFrom(const std::string& listing, std::size_t longest) {
    if (listing.empty()) return "";
    std::size_t at = Below(static_cast<std::uint32_t>(listing.size()));
    std::string text;
    while (at < listing.size() && text.size() < longest) {
      const char byte = listing[at++];
      if (byte == '\n' || byte == '\r' || byte == '\0') break;
      text.push_back(byte);
    }
    return text;
  }

  void AddTexts(GeneratedListing& made) {
    const std::string sample = TextFrom(made.listing, 1 + Below(78));
    if (!sample.empty()) made.texts.push_back(sample);
    const std::string longest = TextFrom(made.listing, 78);
    made.texts.push_back(longest.size() == 78 ? longest : std::string(78, 'y'));
    static const char kLetters[] = "aeixyzAEIXYZ.#";
    made.texts.push_back(std::string(1, kLetters[Below(sizeof kLetters - 1)]));
    made.texts.push_back(std::string(1, static_cast<char>(128 + Below(128))));
    made.texts.push_back("~not in any listing~");
  }

  std::mt19937 random;
};

// Damages the index file just written for `listing` in one of several ways chosen by `seed` and
// compares what the engine's Open and the model answer for it; empty when they agree.
std::string CompareOpenOfDamagedFile(const std::string& listing, const std::string& indexPath, std::uint32_t seed) {
  std::string file = ReadWholeFile(indexPath);
  if (file.size() < 8) return "no index file was written";
  std::mt19937 random(seed);
  const auto pick = [&random](std::size_t bound) { return bound == 0 ? 0 : random() % bound; };
  const auto setWord = [&file](std::size_t at, std::int32_t value) {
    const std::string word = Words({value});
    file.replace(at, 4, word);
  };
  const std::size_t entries = (file.size() - 8) / 4;
  const auto length = static_cast<std::int32_t>(listing.size());
  std::string damage;
  switch (random() % 10) {
    case 0:
      damage = "none";
      break;
    case 1:
      damage = "a byte added";
      file.insert(pick(file.size() + 1), 1, static_cast<char>(pick(256)));
      break;
    case 2:
      damage = "a byte removed";
      file.erase(pick(file.size()), 1);
      break;
    case 3:
      damage = "listing length changed";
      setWord(0, length + (random() % 2 == 0 ? 1 : -1));
      break;
    case 4:
      damage = "count changed";
      setWord(4, static_cast<std::int32_t>(entries) + static_cast<std::int32_t>(pick(5)) - 2);
      break;
    case 5:
      damage = "last offset dropped with the count";
      if (entries > 0) {
        file.resize(file.size() - 4);
        setWord(4, static_cast<std::int32_t>(entries) - 1);
      }
      break;
    case 6:
      damage = "two offsets swapped";
      if (entries >= 2) {
        const std::size_t i = pick(entries - 1);
        const std::string a = file.substr(8 + 4 * i, 4);
        file.replace(8 + 4 * i, 4, file.substr(12 + 4 * i, 4));
        file.replace(12 + 4 * i, 4, a);
      }
      break;
    case 7:
      damage = "an offset negative";
      if (entries > 0) setWord(8 + 4 * pick(entries), -1 - static_cast<std::int32_t>(pick(1000)));
      break;
    case 8:
      damage = "an offset at or past the listing's end";
      if (entries > 0) setWord(8 + 4 * pick(entries), length + static_cast<std::int32_t>(pick(3)));
      break;
    default:
      damage = "an offset one lower";
      if (entries > 0) {
        const std::size_t at = 8 + 4 * pick(entries);
        setWord(at, WordAt(file, at) - 1);
      }
      break;
  }
  WriteWholeFile(indexPath, file);
  std::istringstream stream(listing, std::ios::in | std::ios::binary);
  ListingIndex index;
  const std::int16_t engineState = index.Open(indexPath, &stream);
  index.Close();
  const std::int16_t modelState = reference_model::OpenState(indexPath, listing);
  if (engineState == modelState) return "";
  std::ostringstream difference;
  difference << damage << ": engine " << engineState << ", model " << modelState;
  return difference.str();
}

TEST(ReferenceModelCrossCheck, GeneratedColouredListingsMatchTheModel) {
  ScratchDir scratch;
  ASSERT_FALSE(scratch.path.empty());
  const std::string indexPath = ListingIndex::IndexPathFor(scratch.path + "/coloured.txt");
  int failures = 0;
  // Entries whose first line begins with a code: the listings must hold many for the agreement to
  // mean something.
  std::size_t colouredEntries = 0;
  for (std::uint32_t seed = 1; seed <= 300 && failures < 10; ++seed) {
    const GeneratedListing made = ListingGenerator(seed).MakeColoured();
    for (const std::int32_t offset : reference_model::BuildSliceBySlice(made.listing, true, SliceLimit(made.listing.size())).offsets) {
      if (reference_model::ColourCodeAt(made.listing.data() + offset, made.listing.size() - static_cast<std::size_t>(offset)) > 0) {
        ++colouredEntries;
      }
    }
    for (const bool largeSlices : {true, false}) {
      const std::string difference = CrossCheck(made.listing, largeSlices, made.texts, indexPath);
      if (!difference.empty()) {
        ++failures;
        ADD_FAILURE() << "seed " << seed << ", " << made.listing.size() << "-byte coloured listing, "
                      << (largeSlices ? "large" : "small") << " slices: " << difference;
      }
    }
    const std::string opened = CompareOpenOfDamagedFile(made.listing, indexPath, seed);
    if (!opened.empty()) {
      ++failures;
      ADD_FAILURE() << "seed " << seed << ", " << made.listing.size() << "-byte coloured listing, damaged index file: "
                    << opened;
    }
  }
  EXPECT_GT(colouredEntries, 1000u);
}

TEST(ReferenceModelCrossCheck, GeneratedListingsMatchTheModel) {
  ScratchDir scratch;
  ASSERT_FALSE(scratch.path.empty());
  const std::string indexPath = ListingIndex::IndexPathFor(scratch.path + "/generated.txt");
  std::uint32_t first = 1;
  std::uint32_t last = 300;
  // FYLEX_MODEL_SEED=S runs only seed S; FYLEX_MODEL_SEEDS=N runs seeds 1 to N, for a longer soak.
  if (const char* only = std::getenv("FYLEX_MODEL_SEED")) {
    first = last = static_cast<std::uint32_t>(std::strtoul(only, nullptr, 10));
  } else if (const char* count = std::getenv("FYLEX_MODEL_SEEDS")) {
    last = static_cast<std::uint32_t>(std::strtoul(count, nullptr, 10));
  }
  int failures = 0;
  for (std::uint32_t seed = first; seed <= last && failures < 10; ++seed) {
    const GeneratedListing made = ListingGenerator(seed).Make();
    for (const bool largeSlices : {true, false}) {
      const std::string difference = CrossCheck(made.listing, largeSlices, made.texts, indexPath);
      if (!difference.empty()) {
        ++failures;
        ADD_FAILURE() << "seed " << seed << " (FYLEX_MODEL_SEED=" << seed << "), " << made.listing.size()
                      << "-byte listing, " << (largeSlices ? "large" : "small") << " slices: " << difference;
      }
    }
    const std::string opened = CompareOpenOfDamagedFile(made.listing, indexPath, seed);
    if (!opened.empty()) {
      ++failures;
      ADD_FAILURE() << "seed " << seed << " (FYLEX_MODEL_SEED=" << seed << "), " << made.listing.size()
                    << "-byte listing, damaged index file: " << opened;
    }
  }
}

// ---------------------------------------------------------------------------------------------------
// The build that runs its slices ahead on several threads (BuildSlices), over listing files: after
// every call the listing must stand where one of the model's slices ended, with as many entries, and
// the saved index file must be the model's byte for byte.

// The entries the model has found once each slice has ended, by where the slice ended.
reference_model::SlicedBuild ModelSlicesOf(const std::string& listing, bool largeSlices) {
  return reference_model::BuildSliceBySlice(listing, largeSlices, SliceLimit(listing.size()));
}

// Builds the index of the listing file at `listingPath` (holding `listing`) with BuildSlices on
// `threads` threads, `bytes` at a time, every listing length counted as long enough for threads;
// answers the first disagreement with the model, or empty.
std::string CrossCheckSlicesAhead(const std::string& listingPath, const std::string& listing, bool largeSlices,
                                  int threads, std::int64_t bytes, const reference_model::SlicedBuild& model) {
  const std::string indexPath = ListingIndex::IndexPathFor(listingPath);
  std::error_code ignored;
  std::filesystem::remove(indexPath, ignored);
  // The threads read the file the stream has open.
  ListingStream stream(listingPath);
  ListingIndex index;
  if (index.Open(indexPath, &stream, listingPath) != Pending) return "the index file was there before the build";
  std::ostringstream difference;
  for (std::size_t call = 0; !IsFinished(index.GetState()); ++call) {
    if (call > SliceLimit(listing.size())) return "the build did not finish";
    index.BuildSlices(largeSlices ? kLargeSlices : kSmallSlices, threads, bytes, 0);
    if (IsFinished(index.GetState())) break;
    stream.clear();
    const std::int64_t position = stream.tellg();
    const auto found = model.countAt.find(position);
    if (found == model.countAt.end()) {
      difference << "after call " << call << " the listing stands at " << position << ", where no slice ends";
      return difference.str();
    }
    if (static_cast<std::size_t>(index.GetCount()) != found->second) {
      difference << "after call " << call << " (at " << position << "): engine " << index.GetCount()
                 << " entries, model " << found->second;
      return difference.str();
    }
  }
  if (index.GetState() != Done) return "final state " + std::to_string(index.GetState());
  if (!index.Save()) return "Save failed: " + index.GetFileError();
  index.Close();
  BuildRun engine;
  engine.finalState = Done;
  engine.saved = true;
  engine.fileBytes = ReadWholeFile(indexPath);
  BuildRun modelRun;
  modelRun.finalState = reference_model::kDone;
  modelRun.fileBytes = model.fileBytes;
  return CompareBuilds(engine, modelRun);
}

// Calls of BuildSlices: threads, and bytes asked for at a time (all, some batches of slices, and one
// slice when they are large: small ones would make that thousands of calls).
struct SlicesAheadCall {
  int threads;
  std::int64_t bytes;
};

std::vector<SlicesAheadCall> SlicesAheadCalls(bool largeSlices) {
  return {{1, std::int64_t{1} << 40}, {2, std::int64_t{1} << 40}, {8, largeSlices ? 1 : 40000}, {3, 300000}};
}

std::string CallName(const SlicesAheadCall& call) {
  return std::to_string(call.threads) + " threads, " + std::to_string(call.bytes) + " bytes a call";
}

class SlicesAheadCrossCheck : public ::testing::TestWithParam<bool> {};

TEST_P(SlicesAheadCrossCheck, EveryRealListingGivesTheModelsIndexFile) {
  const std::vector<std::string> listings = RealListings();
  if (listings.empty()) GTEST_SKIP() << "no real listings in " << FYLEX_LISTINGS_DIR;
  ScratchDir scratch;
  ASSERT_FALSE(scratch.path.empty());
  const bool largeSlices = GetParam();
  for (const std::string& path : listings) {
    SCOPED_TRACE(path);
    const std::string listing = ReadWholeFile(path);
    const std::string listingPath = scratch.path + "/listing.txt";
    WriteWholeFile(listingPath, listing);
    const reference_model::SlicedBuild model = ModelSlicesOf(listing, largeSlices);
    for (const SlicesAheadCall& call : SlicesAheadCalls(largeSlices)) {
      SCOPED_TRACE(CallName(call));
      EXPECT_EQ(CrossCheckSlicesAhead(listingPath, listing, largeSlices, call.threads, call.bytes, model), "");
    }
  }
}

// A listing of a few megabytes: the generated shapes one after another, with lines far longer than a
// slice (some longer than what a thread reads at a time), lines that end right at or just past where
// a slice and its read-on end, and stretches of short lines between.
std::string LongGeneratedListing(std::uint32_t seed) {
  std::mt19937 random(seed);
  const auto below = [&random](std::uint32_t bound) { return static_cast<std::uint32_t>(random() % bound); };
  static const std::size_t kLongLines[] = {79, 80, 158, 32686, 32687, 32688, 32687 + 79, 32687 + 80,
                                           32767, 65374, 100000, 300000, 600000};
  std::string listing;
  for (std::uint32_t part = 0; listing.size() < (std::size_t{2} << 20); ++part) {
    switch (below(4)) {
      case 0:
        listing += ListingGenerator(seed * 1000 + part).Make().listing;
        break;
      case 1: {
        std::string line(kLongLines[below(sizeof kLongLines / sizeof kLongLines[0])] + below(3), 'q');
        for (std::size_t at = below(9); at < line.size(); at += 1 + below(400)) line[at] = '.';
        if (below(4) == 0) line[below(static_cast<std::uint32_t>(line.size()))] = '\0';
        listing += line + (below(3) == 0 ? "\r\n" : "\n");
        break;
      }
      case 2: {
        // Short lines up to a slice border of the large slices, then one of 79 characters.
        const std::size_t border = (listing.size() / 32687 + 1) * 32687 - below(100);
        while (listing.size() + 10 < border) listing += "F" + std::to_string(below(100)) + ".Z\n";
        listing += std::string(79, below(2) == 0 ? 'y' : '.') + "\n";
        break;
      }
      default:
        for (std::uint32_t lines = below(5000); lines > 0; --lines) {
          listing += "FILE" + std::to_string(below(1000)) + ".ZIP  " + std::string(below(70), 'd') + "\r\n";
        }
        break;
    }
  }
  return listing;
}

TEST_P(SlicesAheadCrossCheck, LongGeneratedListingsGiveTheModelsIndexFile) {
  ScratchDir scratch;
  ASSERT_FALSE(scratch.path.empty());
  const bool largeSlices = GetParam();
  for (std::uint32_t seed = 1; seed <= 4; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const std::string listing = LongGeneratedListing(seed);
    const std::string listingPath = scratch.path + "/long.txt";
    WriteWholeFile(listingPath, listing);
    const reference_model::SlicedBuild model = ModelSlicesOf(listing, largeSlices);
    for (const SlicesAheadCall& call : SlicesAheadCalls(largeSlices)) {
      SCOPED_TRACE(CallName(call));
      EXPECT_EQ(CrossCheckSlicesAhead(listingPath, listing, largeSlices, call.threads, call.bytes, model), "");
    }
  }
}

TEST_P(SlicesAheadCrossCheck, LongColouredListingsGiveTheModelsIndexFile) {
  ScratchDir scratch;
  ASSERT_FALSE(scratch.path.empty());
  const bool largeSlices = GetParam();
  for (std::uint32_t seed = 1; seed <= 2; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::string listing;
    for (std::uint32_t part = 0; listing.size() < (std::size_t{1} << 20); ++part) {
      listing += ListingGenerator(seed * 1000 + part).MakeColoured().listing;
    }
    const std::string listingPath = scratch.path + "/coloured.txt";
    WriteWholeFile(listingPath, listing);
    const reference_model::SlicedBuild model = ModelSlicesOf(listing, largeSlices);
    ASSERT_FALSE(model.offsets.empty());
    for (const SlicesAheadCall& call : SlicesAheadCalls(largeSlices)) {
      SCOPED_TRACE(CallName(call));
      EXPECT_EQ(CrossCheckSlicesAhead(listingPath, listing, largeSlices, call.threads, call.bytes, model), "");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(SliceSizes, SlicesAheadCrossCheck, ::testing::Values(true, false), SliceName);

// ---------------------------------------------------------------------------------------------------
// Listings built by hand around one border each, with what both sides must answer worked out by hand.

std::vector<std::int32_t> ModelOffsets(const std::string& listing, bool largeSlices) {
  std::istringstream stream(listing, std::ios::in | std::ios::binary);
  ReferenceIndex model;
  ModelBuild(stream, largeSlices, listing.size(), model);
  return model.offsets;
}

std::vector<std::int32_t> EngineOffsets(const std::string& listing, bool largeSlices, const std::string& indexPath) {
  std::istringstream stream(listing, std::ios::in | std::ios::binary);
  ListingIndex index;
  EngineBuild(stream, largeSlices, indexPath, listing.size(), index);
  return ElementsOf(index);
}

// Both sides' hits for `text` over the model's index of `listing`, with their progress.
struct BothSearches {
  SearchRun engine;
  SearchRun model;
};

BothSearches SearchBoth(const std::string& listing, bool largeSlices, const std::string& text,
                        const std::string& indexPath) {
  std::istringstream buildStream(listing, std::ios::in | std::ios::binary);
  ListingIndex index;
  EngineBuild(buildStream, largeSlices, indexPath, listing.size(), index);
  std::istringstream engineStream(listing, std::ios::in | std::ios::binary);
  std::istringstream modelStream(listing, std::ios::in | std::ios::binary);
  return {EngineSearch(engineStream, index, text, largeSlices),
          ModelSearch(modelStream, ModelOffsets(listing, largeSlices), text, largeSlices)};
}

Hit MakeHit(std::int32_t entry, std::int32_t entryStart, std::int32_t entryEnd, std::int32_t matchOffset,
            std::int16_t matchLength) {
  Hit hit;
  hit.entry = entry;
  hit.entryStart = entryStart;
  hit.entryEnd = entryEnd;
  hit.matchOffset = matchOffset;
  hit.matchLength = matchLength;
  return hit;
}

// Filler lines without any ".", from `listing`'s end up to exactly `end` bytes.
void FillTo(std::string& listing, std::size_t end) {
  while (listing.size() < end) {
    const std::size_t room = end - listing.size();
    listing += std::string(std::min<std::size_t>(60, room - 1), 'f') + "\n";
  }
}

TEST(ReferenceModelCrossCheck, LineFeedRightAfterTheReadOnIsConsumedByTheSlice) {
  // Small slices: the first slice reads 80 "x" and reads on 79 "y"; the line feed right after them
  // belongs to that slice, so the second slice starts at 160 and cuts the 300-byte line at 160,
  // 239 and 318 (a 1-byte piece): the third slice starts at 319 and sees the "." at 323 as position
  // 4 of its first piece. Large slices read it all at once: pieces at 160, 239, 318, 397, and the
  // "." is at position 5 of the piece at 318.
  std::string listing = std::string(80, 'x') + std::string(79, 'y') + "\n" + std::string(300, 'z') + "\n";
  listing[323] = '.';
  ScratchDir scratch;
  ASSERT_FALSE(scratch.path.empty());
  const std::string indexPath = scratch.path + "/pieces.zvx";
  EXPECT_EQ(ModelOffsets(listing, false), std::vector<std::int32_t>{319});
  EXPECT_EQ(ModelOffsets(listing, true), std::vector<std::int32_t>{318});
  EXPECT_EQ(EngineOffsets(listing, false, indexPath), std::vector<std::int32_t>{319});
  EXPECT_EQ(EngineOffsets(listing, true, indexPath), std::vector<std::int32_t>{318});
}

TEST(ReferenceModelCrossCheck, SliceOfAOneByteEntryDoesNotEndTheSearch) {
  ScratchDir scratch;
  ASSERT_FALSE(scratch.path.empty());
  const std::string indexPath = scratch.path + "/onebyte.zvx";
  {
    SCOPED_TRACE("small slices: the one-byte entry is next to last");
    // The first small slice holds 80 + 79 bytes of one line: pieces at 0, 79 and 158, the last one
    // just "."; the second slice starts at 159 with "B.TXT". Entry 0 is 1 byte long, so the first
    // search slice reads nothing, and the second searches entry 1 to the end.
    const std::string listing = std::string(158, 'a') + "." + "B.TXT find me\n";
    ASSERT_EQ(listing.size(), 173U);
    EXPECT_EQ(ModelOffsets(listing, false), (std::vector<std::int32_t>{158, 159}));
    EXPECT_EQ(EngineOffsets(listing, false, indexPath), (std::vector<std::int32_t>{158, 159}));
    const BothSearches runs = SearchBoth(listing, false, "FIND", indexPath);
    const std::vector<Hit> expected = {MakeHit(1, 159, 173, 165, 4)};
    EXPECT_EQ(runs.model.hits, expected);
    EXPECT_EQ(runs.engine.hits, expected);
    const std::vector<SliceProgress> progress = {{1, 0, Pending}, {2, 1, Done}};
    EXPECT_EQ(runs.model.progress, progress);
    EXPECT_EQ(runs.engine.progress, progress);
  }
  {
    SCOPED_TRACE("large slices: the one-byte entry's successor is the only one within reach");
    // The first large slice reads 32,687 + 79 bytes, ending inside a line that began at 59: pieces
    // of 79 from 59 leave a last piece "." at 32765; the second slice starts with "Z." at 32766. The
    // next entry, LAST.ZIP, begins more than 32,767 bytes after 32766.
    std::string listing = std::string(58, 'a') + "\n" + std::string(32765 - 59, 'a') + ".Z.\n";
    FillTo(listing, 65600);
    const auto last = static_cast<std::int32_t>(listing.size());
    listing += "LAST.ZIP end\n";
    const auto length = static_cast<std::int32_t>(listing.size());
    const std::vector<std::int32_t> entries = {32765, 32766, last};
    EXPECT_EQ(ModelOffsets(listing, true), entries);
    EXPECT_EQ(EngineOffsets(listing, true, indexPath), entries);
    const BothSearches z = SearchBoth(listing, true, "z.", indexPath);
    const BothSearches lastEntry = SearchBoth(listing, true, "last", indexPath);
    EXPECT_EQ(z.model.hits, std::vector<Hit>{MakeHit(1, 32766, last - 1, 32766, 2)});
    EXPECT_EQ(z.engine.hits, z.model.hits);
    EXPECT_EQ(lastEntry.model.hits, std::vector<Hit>{MakeHit(2, last, length, last, 4)});
    EXPECT_EQ(lastEntry.engine.hits, lastEntry.model.hits);
    const std::vector<SliceProgress> zProgress = {{1, 0, Pending}, {2, 1, Pending}, {3, 1, Done}};
    EXPECT_EQ(z.model.progress, zProgress);
    EXPECT_EQ(z.engine.progress, zProgress);
    const std::vector<SliceProgress> lastProgress = {{1, 0, Pending}, {2, 0, Pending}, {3, 1, Done}};
    EXPECT_EQ(lastEntry.model.progress, lastProgress);
    EXPECT_EQ(lastEntry.engine.progress, lastProgress);
  }
}

TEST(ReferenceModelCrossCheck, LastByteOfAnEntryIsSearchedOnlyWhenTheEntryIsSearchedAlone) {
  ScratchDir scratch;
  ASSERT_FALSE(scratch.path.empty());
  const std::string indexPath = scratch.path + "/lastbyte.zvx";
  {
    SCOPED_TRACE("a slice of whole entries leaves out the byte before the next entry");
    // Entry 1 begins at 79, in the middle of the first physical line, so the byte before it is the
    // "#" and not a line feed. Both slice sizes search entry 0 as bytes 0 to 77.
    const std::string listing = "A.TXT " + std::string(72, 'b') + "#" + "B.TXT rest\n";
    for (const bool largeSlices : {true, false}) {
      SCOPED_TRACE(largeSlices ? "large" : "small");
      EXPECT_EQ(ModelOffsets(listing, largeSlices), (std::vector<std::int32_t>{0, 79}));
      EXPECT_EQ(EngineOffsets(listing, largeSlices, indexPath), (std::vector<std::int32_t>{0, 79}));
      const BothSearches runs = SearchBoth(listing, largeSlices, "#", indexPath);
      EXPECT_TRUE(runs.model.hits.empty());
      EXPECT_EQ(runs.engine.hits, runs.model.hits);
    }
  }
  {
    SCOPED_TRACE("an entry searched alone is searched up to and including its last byte");
    // A 33,000-byte entry ends with a 79-character piece whose last bytes are "#@!", and NEXT.ZIP
    // starts right after it on the same physical line (large slices read that line from its start).
    std::string listing = "HUGE.DAT x\n";
    FillTo(listing, 33000);
    listing += std::string(76, 'b') + "#@!" + "NEXT.ZIP after\n";
    const auto next = static_cast<std::int32_t>(listing.find("NEXT.ZIP"));
    EXPECT_EQ(ModelOffsets(listing, true), (std::vector<std::int32_t>{0, next}));
    EXPECT_EQ(EngineOffsets(listing, true, indexPath), (std::vector<std::int32_t>{0, next}));
    const BothSearches runs = SearchBoth(listing, true, "#@!", indexPath);
    const std::vector<Hit> expected = {MakeHit(0, 0, next - 1, next - 3, 3)};
    EXPECT_EQ(runs.model.hits, expected);
    EXPECT_EQ(runs.engine.hits, expected);
  }
}

TEST(ReferenceModelCrossCheck, MatchAcrossAChunkBorderIsFoundAtItsFirstOccurrence) {
  // A 40,000-byte last entry is read in chunks of 32,766 bytes, the second beginning text length - 1
  // bytes before the first one ends. The text straddles that end by every amount; a second copy
  // later in the entry must not be the one reported.
  const std::string text = "<#12345#>";
  const auto textLength = static_cast<std::int32_t>(text.size());
  ScratchDir scratch;
  ASSERT_FALSE(scratch.path.empty());
  const std::string indexPath = scratch.path + "/chunks.zvx";
  for (std::int32_t before = 0; before <= textLength; ++before) {
    SCOPED_TRACE(before);
    std::string listing = "SHORT.TXT first\nLONG.TXT second\n";
    const auto start = static_cast<std::int32_t>(listing.find("LONG"));
    FillTo(listing, static_cast<std::size_t>(start) + 40000);
    const std::int32_t at = start + 32766 - textLength + before;
    listing.replace(static_cast<std::size_t>(at), text.size(), text);
    listing.replace(static_cast<std::size_t>(at) + 100, text.size(), text);
    const auto length = static_cast<std::int32_t>(listing.size());
    for (const bool largeSlices : {true, false}) {
      SCOPED_TRACE(largeSlices ? "large" : "small");
      const BothSearches runs = SearchBoth(listing, largeSlices, text, indexPath);
      const std::vector<Hit> expected = {MakeHit(1, start, length, at, static_cast<std::int16_t>(textLength))};
      EXPECT_EQ(runs.model.hits, expected);
      EXPECT_EQ(runs.engine.hits, expected);
    }
  }
}

// ---------------------------------------------------------------------------------------------------
// The model itself, against examples worked out by hand, so that an agreement above means something.

TEST(ReferenceModelTest, EntryStartPieces) {
  struct Case {
    std::string piece;
    bool expected;
  };
  const std::vector<Case> cases = {
      {"README.TXT  1234", true},  {"FILENAME.ZIP  x", true},     {".PROFILE", true},
      {"FILENAMEX.ZIP  x", false}, {"", false},                   {"no dot at all", false},
      {"    Version 2.0", false},  {"  V1.0", true},              {std::string("AB\0.TXT", 7), false},
      {"\r", false},               {"12345678.", true},           {"123456789.", false},
      // Colour codes at the start are passed over; the nine characters count from after them.
      {"\x1b[1;33mREADME.TXT", true},          {"\x1b[1;33m\x1b[44mFILENAME.ZIP", true},
      {"@X0EFILENAME.ZIP", true},               {"@X0E\x1b[0mFILENAMEX.ZIP", false},
      {"\x1b[2J\x1b[HREADME.TXT", true},        {"\x1b[ qREADME.TXT", true},
      {"\x1bREADME.TXT", true},                {"\x1b" "FILENAME.ZIP", false},
      {"@XREADME.TXT", true},                   {"@XFILENAME.ZIP", false},
      {"@X0 README.TXT", false},                {"@x0EFILENAME.ZIP", false},
      {"\x1b[1;33", false},                    {"\x1b[1;33mFILE\x1b[0m.ZIP", true},
      {"\x1b[1;33mFILENAME\x1b[0m.ZIP", false},
      {"  \x1b[1mA.B", true},                  {"ABCDE\x1b[0m.ZIP", false},
      {"\x1b[1m" + std::string(71, 'x'), false}, {"\x1b[1m" + std::string(70, ' ') + ".", false},
      {std::string("\x1b[1m\0.TXT", 9), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Printable(c.piece));
    EXPECT_EQ(reference_model::IsEntryStartPiece(c.piece.data(), c.piece.size()), c.expected);
  }
}

TEST(ReferenceModelTest, LocateAndFindText) {
  const std::vector<std::int32_t> offsets = {10, 20, 30};
  EXPECT_EQ(reference_model::Locate({}, 5), -1);
  EXPECT_EQ(reference_model::Locate(offsets, 5), -1);
  EXPECT_EQ(reference_model::Locate(offsets, 10), 0);
  EXPECT_EQ(reference_model::Locate(offsets, 25), 1);
  EXPECT_EQ(reference_model::Locate(offsets, 30), 2);
  EXPECT_EQ(reference_model::Locate(offsets, 35), 2);

  const std::string aaab = "aaab";
  EXPECT_EQ(reference_model::FindText(aaab.data(), aaab.size(), "aab"), 1);
  const std::string disk = std::string("a\0 Disk", 7);
  EXPECT_EQ(reference_model::FindText(disk.data(), disk.size(), "DISK"), 3);
  const std::string high = "caf\xC9 caf\xE9";
  EXPECT_EQ(reference_model::FindText(high.data(), high.size(), "CAF\xE9"), 5);
  EXPECT_EQ(reference_model::FindText(high.data(), high.size(), ""), -1);
}

TEST(ReferenceModelTest, BuildsAndSearchesAsWorkedOutByHand) {
  // A 200-character line read in one slice is cut at 13, 92 and 171; its "." at 2, at 79 + 5 and at
  // 158 + 9 make the first two pieces entry starts and not the third.
  std::string longLine(200, 'w');
  longLine[2] = '.';
  longLine[79 + 5] = '.';
  longLine[158 + 9] = '.';
  const std::string listing = "README.TXT x\n" + longLine + "\n";
  EXPECT_EQ(ModelOffsets(listing, true), (std::vector<std::int32_t>{0, 13, 92}));
  EXPECT_EQ(ModelOffsets(listing, false), (std::vector<std::int32_t>{0, 13, 92}));

  // Empty listing: the first slice finishes the build; the file holds length 0 and count 0.
  std::istringstream empty("", std::ios::in | std::ios::binary);
  ReferenceIndex model;
  model.BuildSlice(empty, true);
  EXPECT_EQ(model.state, reference_model::kDone);
  EXPECT_EQ(model.FileBytes(), Words({0, 0}));

  // Three entries, small slices: entries 0 and 1 first (without the line feed before entry 2), then
  // entry 2 to the end. Text before the first entry is never searched; one hit per entry.
  const std::string three = "disk\nA.TXT disk disk\nB.TXT no\nC.TXT DISK";
  const std::vector<std::int32_t> entries = {5, 21, 30};
  EXPECT_EQ(ModelOffsets(three, false), entries);
  std::istringstream stream(three, std::ios::in | std::ios::binary);
  ReferenceSearch search(stream);
  std::vector<std::int32_t> nextEntries;
  while (search.state != reference_model::kDone) {
    search.SearchSlice(entries, "Disk", false);
    nextEntries.push_back(search.nextEntry);
  }
  EXPECT_EQ(nextEntries, (std::vector<std::int32_t>{2, 3}));
  EXPECT_EQ(search.hits, (std::vector<Hit>{MakeHit(0, 5, 20, 11, 4), MakeHit(2, 30, 40, 36, 4)}));
}

// ---------------------------------------------------------------------------------------------------
// Open over damaged index files.

TEST(ReferenceModelCrossCheck, OpenAgreesWithTheModelOnDamagedIndexFiles) {
  // Entries at 0, 29 and 53 of a 72-byte listing.
  const std::string listing =
      "README.TXT  read me\r\n"   // 0
      "  more\r\n"
      "FILE.ZIP    archive\r\n"  // 29
      "x\r\n"
      "NOTES.DOC   notes\r\n";   // 53
  const auto length = static_cast<std::int32_t>(listing.size());
  ASSERT_EQ(length, 72);

  ScratchDir scratch;
  ASSERT_FALSE(scratch.path.empty());
  const std::string indexPath = ListingIndex::IndexPathFor(scratch.path + "/damaged.txt");

  // The file both sides write for this listing is the starting point of every damage.
  std::string valid;
  {
    std::istringstream engineStream(listing, std::ios::in | std::ios::binary);
    std::istringstream modelStream(listing, std::ios::in | std::ios::binary);
    ListingIndex index;
    ReferenceIndex model;
    const BuildRun engineRun = EngineBuild(engineStream, true, indexPath, listing.size(), index);
    ASSERT_EQ(CompareBuilds(engineRun, ModelBuild(modelStream, true, listing.size(), model)), "");
    valid = engineRun.fileBytes;
  }
  ASSERT_EQ(valid, Words({72, 3, 0, 29, 53}));

  struct Damage {
    const char* name;
    std::string file;                // the index file's bytes; no file at all when missing is set
    std::int16_t expected;
    bool missing = false;
    std::string listingTail = "";    // bytes added to the listing after the index was written
  };
  const std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  const std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  const std::vector<Damage> damages = {
      {"as written", valid, Done},
      {"no index file", "", Pending, true},
      {"listing grew by one byte", valid, Stale, false, "x"},
      {"byte added at the end", valid + '\0', Stale},
      {"last byte removed", valid.substr(0, valid.size() - 1), Stale},
      {"first byte removed", valid.substr(1), Stale},
      {"empty file", "", Stale},
      {"only the length", valid.substr(0, 4), Stale},
      {"seven bytes", valid.substr(0, 7), Stale},
      {"length field one more", Words({73, 3, 0, 29, 53}), Stale},
      {"length field one less", Words({71, 3, 0, 29, 53}), Stale},
      {"length field negative", Words({-72, 3, 0, 29, 53}), Stale},
      {"count one more", Words({72, 4, 0, 29, 53}), Stale},
      {"count one less", Words({72, 2, 0, 29, 53}), Stale},
      {"count one less and the last offset gone", Words({72, 2, 0, 29}), Done},
      {"count zero, no offsets", Words({72, 0}), Stale},
      {"count negative", Words({72, -1, 0, 29, 53}), Stale},
      {"count whose byte size wraps 32 bits", Words({72, 0x40000001, 0}), Stale},
      {"offsets swapped", Words({72, 3, 29, 0, 53}), Stale},
      {"offset repeated", Words({72, 3, 0, 29, 29}), Stale},
      {"offset negative", Words({72, 3, -1, 29, 53}), Stale},
      {"offset most negative", Words({72, 3, kMin, 29, 53}), Stale},
      {"offset at the listing length", Words({72, 3, 0, 29, 72}), Stale},
      {"offset past the listing", Words({72, 3, 0, 29, kMax}), Stale},
      {"offset at the last byte, a line feed", Words({72, 3, 0, 29, 71}), Stale},
      {"ascending offsets that are no entry starts", Words({72, 3, 11, 12, 13}), Stale},
      {"offsets within the entry starts' names", Words({72, 3, 2, 30, 54}), Done},
      {"an offset on a description line", Words({72, 3, 0, 21, 53}), Stale},
      {"an offset on the line that is no entry", Words({72, 3, 0, 29, 50}), Stale},
      {"single entry", Words({72, 1, 0}), Done},
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.name);
    std::error_code ignored;
    std::filesystem::remove(indexPath, ignored);
    if (!damage.missing) WriteWholeFile(indexPath, damage.file);
    const std::string current = listing + damage.listingTail;

    const std::int16_t modelState = reference_model::OpenState(indexPath, current);
    EXPECT_EQ(modelState, damage.expected);

    std::istringstream stream(current, std::ios::in | std::ios::binary);
    ListingIndex index;
    const std::int16_t engineState = index.Open(indexPath, &stream);
    EXPECT_EQ(engineState, modelState);
    EXPECT_EQ(index.GetState(), modelState);
    if (engineState == Done) {
      EXPECT_TRUE(index.Load());
      std::vector<std::int32_t> recorded;
      for (std::size_t at = 8; at + 4 <= damage.file.size(); at += 4) recorded.push_back(WordAt(damage.file, at));
      EXPECT_EQ(ElementsOf(index), recorded);
    }
    index.Close();
  }
}

}  // namespace
