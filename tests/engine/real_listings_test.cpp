// The index build and the search over real published file listings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/engine/engine_test_support.h"
#include "engine/listing_index.h"
#include "engine/listing_search.h"
#include "engine/listing_stream.h"

namespace {

using fylex_test::BuildToEnd;
using fylex_test::Elements;
using fylex_test::FillIndex;
using fylex_test::Hits;
using fylex_test::ReadBytes;
using fylex_test::SearchToEnd;
using fylex_test::UnwritableIndexPath;

using Offsets = std::vector<std::int32_t>;

const char kListingsDir[] = FYLEX_LISTINGS_DIR;

std::vector<std::string> ListingFiles() {
  std::vector<std::string> names;
  std::error_code error;
  if (!std::filesystem::is_directory(kListingsDir, error)) return names;
  for (const auto& item : std::filesystem::directory_iterator(kListingsDir, error)) {
    if (!item.is_regular_file() || item.path().extension() == ".md") continue;
    names.push_back(item.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The physical lines of a listing: where each begins and how many characters it has before its line
// feed (a carriage return counts).
struct PhysicalLine {
  std::int32_t start;
  std::int32_t length;
};

std::vector<PhysicalLine> PhysicalLines(const std::string& text) {
  std::vector<PhysicalLine> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t lineFeed = text.find('\n', start);
    const std::size_t end = lineFeed == std::string::npos ? text.size() : lineFeed;
    lines.push_back({static_cast<std::int32_t>(start), static_cast<std::int32_t>(end - start)});
    start = end + 1;
  }
  return lines;
}

// A line (or piece) starting at `at` whose first "." lies within nine characters, before any line
// feed or zero byte.
bool DotWithinNine(const std::string& text, std::size_t at) {
  for (std::size_t i = at; i < text.size() && i < at + 9; ++i) {
    if (text[i] == '.') return true;
    if (text[i] == '\n' || text[i] == '\0') return false;
  }
  return false;
}

// Opens `path` on `standard` when `standardStream` is set, otherwise on `own`, and answers that one.
std::istream& OpenEither(const std::string& path, bool standardStream, std::ifstream& standard, ListingStream& own) {
  if (standardStream) {
    standard.open(path, std::ios::in | std::ios::binary);
    return standard;
  }
  EXPECT_TRUE(own.open(path)) << own.LastError();
  return own;
}

// Builds over the engine's listing stream, or over std::ifstream when `standardStream` is set.
Offsets Build(const std::string& path, SliceSchedule largeSlices, bool standardStream = false) {
  std::ifstream standard;
  ListingStream own;
  std::istream& listing = OpenEither(path, standardStream, standard, own);
  ListingIndex index;
  (void)index.Open(UnwritableIndexPath(), &listing);
  BuildToEnd(index, largeSlices);
  return Elements(index);
}

std::vector<SearchHit> Search(const std::string& path, const Offsets& offsets, const char* text, SliceSchedule largeSlices,
                              bool standardStream = false) {
  std::ifstream standard;
  ListingStream own;
  std::istream& listing = OpenEither(path, standardStream, standard, own);
  ListingIndex index;
  FillIndex(index, offsets);
  ListingSearch search(&listing);
  SearchToEnd(search, index, text, largeSlices);
  return Hits(search);
}

bool SameLetters(char a, char b) {
  const auto upper = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; };
  return upper(a) == upper(b);
}

bool MatchesAt(const std::string& text, std::size_t at, const std::string& word) {
  if (at + word.size() > text.size()) return false;
  for (std::size_t j = 0; j < word.size(); ++j) {
    if (!SameLetters(text[at + j], word[j])) return false;
  }
  return true;
}

std::int32_t LongestLine(const std::vector<PhysicalLine>& lines) {
  std::int32_t longest = 0;
  for (const PhysicalLine& line : lines) longest = std::max(longest, line.length);
  return longest;
}

// Every line has at most 79 characters, or 80 of which the last is a carriage return.
bool LinesFitIn79AndACarriageReturn(const std::string& text, const std::vector<PhysicalLine>& lines) {
  return std::all_of(lines.begin(), lines.end(), [&text](const PhysicalLine& line) {
    return line.length < 80 || (line.length == 80 && text[static_cast<std::size_t>(line.start) + 79] == '\r');
  });
}

// Every entry of the large-slice build begins a line.
bool EntriesBeginLines(const std::string& text, const Offsets& offsets) {
  return std::all_of(offsets.begin(), offsets.end(), [&text](std::int32_t offset) {
    return offset == 0 || text[static_cast<std::size_t>(offset) - 1] == '\n';
  });
}

// The listings of the folder that `applies` holds for, so that a test which only means something for
// some listings is not instantiated for the others.
template <typename Condition>
std::vector<std::string> ListingsWhere(Condition applies) {
  std::vector<std::string> chosen;
  for (const std::string& name : ListingFiles()) {
    const std::string text = ReadBytes(std::string(kListingsDir) + "/" + name);
    if (applies(text, PhysicalLines(text))) chosen.push_back(name);
  }
  return chosen;
}

class RealListingTest : public testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    path = std::string(kListingsDir) + "/" + GetParam();
    text = ReadBytes(path);
    ASSERT_FALSE(text.empty()) << path;
    lines = PhysicalLines(text);
    longestLine = LongestLine(lines);
  }

  std::string path;
  std::string text;
  std::vector<PhysicalLine> lines;
  std::int32_t longestLine = 0;
};

// Listings whose lines all have at most 79 characters.
class ShortLineListingTest : public RealListingTest {};

// Listings whose lines have at most 79 characters, or 80 ending in a carriage return.
class CarriageReturnAt80ListingTest : public RealListingTest {};

// Listings whose entries (large slices) all begin lines.
class LineStartEntriesListingTest : public RealListingTest {};

TEST_P(RealListingTest, EveryRecordedOffsetIsAnEntryStart) {
  for (const SliceSchedule largeSlices : {kSmallSlices, kLargeSlices}) {
    SCOPED_TRACE(largeSlices ? "large slices" : "small slices");
    const Offsets offsets = Build(path, largeSlices);
    ASSERT_FALSE(offsets.empty());
    for (std::size_t i = 0; i < offsets.size(); ++i) {
      ASSERT_GE(offsets[i], 0);
      ASSERT_LT(offsets[i], static_cast<std::int32_t>(text.size()));
      if (i > 0) {
        ASSERT_GT(offsets[i], offsets[i - 1]) << "offsets ascend strictly";
      }
      ASSERT_TRUE(DotWithinNine(text, static_cast<std::size_t>(offsets[i]))) << "offset " << offsets[i];
      // An offset lies on a line start or, in a long line, a whole number of pieces or a slice's
      // worth of characters into it: at least it lies inside the line.
      const auto line = std::upper_bound(lines.begin(), lines.end(), offsets[i],
                                         [](std::int32_t at, const PhysicalLine& l) { return at < l.start; }) - 1;
      ASSERT_LE(offsets[i] - line->start, std::max(0, line->length - 1)) << "offset " << offsets[i];
      if (line->length <= 79) {
        ASSERT_EQ(offsets[i], line->start) << "a short line is examined whole";
      }
    }
  }
}

TEST_P(RealListingTest, SavedIndexOpensAsDoneWithEitherSliceSize) {
  // Open checks a sample of the offsets against the listing; a genuine index always passes.
  const fylex_test::TempDir dir;
  const std::string indexPath = dir.File("index-zvx");
  for (const SliceSchedule largeSlices : {kSmallSlices, kLargeSlices}) {
    SCOPED_TRACE(largeSlices ? "large slices" : "small slices");
    std::filesystem::remove(indexPath);
    ListingStream listing(path);
    ListingIndex built;
    ASSERT_EQ(built.Open(indexPath, &listing, path), Pending);
    BuildToEnd(built, largeSlices);
    ASSERT_TRUE(built.Save()) << built.GetFileError();
    built.Close();

    listing.clear();
    listing.seekg(0);
    ListingIndex opened;
    ASSERT_EQ(opened.Open(indexPath, &listing, path), Done);
    EXPECT_EQ(listing.tellg(), 0) << "Open leaves the listing where it was";
    EXPECT_TRUE(opened.Load());
    EXPECT_EQ(Elements(opened), Elements(built));
  }
}

TEST_P(ShortLineListingTest, GivesOneEntryPerEntryStartLineWithEitherSliceSize) {
  ASSERT_LE(longestLine, 79) << "chosen as a listing of short lines";
  Offsets expected;
  for (const PhysicalLine& line : lines) {
    if (DotWithinNine(text, static_cast<std::size_t>(line.start))) expected.push_back(line.start);
  }
  const Offsets large = Build(path, kLargeSlices);
  EXPECT_EQ(large.size(), expected.size());
  EXPECT_EQ(large, expected);
  EXPECT_EQ(Build(path, kSmallSlices), large);
}

TEST_P(CarriageReturnAt80ListingTest, GivesTheSameIndexWithEitherSliceSize) {
  // A line of 80 characters whose last is a CR is examined as 79 characters and a piece holding the
  // CR, which is no entry start. With small slices the read-on that meets such a line's last 79
  // characters consumes its line feed too, so every slice still begins at a line start.
  ASSERT_TRUE(LinesFitIn79AndACarriageReturn(text, lines)) << "chosen as a listing of such lines";
  Offsets expected;
  for (const PhysicalLine& line : lines) {
    if (DotWithinNine(text, static_cast<std::size_t>(line.start))) expected.push_back(line.start);
  }
  const Offsets large = Build(path, kLargeSlices);
  EXPECT_EQ(large, expected);
  EXPECT_EQ(Build(path, kSmallSlices), expected);
}

TEST_P(RealListingTest, EngineStreamAndStandardStreamGiveTheSameResults) {
  for (const SliceSchedule largeSlices : {kSmallSlices, kLargeSlices}) {
    SCOPED_TRACE(largeSlices ? "large slices" : "small slices");
    const Offsets offsets = Build(path, largeSlices);
    EXPECT_EQ(offsets, Build(path, largeSlices, true));
    for (const char* word : {"the", "CP/M"}) {
      EXPECT_EQ(Search(path, offsets, word, largeSlices), Search(path, offsets, word, largeSlices, true)) << word;
    }
  }
}

TEST_P(LineStartEntriesListingTest, SearchGivesTheSameHitsWithEitherSliceSize) {
  const Offsets offsets = Build(path, kLargeSlices);
  ASSERT_FALSE(offsets.empty());
  ASSERT_TRUE(EntriesBeginLines(text, offsets)) << "chosen as a listing whose entries begin lines";
  for (const std::string word : {"the", "zip", "modem", "CP/M", "qxzzyqx"}) {
    SCOPED_TRACE(word);
    const std::vector<SearchHit> large = Search(path, offsets, word.c_str(), kLargeSlices);
    const std::vector<SearchHit> small = Search(path, offsets, word.c_str(), kSmallSlices);
    EXPECT_EQ(large, small);
    if (word == "qxzzyqx") {
      EXPECT_TRUE(large.empty());
    }
    // Each hit is a real match in its entry, the entry's first, and hits come in entry order.
    for (std::size_t i = 0; i < large.size(); ++i) {
      // The fields of a packed hit are copied out: gtest binds references to what it compares.
      const SearchHit hit = large[i];
      const std::int32_t entry = hit.entry;
      const std::int32_t entryStart = hit.entryStart;
      const std::int32_t entryEnd = hit.entryEnd;
      const std::int32_t matchOffset = hit.matchOffset;
      const std::int16_t matchLength = hit.matchLength;
      ASSERT_GE(entry, 0);
      ASSERT_LT(entry, static_cast<std::int32_t>(offsets.size()));
      if (i > 0) {
        ASSERT_GT(entry, std::int32_t{large[i - 1].entry});
      }
      const bool last = entry + 1 == static_cast<std::int32_t>(offsets.size());
      ASSERT_EQ(entryStart, offsets[entry]);
      ASSERT_EQ(entryEnd, last ? static_cast<std::int32_t>(text.size()) : offsets[entry + 1] - 1);
      ASSERT_EQ(matchLength, static_cast<std::int16_t>(word.size()));
      ASSERT_GE(matchOffset, entryStart);
      ASSERT_TRUE(MatchesAt(text, static_cast<std::size_t>(matchOffset), word)) << "at " << matchOffset;
      for (std::int32_t at = entryStart; at < matchOffset; ++at) {
        ASSERT_FALSE(MatchesAt(text, static_cast<std::size_t>(at), word)) << "an earlier match at " << at;
      }
    }
  }
}

// FNV-1a (64 bits) of the index file the offsets make for a listing of `length` bytes.
std::uint64_t IndexFileHash(std::int32_t length, const Offsets& offsets) {
  std::uint64_t hash = 0xcbf29ce484222325u;
  const auto word = [&hash](std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8) {
      hash ^= (bits >> shift) & 0xFFu;
      hash *= 0x100000001b3u;
    }
  };
  word(length);
  word(static_cast<std::int32_t>(offsets.size()));
  for (const std::int32_t offset : offsets) word(offset);
  return hash;
}

// Each real listing's index file as the build made it before colour codes were recognised (none
// of these listings has a code at the start of a line): its entries and its hash, with large and
// with small slices.
struct KnownIndex {
  const char* listing;
  std::size_t largeEntries;
  std::uint64_t largeHash;
  std::size_t smallEntries;
  std::uint64_t smallHash;
};
constexpr KnownIndex kKnownIndexes[] = {
    {"bfds-bfdslist-wildcat.txt", 379, 0x88a24d118c4600bdu, 379, 0x88a24d118c4600bdu},
    {"bfds-files.bbs", 845, 0x9a755de33c31e09eu, 845, 0x9a755de33c31e09eu},
    {"computer-country-ra-allfiles.lst", 1080, 0x24d12a21049bfb67u, 1080, 0x24d12a21049bfb67u},
    {"genie-cpm-cpmnov01.lst", 4021, 0x5972095de652cd5du, 4021, 0x5972095de652cd5du},
    {"superhackerdocs-files.bbs", 124, 0xd38529a369b67f56u, 124, 0xd38529a369b67f56u},
    {"textfiles-datastorm-bbsfiles.cat", 270, 0x2e07a09152dec732u, 270, 0x2e07a09152dec732u},
    {"textfiles-fuzzylogic.txt", 560, 0xda45cda66036afa2u, 560, 0xda45cda66036afa2u},
    {"textfiles-liberty-bell.txt", 87, 0x5f0a1d7186690ef3u, 87, 0x5f0a1d7186690ef3u},
    {"textfiles-snakepit-prodoor.txt", 101, 0xcd7a48814782aa1cu, 101, 0xcd7a48814782aa1cu},
    {"walnut-cpm-00-index.txt", 19575, 0xb93481f915b37f0cu, 19575, 0xb93481f915b37f0cu},
    {"walnut-cpm-arc-lbr-files.bbs", 88, 0xf980958c43b4d7d5u, 88, 0xf980958c43b4d7d5u},
    {"walnut-cpm-rbbs-all-dir.txt", 20010, 0xc494a0eee1418685u, 20010, 0xc494a0eee1418685u},
    {"walnut-cpm-soundpot-p-files.bbs", 322, 0xe95da1ece729bad2u, 323, 0x93f3bb8253549d61u},
    {"walnut-cpm-wc30-allfiles.txt", 20259, 0xb4af9d144dc30376u, 20300, 0x039ecc6564053b29u},
};

TEST_P(RealListingTest, IndexIsTheOneBuiltBeforeColourCodesWereRecognised) {
  const KnownIndex* known = nullptr;
  for (const KnownIndex& k : kKnownIndexes) {
    if (GetParam() == k.listing) known = &k;
  }
  if (known == nullptr) GTEST_SKIP() << "no index recorded for " << GetParam();
  const auto length = static_cast<std::int32_t>(text.size());
  const Offsets large = Build(path, kLargeSlices);
  EXPECT_EQ(large.size(), known->largeEntries);
  EXPECT_EQ(IndexFileHash(length, large), known->largeHash);
  const Offsets small = Build(path, kSmallSlices);
  EXPECT_EQ(small.size(), known->smallEntries);
  EXPECT_EQ(IndexFileHash(length, small), known->smallHash);
}

std::string TestName(const testing::TestParamInfo<std::string>& info) {
  std::string name;
  for (const char c : info.param) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Listings, RealListingTest, testing::ValuesIn(ListingFiles()), TestName);
INSTANTIATE_TEST_SUITE_P(Listings, ShortLineListingTest,
                         testing::ValuesIn(ListingsWhere([](const std::string&, const std::vector<PhysicalLine>& lines) {
                           return LongestLine(lines) <= 79;
                         })),
                         TestName);
INSTANTIATE_TEST_SUITE_P(Listings, CarriageReturnAt80ListingTest,
                         testing::ValuesIn(ListingsWhere(LinesFitIn79AndACarriageReturn)), TestName);
INSTANTIATE_TEST_SUITE_P(Listings, LineStartEntriesListingTest,
                         testing::ValuesIn(ListingsWhere([](const std::string& text, const std::vector<PhysicalLine>&) {
                           return EntriesBeginLines(text, fylex_test::BuildOffsets(text, kLargeSlices));
                         })),
                         TestName);
// With no listings folder (or no listing a suite applies to) the suites have no instances.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(RealListingTest);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ShortLineListingTest);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CarriageReturnAt80ListingTest);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(LineStartEntriesListingTest);

TEST(RealListingsTest, ListingsArePresent) {
  if (!std::filesystem::is_directory(kListingsDir)) {
    GTEST_SKIP() << "no real listings at " << kListingsDir << "; their tests are skipped";
  }
  EXPECT_FALSE(ListingFiles().empty()) << "the listings folder holds no listing";
}

}  // namespace
