// Searching a listing entry by entry in slices: one hit per entry at its first match.
#include "engine/listing_search.h"
#include "engine/search_slice.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "tests/engine/engine_test_support.h"

namespace {

using fylex_test::BuildToEnd;
using fylex_test::Elements;
using fylex_test::FillIndex;
using fylex_test::Hit;
using fylex_test::Hits;
using fylex_test::SearchHits;
using fylex_test::SearchToEnd;
using fylex_test::SliceName;
using fylex_test::UnwritableIndexPath;

using Offsets = std::vector<std::int32_t>;


// A listing of an optional preamble followed by entries, each given whole (with its line feeds),
// and the offsets at which the entries begin.
struct Listing {
  std::string text;
  Offsets offsets;

  Listing(const std::string& preamble, const std::vector<std::string>& entries) : text(preamble) {
    for (const std::string& entry : entries) {
      offsets.push_back(static_cast<std::int32_t>(text.size()));
      text += entry;
    }
  }
  std::int32_t Length() const { return static_cast<std::int32_t>(text.size()); }
  // The hit expected for a match at `matchOffset` in entry `entry`.
  SearchHit HitIn(std::int32_t entry, std::int32_t matchOffset, std::int16_t matchLength) const {
    const bool last = entry + 1 == static_cast<std::int32_t>(offsets.size());
    return Hit(entry, offsets[entry], last ? Length() : offsets[entry + 1] - 1, matchOffset, matchLength);
  }
  // Offset of the first occurrence of `text` (exactly as written) at or after `from`.
  std::int32_t At(const std::string& what, std::int32_t from = 0) const {
    const auto found = text.find(what, static_cast<std::size_t>(from));
    EXPECT_NE(found, std::string::npos) << what;
    return static_cast<std::int32_t>(found);
  }
};

class ListingSearchTest : public testing::TestWithParam<SliceSchedule> {};
INSTANTIATE_TEST_SUITE_P(BothSliceSizes, ListingSearchTest, testing::Values(kSmallSlices, kLargeSlices), SliceName);

TEST_P(ListingSearchTest, NewSearchIsPendingWithNoHits) {
  std::istringstream stream("A.TXT x\n", std::ios::in | std::ios::binary);
  const ListingSearch search(&stream);
  EXPECT_EQ(search.GetState(), Pending);
  EXPECT_EQ(search.GetNextEntry(), 0);
  EXPECT_EQ(search.GetCount(), 0);
  EXPECT_EQ(search.GetCapacity(), 2000);
  EXPECT_EQ(search.GetListingLength(), 8);
  EXPECT_EQ(std::int32_t{search.GetSpareSlot().entry}, -1);
}

TEST_P(ListingSearchTest, LettersMatchInEitherCase) {
  const Listing listing("", {"A.TXT DISK\n", "B.TXT Disk\n", "C.TXT disk\n", "D.TXT dIsK\n", "E.TXT dusk\n"});
  const std::vector<SearchHit> expected = {listing.HitIn(0, 6, 4), listing.HitIn(1, 17, 4), listing.HitIn(2, 28, 4),
                                           listing.HitIn(3, 39, 4)};
  EXPECT_EQ(SearchHits(listing.text, listing.offsets, "disk", GetParam()), expected);
  EXPECT_EQ(SearchHits(listing.text, listing.offsets, "DISK", GetParam()), expected);
}

TEST_P(ListingSearchTest, HighBytesAndPunctuationMatchOnlyThemselves) {
  const Listing listing("", {"A.TXT caf\xC4 @home [x]\n", "B.TXT caf\xE4 `home {x}\n"});
  struct Case {
    const char* text;
    std::vector<SearchHit> expected;
  };
  const Case cases[] = {
      {"caf\xC4", {listing.HitIn(0, 6, 4)}},
      {"CAF\xE4", {listing.HitIn(1, listing.At("caf\xE4"), 4)}},
      {"@home", {listing.HitIn(0, listing.At("@home"), 5)}},
      {"`HOME", {listing.HitIn(1, listing.At("`home"), 5)}},
      {"[x]", {listing.HitIn(0, listing.At("[x]"), 3)}},
      {"{X}", {listing.HitIn(1, listing.At("{x}"), 3)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(SearchHits(listing.text, listing.offsets, c.text, GetParam()), c.expected);
  }
}

TEST_P(ListingSearchTest, OneHitPerEntryAtTheFirstOccurrence) {
  const Listing listing("", {"A.TXT disk one, disk two\n  and a third disk\n", "B.TXT nothing here\n",
                             "C.TXT the DISK again\n"});
  const std::vector<SearchHit> expected = {listing.HitIn(0, 6, 4), listing.HitIn(2, listing.At("DISK"), 4)};
  EXPECT_EQ(SearchHits(listing.text, listing.offsets, "disk", GetParam()), expected);
}

TEST_P(ListingSearchTest, OverlappingPrefixIsFound) {
  const Listing listing("", {"A.TXT aaab\n"});
  EXPECT_EQ(SearchHits(listing.text, listing.offsets, "aab", GetParam()),
            (std::vector<SearchHit>{listing.HitIn(0, 7, 3)}));
}

TEST_P(ListingSearchTest, EntryEndIsTheByteBeforeTheNextEntryOrTheListingLength) {
  const Listing listing("", {"A.TXT modem\n", "B.TXT modem\n  more text\n", "C.TXT modem\n"});
  const std::vector<SearchHit> hits = SearchHits(listing.text, listing.offsets, "modem", GetParam());
  ASSERT_EQ(hits.size(), 3u);
  EXPECT_EQ(std::int32_t{hits[0].entryEnd}, 11);
  EXPECT_EQ(std::int32_t{hits[1].entryEnd}, listing.offsets[2] - 1);
  EXPECT_EQ(std::int32_t{hits[2].entryEnd}, listing.Length()) << "the last entry ends at the listing length itself";
  for (std::int32_t entry = 0; entry < 3; ++entry) {
    EXPECT_EQ(hits[entry], listing.HitIn(entry, listing.offsets[entry] + 6, 5));
  }
}

TEST_P(ListingSearchTest, TextBeforeTheFirstEntryIsNeverSearched) {
  const Listing listing("A disk listing\nof disk files\n", {"README.TXT nothing\n"});
  EXPECT_TRUE(SearchHits(listing.text, listing.offsets, "disk", GetParam()).empty());
  const Listing withHit("A disk listing\n", {"README.TXT a DISK\n"});
  EXPECT_EQ(SearchHits(withHit.text, withHit.offsets, "disk", GetParam()),
            (std::vector<SearchHit>{withHit.HitIn(0, withHit.At("DISK"), 4)}));
}

TEST_P(ListingSearchTest, TextAfterTheLastEntrysFirstLineBelongsToTheLastEntry) {
  const Listing listing("", {"A.TXT first\n", "README.TXT notes\n  more lines\n\n  and a modem at the end"});
  EXPECT_EQ(SearchHits(listing.text, listing.offsets, "modem", GetParam()),
            (std::vector<SearchHit>{listing.HitIn(1, listing.At("modem"), 5)}));
}

TEST_P(ListingSearchTest, MatchAtTheVeryEndOfTheListing) {
  const Listing listing("", {"A.TXT x\n", "B.TXT ends with zip"});
  EXPECT_EQ(SearchHits(listing.text, listing.offsets, "ZIP", GetParam()),
            (std::vector<SearchHit>{listing.HitIn(1, listing.Length() - 3, 3)}));
}

TEST_P(ListingSearchTest, IndexWithoutEntriesFinishesAtTheFirstSlice) {
  std::istringstream stream("disk disk disk\n", std::ios::in | std::ios::binary);
  ListingIndex index;
  ListingSearch search(&stream);
  search.SearchSlice(index, "disk", GetParam());
  EXPECT_EQ(search.GetState(), Done);
  EXPECT_EQ(search.GetCount(), 0);
  EXPECT_EQ(search.GetNextEntry(), 0);
}

TEST_P(ListingSearchTest, ZeroBytesDoNotEndTheSlice) {
  const Listing listing("", {std::string("A.TXT \0\0 a disk\n", 16), std::string("B.TXT \0", 7) + "\n",
                             std::string("C.TXT\0disk\n", 11)});
  const std::vector<SearchHit> expected = {listing.HitIn(0, 11, 4), listing.HitIn(2, listing.offsets[2] + 6, 4)};
  EXPECT_EQ(SearchHits(listing.text, listing.offsets, "disk", GetParam()), expected);
}

TEST_P(ListingSearchTest, MoreThan2000HitsAreAllKeptInOrder) {
  std::vector<std::string> entries;
  for (int n = 0; n < 2600; ++n) entries.push_back("F" + std::to_string(n) + ".ZIP a modem program\n");
  const Listing listing("Header\n", entries);
  std::istringstream stream(listing.text, std::ios::in | std::ios::binary);
  ListingIndex index;
  FillIndex(index, listing.offsets);
  ListingSearch search(&stream);
  SearchToEnd(search, index, "MODEM", GetParam());
  ASSERT_EQ(search.GetCount(), 2600);
  EXPECT_EQ(search.GetCapacity(), 3000);
  for (std::int32_t n = 0; n < 2600; ++n) {
    const std::int32_t match = listing.offsets[n] + static_cast<std::int32_t>(std::to_string(n).size()) + 8;
    ASSERT_EQ(search[n], listing.HitIn(n, match, 5)) << "hit " << n;
  }
}

TEST(ListingSearchSliceTest, SmallSlicesTakeAtMostTwoEntries) {
  // nextEntry after each slice, for listings of one to five entries, every entry holding a hit.
  struct Case {
    int entries;
    std::vector<std::int32_t> nextEntries;
  };
  const Case cases[] = {
      {1, {1}}, {2, {1, 2}}, {3, {2, 3}}, {4, {2, 3, 4}}, {5, {2, 4, 5}}, {6, {2, 4, 5, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.entries << " entries");
    std::vector<std::string> entries;
    for (int n = 0; n < c.entries; ++n) entries.push_back("E" + std::to_string(n) + ".TXT zip\n  zip again\n");
    const Listing listing("", entries);
    std::istringstream stream(listing.text, std::ios::in | std::ios::binary);
    ListingIndex index;
    FillIndex(index, listing.offsets);
    ListingSearch search(&stream);
    for (std::size_t slice = 0; slice < c.nextEntries.size(); ++slice) {
      SCOPED_TRACE(testing::Message() << "slice " << slice);
      ASSERT_NE(search.GetState(), Done);
      search.SearchSlice(index, "zip", kSmallSlices);
      EXPECT_EQ(search.GetNextEntry(), c.nextEntries[slice]);
      EXPECT_EQ(search.GetCount(), c.nextEntries[slice]) << "each searched entry has given its hit";
      EXPECT_EQ(search.GetState(), slice + 1 == c.nextEntries.size() ? Done : Pending);
    }
    for (std::int32_t n = 0; n < c.entries; ++n) EXPECT_EQ(search[n], listing.HitIn(n, listing.offsets[n] + 7, 3));
  }
}

TEST(ListingSearchSliceTest, PercentDoneFollowsTheLastEntrySearched) {
  // Five entries of 20 bytes; small slices search two entries, then two, then the last one.
  std::vector<std::string> entries;
  for (int n = 0; n < 5; ++n) entries.push_back("E" + std::to_string(n) + ".TXT" + std::string(13, ' ') + "\n");
  const Listing listing("", entries);
  ASSERT_EQ(listing.Length(), 100);
  std::istringstream stream(listing.text, std::ios::in | std::ios::binary);
  ListingIndex index;
  (void)index.Open(UnwritableIndexPath(), &stream);
  BuildToEnd(index, kLargeSlices);
  ASSERT_EQ(Elements(index), listing.offsets);
  ListingSearch search(&stream);
  EXPECT_EQ(search.EntriesSearched(index), 0);
  EXPECT_EQ(search.PercentDone(index), 0) << "nothing searched yet";
  const struct {
    std::int32_t searched;
    std::int32_t percent;
  } slices[] = {{2, 20}, {4, 60}, {5, 80}};
  for (const auto& slice : slices) {
    SCOPED_TRACE(testing::Message() << slice.searched << " entries searched");
    ASSERT_FALSE(IsFinished(search.GetState()));
    search.SearchSlice(index, "zip", kSmallSlices);
    EXPECT_EQ(search.EntriesSearched(index), slice.searched);
    EXPECT_EQ(search.PercentDone(index), slice.percent);
  }
  EXPECT_TRUE(IsFinished(search.GetState()));
}

TEST(ListingSearchSliceTest, EntriesSearchedIsBoundedByTheIndex) {
  std::istringstream stream("A.TXT\nB.TXT\nC.TXT\n", std::ios::in | std::ios::binary);
  ListingIndex index;
  FillIndex(index, {0, 6, 12});
  ListingSearch search(&stream);
  SearchToEnd(search, index, "txt", kSmallSlices);
  ASSERT_EQ(search.GetNextEntry(), 3);
  // An index of fewer entries than the search went through, as one being rebuilt holds.
  ListingIndex shorter;
  FillIndex(shorter, {0});
  EXPECT_EQ(search.EntriesSearched(index), 3);
  EXPECT_EQ(search.EntriesSearched(shorter), 1);
  EXPECT_EQ(search.PercentDone(shorter), 0) << "the index has no listing length";
}

TEST(ListingSearchSliceTest, LargeSlicesTakeEveryEntryWithin32767Bytes) {
  // Entries every 20 bytes. From entry 0 the slice reaches entry 32767 / 20 = 1638 (offset 32760),
  // which begins the next slice; from there 65527 / 20 = 3276, then 98287 / 20 = 4914. From 4914 the
  // reach passes the last entry, 4999, which so ends the slice; a last slice takes entry 4999 alone
  // to the end of the listing.
  std::vector<std::string> entries;
  for (int n = 0; n < 5000; ++n) {
    std::string entry = "N" + std::to_string(10000 + n) + ".ZIP modem";
    entry.resize(19, ' ');
    entries.push_back(entry + "\n");
  }
  const Listing listing("", entries);
  ASSERT_EQ(listing.Length(), 100000);
  std::istringstream stream(listing.text, std::ios::in | std::ios::binary);
  ListingIndex index;
  FillIndex(index, listing.offsets);
  ListingSearch search(&stream);
  const std::vector<std::int32_t> nextEntries = {1638, 3276, 4914, 4999, 5000};
  for (const std::int32_t next : nextEntries) {
    search.SearchSlice(index, "MODEM", kLargeSlices);
    EXPECT_EQ(search.GetNextEntry(), next);
    EXPECT_EQ(search.GetCount(), next);
  }
  EXPECT_EQ(search.GetState(), Done);
  for (std::int32_t n = 0; n < 5000; ++n) ASSERT_EQ(search[n], listing.HitIn(n, 20 * n + 11, 5)) << "hit " << n;
}

TEST(ListingSearchSliceTest, LargeSlicesOnShortListingTakeAllButTheLastEntryThenTheRest) {
  const Listing listing("", {"A.TXT zip\n", "B.TXT zip\n", "C.TXT zip\n", "D.TXT zip\n"});
  std::istringstream stream(listing.text, std::ios::in | std::ios::binary);
  ListingIndex index;
  FillIndex(index, listing.offsets);
  ListingSearch search(&stream);
  search.SearchSlice(index, "zip", kLargeSlices);
  EXPECT_EQ(search.GetNextEntry(), 3);
  EXPECT_EQ(search.GetCount(), 3);
  EXPECT_EQ(search.GetState(), Pending);
  search.SearchSlice(index, "zip", kLargeSlices);
  EXPECT_EQ(search.GetNextEntry(), 4);
  EXPECT_EQ(search.GetCount(), 4);
  EXPECT_EQ(search.GetState(), Done);
  search.SearchSlice(index, "zip", kLargeSlices);
  EXPECT_EQ(search.GetCount(), 4) << "a finished search does nothing more";
}

TEST(ListingSearchSliceTest, OneByteEntryWithNothingToReadDoesNotEndTheSearch) {
  // Entry 0 is the single byte before entry 1; that byte is left out of the slice, which so reads
  // nothing, and the search goes on to entry 1.
  const std::string text = "Xdisk";
  std::istringstream stream(text, std::ios::in | std::ios::binary);
  ListingIndex index;
  FillIndex(index, {0, 1});
  ListingSearch search(&stream);
  search.SearchSlice(index, "disk", kLargeSlices);
  EXPECT_EQ(search.GetNextEntry(), 1);
  EXPECT_EQ(search.GetState(), Pending);
  search.SearchSlice(index, "disk", kLargeSlices);
  EXPECT_EQ(search.GetState(), Done);
  EXPECT_EQ(Hits(search), (std::vector<SearchHit>{Hit(1, 1, 5, 1, 4)}));
}

TEST(ListingSearchSliceTest, BytesLeftInTheBufferByAnEarlierSliceAreNotSearched) {
  // Small slices: the first reads entries 0 and 1, with "disk" at buffer position 10; the second
  // reads entry 2, six bytes, after which the buffer still holds that "disk".
  const Listing listing("", {"A.TXT     disk\n", "B.TXT\n", "C.TXT\n"});
  EXPECT_EQ(SearchHits(listing.text, listing.offsets, "disk", kSmallSlices),
            (std::vector<SearchHit>{listing.HitIn(0, 10, 4)}));
}

TEST(ListingSearchSliceTest, HitArrayThatCannotGrowKeepsTheFirst2000AndFinishes) {
  std::vector<std::string> entries;
  for (int n = 0; n < 2300; ++n) entries.push_back("F.ZIP modem\n");
  const Listing listing("", entries);
  std::istringstream stream(listing.text, std::ios::in | std::ios::binary);
  ListingIndex index;
  FillIndex(index, listing.offsets);
  ListingSearch search(&stream);
  {
    const fylex_test::HeapLimit limit(search.GetBlockBytes());
    SearchToEnd(search, index, "modem", kLargeSlices);
  }
  EXPECT_EQ(search.GetNextEntry(), 2300);
  ASSERT_EQ(search.GetCount(), 2000);
  for (std::int32_t n = 0; n < 2000; ++n) ASSERT_EQ(search[n], listing.HitIn(n, 12 * n + 6, 5));
  EXPECT_TRUE(search.IsIncomplete()) << "the caller is told the hits are short";

  // With room for every hit the search is complete.
  std::istringstream again(listing.text, std::ios::in | std::ios::binary);
  ListingSearch whole(&again);
  SearchToEnd(whole, index, "modem", kLargeSlices);
  EXPECT_EQ(whole.GetCount(), 2300);
  EXPECT_FALSE(whole.IsIncomplete());
}

TEST(ListingSearchSliceTest, HitsStoppedByTheHeapWithinASliceEndWhereAddingEachWouldHave) {
  // 4,500 entries of 12 bytes in two large slices, each entry a hit: the second slice's hits cross
  // the growth steps at 3,000 and 4,000, where the heap stops granting room.
  std::vector<std::string> entries;
  for (int n = 0; n < 4500; ++n) entries.push_back("F.ZIP modem\n");
  const Listing listing("", entries);
  ListingIndex index;
  FillIndex(index, listing.offsets);
  struct Case {
    std::int32_t grantedSlots;  // 0: no limit
    std::int32_t kept;
    std::int32_t capacity;
  };
  for (const Case c : {Case{3001, 3000, 3000}, Case{4001, 4000, 4000}, Case{0, 4500, 5000}}) {
    SCOPED_TRACE(testing::Message() << "granted " << c.grantedSlots);
    std::istringstream stream(listing.text, std::ios::in | std::ios::binary);
    ListingSearch search(&stream);
    {
      const fylex_test::HeapLimit limit(c.grantedSlots > 0 ? static_cast<std::size_t>(c.grantedSlots) * sizeof(SearchHit)
                                                           : std::numeric_limits<std::size_t>::max());
      SearchToEnd(search, index, "modem", kLargeSlices);
    }
    EXPECT_EQ(search.GetNextEntry(), 4500);
    ASSERT_EQ(search.GetCount(), c.kept);
    EXPECT_EQ(search.GetCapacity(), c.capacity);
    for (std::int32_t n = 0; n < c.kept; ++n) ASSERT_EQ(search[n], listing.HitIn(n, 12 * n + 6, 5)) << "hit " << n;
    EXPECT_EQ(search.IsIncomplete(), c.kept < 4500);
  }
}

TEST_P(ListingSearchTest, ListingShorterThanTheIndexSaysEndsTheSearch) {
  // The listing was cut after the index was built: the slice that reads nothing ends the search.
  std::istringstream stream("A.TXT zip\n", std::ios::in | std::ios::binary);
  ListingIndex index;
  FillIndex(index, {0, 10, 20, 30, 40, 50});
  ListingSearch search(&stream);
  SearchToEnd(search, index, "zip", GetParam());
  EXPECT_EQ(search.GetCount(), 1);
  EXPECT_EQ(std::int32_t{search[0].matchOffset}, 6);
}

TEST_P(ListingSearchTest, EverySlicePositionsTheStreamItself) {
  // Windows read the shared listing stream between slices; the search must not depend on where they
  // leave it, nor on an end-of-file state.
  std::vector<std::string> entries;
  for (int n = 0; n < 9; ++n) entries.push_back("E" + std::to_string(n) + ".TXT" + (n % 2 ? " CP/M" : " MS-DOS") + "\n");
  const Listing listing("", entries);
  std::istringstream stream(listing.text, std::ios::in | std::ios::binary);
  ListingIndex index;
  FillIndex(index, listing.offsets);
  ListingSearch search(&stream);
  int calls = 0;
  while (search.GetState() != Done && calls < 100) {
    search.SearchSlice(index, "cp/m", GetParam());
    ++calls;
    stream.clear();
    stream.seekg(3);
    std::string line;
    std::getline(stream, line);
    stream.seekg(0, std::ios::end);
    stream.get();  // leaves eofbit and failbit set
  }
  std::vector<SearchHit> expected;
  for (std::int32_t n = 1; n < 9; n += 2) expected.push_back(listing.HitIn(n, listing.offsets[n] + 7, 4));
  EXPECT_EQ(Hits(search), expected);
}

TEST_P(ListingSearchTest, SearchAfterABuildOnTheSameStream) {
  const std::string text = "My BBS files\r\nMODEM.ZIP  A modem program\r\n  for CP/M\r\nTERM.ARC   Another modem tool\r\n";
  std::istringstream stream(text, std::ios::in | std::ios::binary);
  ListingIndex index;
  (void)index.Open(UnwritableIndexPath(), &stream);
  BuildToEnd(index, GetParam());
  ASSERT_EQ(index.GetCount(), 2);
  ListingSearch search(&stream);
  SearchToEnd(search, index, "modem", GetParam());
  const Listing listing("My BBS files\r\n",
                        {"MODEM.ZIP  A modem program\r\n  for CP/M\r\n", "TERM.ARC   Another modem tool\r\n"});
  ASSERT_EQ(listing.text, text);
  EXPECT_EQ(Hits(search), (std::vector<SearchHit>{listing.HitIn(0, 14, 5), listing.HitIn(1, listing.At("modem tool"), 5)}));
}

// Listings with an entry longer than one search slice holds.
class LongEntrySearchTest : public testing::TestWithParam<SliceSchedule> {};
INSTANTIATE_TEST_SUITE_P(BothSliceSizes, LongEntrySearchTest, testing::Values(kSmallSlices, kLargeSlices), SliceName);

// Entry 0 spans 0..39999 (its line feed at 39999), entry 1 begins at 40000 and entry 2 at 40014: the
// successor of entry 0 begins more than 32,767 bytes after it. `matches` places "disk" in entry 0.
Listing LongFirstEntry(const std::vector<std::int32_t>& matches, bool lineFeedAtEnd = true) {
  std::string big = "BIG.TXT  a long entry\n";
  while (big.size() < 40000) big += std::string(59, 'x') + "\n";
  big.resize(40000);
  if (lineFeedAtEnd) big.back() = '\n';
  for (const std::int32_t at : matches) big.replace(static_cast<std::size_t>(at), 4, "disk");
  return Listing("", {big, "NEXT.TXT disk\n", "LAST.TXT disk\n"});
}

TEST_P(LongEntrySearchTest, EntryLongerThanASliceIsSearchedInFull) {
  // A search slice reads at most 32,766 bytes, so an entry longer than that is read in parts; a match
  // across the border of two parts, or near the entry's end, is found all the same.
  struct Case {
    const char* name;
    std::vector<std::int32_t> matches;
    std::int32_t expected;
  };
  const Case cases[] = {
      {"early", {100}, 100},
      {"ending at the first part's last byte", {32762}, 32762},
      {"one byte into the second part", {32763}, 32763},
      {"across the border", {32764}, 32764},
      {"starting at the first part's last byte", {32765}, 32765},
      {"starting right after the first part", {32766}, 32766},
      {"near the end, before the line feed", {39995}, 39995},
      {"the first of two, across the border", {32764, 39000}, 32764},
      {"the first of two, before the border", {32000, 32764}, 32000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Listing listing = LongFirstEntry(c.matches);
    ASSERT_EQ(listing.offsets, (Offsets{0, 40000, 40014}));
    std::istringstream stream(listing.text, std::ios::in | std::ios::binary);
    ListingIndex index;
    FillIndex(index, listing.offsets);
    ListingSearch search(&stream);
    search.SearchSlice(index, "DISK", GetParam());
    EXPECT_EQ(search.GetNextEntry(), 1) << "the long entry is searched alone";
    EXPECT_EQ(Hits(search), (std::vector<SearchHit>{listing.HitIn(0, c.expected, 4)}));
    SearchToEnd(search, index, "DISK", GetParam());
    EXPECT_EQ(Hits(search), (std::vector<SearchHit>{listing.HitIn(0, c.expected, 4), listing.HitIn(1, 40009, 4),
                                                    listing.HitIn(2, 40023, 4)}));
    EXPECT_EQ(search.GetNextEntry(), 3);
  }
}

TEST_P(LongEntrySearchTest, LongEntryWithoutAMatchStillLeadsToTheLaterEntries) {
  const Listing listing = LongFirstEntry({});
  EXPECT_EQ(SearchHits(listing.text, listing.offsets, "disk", GetParam()),
            (std::vector<SearchHit>{listing.HitIn(1, 40009, 4), listing.HitIn(2, 40023, 4)}));
}

TEST_P(LongEntrySearchTest, LongEntrysLastByteIsSearchedWhenItIsSearchedAlone) {
  // Entry 0 ends in "disk" right up to its last byte, with no line feed before entry 1.
  const Listing listing = LongFirstEntry({39996}, false);
  ASSERT_EQ(listing.text.substr(39996, 5), "diskN");
  EXPECT_EQ(SearchHits(listing.text, listing.offsets, "disk", GetParam()),
            (std::vector<SearchHit>{listing.HitIn(0, 39996, 4), listing.HitIn(1, 40009, 4), listing.HitIn(2, 40023, 4)}));
}

TEST_P(LongEntrySearchTest, LongLastEntryIsSearchedToTheEndOfTheListing) {
  // Entry 1 runs from 100 to the end of a 50,100-byte listing.
  struct Case {
    const char* name;
    std::vector<std::int32_t> matches;
    std::int32_t expected;
  };
  const Case cases[] = {
      {"across the first border", {100 + 32764}, 100 + 32764},
      {"the listing's last four bytes", {50096}, 50096},
      {"the first of two", {50000, 50096}, 50000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string last = "LAST.TXT  long\n";
    while (last.size() < 50000) last += std::string(49, 'y') + "\n";
    last.resize(50000);
    for (const std::int32_t at : c.matches) last.replace(static_cast<std::size_t>(at - 100), 4, "disk");
    const Listing listing("", {"A.TXT  short" + std::string(87, ' ') + "\n", last});
    ASSERT_EQ(listing.offsets, (Offsets{0, 100}));
    ASSERT_EQ(listing.Length(), 50100);
    const std::vector<SearchHit> hits = SearchHits(listing.text, listing.offsets, "disk", GetParam());
    EXPECT_EQ(hits, (std::vector<SearchHit>{listing.HitIn(1, c.expected, 4)}));
    if (!hits.empty()) {
      EXPECT_EQ(std::int32_t{hits[0].entryEnd}, 50100);
    }
  }
}

TEST_P(LongEntrySearchTest, SlicesAroundTheLongestThatIsReadInOne) {
  // Entries at 0, 20000 and b; entries 0 and 1 together are b - 1 bytes without the line feed before
  // entry 2, which is one slice up to 32,766 bytes and more than one beyond. Either way the match at
  // b - 5 is entry 1's and entry 2's own match is found too.
  for (const std::int32_t b : {32765, 32766, 32767, 32768, 32769}) {
    SCOPED_TRACE(testing::Message() << "entry 2 at " << b);
    std::string text = "A.TXT\n" + std::string(20000 - 7, 'x') + "\n";
    text += "B.TXT\n" + std::string(static_cast<std::size_t>(b) - 20000 - 7, 'y') + "\n";
    text.replace(static_cast<std::size_t>(b) - 5, 4, "disk");
    text += "C.TXT disk\n";
    const Offsets offsets = {0, 20000, b};
    ASSERT_EQ(text.size(), static_cast<std::size_t>(b) + 11);
    const std::vector<SearchHit> expected = {Hit(1, 20000, b - 1, b - 5, 4),
                                             Hit(2, b, static_cast<std::int32_t>(text.size()), b + 6, 4)};
    EXPECT_EQ(SearchHits(text, offsets, "disk", GetParam()), expected);
  }
}

TEST_P(LongEntrySearchTest, SeveralLongEntriesInARow) {
  // Three entries of 40,000 bytes each and a short last one; each holds one match near its end.
  std::vector<std::string> entries;
  for (int n = 0; n < 3; ++n) {
    std::string entry = "LONG" + std::to_string(n) + ".TXT\n" + std::string(39990, 'z');
    entry.resize(39999);
    entry.replace(39990, 5, "modem");
    entries.push_back(entry + "\n");
  }
  entries.push_back("END.TXT modem\n");
  const Listing listing("", entries);
  const std::vector<SearchHit> expected = {listing.HitIn(0, 39990, 5), listing.HitIn(1, 79990, 5),
                                           listing.HitIn(2, 119990, 5), listing.HitIn(3, 120008, 5)};
  EXPECT_EQ(SearchHits(listing.text, listing.offsets, "modem", GetParam()), expected);
}

}  // namespace

namespace {

TEST(EntryLookupTest, EveryOffsetFromEveryEntryFindsTheLastEntryBeginningAtOrBeforeIt) {
  // Gaps of one byte and more, so that an offset may lie a few entries on (counted) or many (galloped).
  std::vector<std::int32_t> offsets;
  std::int32_t start = 0;
  for (int entry = 0; entry < 60; ++entry) {
    offsets.push_back(start);
    start += 1 + (entry * 7) % 5;
  }
  const auto entries = static_cast<std::int32_t>(offsets.size());
  for (std::int32_t from = 0; from < entries; ++from) {
    for (std::int32_t offset = offsets[static_cast<std::size_t>(from)]; offset <= start + 3; ++offset) {
      std::int32_t expected = from;
      while (expected + 1 < entries && offsets[static_cast<std::size_t>(expected + 1)] <= offset) ++expected;
      SCOPED_TRACE(testing::Message() << "from " << from << ", offset " << offset);
      EXPECT_EQ(EntryHolding(offsets.data(), entries, from, offset), expected);
      EXPECT_EQ(GallopToEntry(offsets.data(), entries, from, offset), expected);
    }
  }
}

// A damaged index may hold any offsets: the entry before the least one ends at it, never past the
// greatest (an overflow would wrap to it).
TEST(EntryLookupTest, EntryEndOfOffsetsThatDoNotAscendNeverOverflows) {
  const std::int32_t least = std::numeric_limits<std::int32_t>::min();
  const Offsets offsets{100, least, 0, 50};
  EXPECT_EQ(EntryEnd(offsets.data(), 4, 0, 999), least);
  EXPECT_EQ(EntryEnd(offsets.data(), 4, 1, 999), -1);
  EXPECT_EQ(EntryEnd(offsets.data(), 4, 2, 999), 49);
  EXPECT_EQ(EntryEnd(offsets.data(), 4, 3, 999), 999) << "the last entry ends at the listing's length";
}

TEST(EntryLookupTest, HitsSomeEntriesApartAreAllFoundInTheirEntries) {
  // One entry in every `spacing` holds the text: the next hit lies just within, at or just beyond
  // the entries the lookup counts before it gallops.
  for (const int spacing : {1, 7, 8, 9, 16, 17, 40}) {
    SCOPED_TRACE(testing::Message() << "every " << spacing << " entries");
    std::string listing;
    Offsets offsets;
    std::vector<SearchHit> expected;
    for (int entry = 0; entry < 200; ++entry) {
      const auto entryStart = static_cast<std::int32_t>(listing.size());
      offsets.push_back(entryStart);
      const bool holds = entry % spacing == 0;
      listing += "FILE" + std::to_string(entry) + ".ZIP " + (holds ? "a Kermit port" : "a modem tool") + "\n";
      if (holds) {
        const auto at = static_cast<std::int32_t>(listing.find("Kermit", static_cast<std::size_t>(entryStart)));
        expected.push_back(Hit(entry, entryStart, static_cast<std::int32_t>(listing.size()) - 1, at, 6));
      }
    }
    // The listing's last entry ends at the listing's length.
    if (expected.back().entry == 199) expected.back().entryEnd = static_cast<std::int32_t>(listing.size());
    for (const SliceSchedule largeSlices : {kSmallSlices, kLargeSlices}) {
      SCOPED_TRACE(largeSlices == kLargeSlices ? "large slices" : "small slices");
      EXPECT_EQ(SearchHits(listing, offsets, "kermit", largeSlices), expected);
    }
  }
}

}  // namespace
