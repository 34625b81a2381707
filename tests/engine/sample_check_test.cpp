// Open's check of a sample of the index's offsets against the listing: the samples whose bytes are in
// memory first, the others read at once or, when asked, left to the search that reads them; a left
// sample that begins no entry makes the index stale, whoever finds it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "engine/file_io.h"
#include "engine/listing_index.h"
#include "engine/listing_stream.h"
#include "engine/parallel_search.h"
#include "tests/engine/engine_test_support.h"

namespace {

using fylex_test::LittleEndianWords;
using fylex_test::TempDir;
using fylex_test::WriteBytes;

using Offsets = std::vector<std::int32_t>;

// Makes every PageCacheView answer as told for the test's length.
class CacheAnswer {
 public:
  explicit CacheAnswer(PageCacheView::Answer answer) { PageCacheView::SetAnswerForTests(answer); }
  ~CacheAnswer() { PageCacheView::SetAnswerForTests(PageCacheView::Answer::System); }
  CacheAnswer(const CacheAnswer&) = delete;
  CacheAnswer& operator=(const CacheAnswer&) = delete;
};

// Counts the hits handed over.
class Counter : public SearchReceiver {
 public:
  bool Receive(const SearchHit* hits, std::int32_t count, std::int32_t) override {
    counted += count;
    if (hits != nullptr) found.insert(found.end(), hits, hits + count);
    return true;
  }
  std::int64_t counted = 0;
  std::vector<SearchHit> found;
};

class SampleCheckTest : public testing::Test {
 protected:
  void SetUp() override {
    listingPath = dir.File("files-txt");
    indexPath = ListingIndex::IndexPathFor(listingPath);
  }

  // Writes a listing of `entries` one-line entries, "E<n>.ZIP" (behind `colourCodes`), and its valid
  // index file; answers the entries' offsets.
  Offsets WriteListingAndIndexOf(int entries, const std::string& colourCodes = "") {
    Offsets offsets;
    listing.clear();
    for (int n = 0; n < entries; ++n) {
      offsets.push_back(static_cast<std::int32_t>(listing.size()));
      listing += colourCodes + "E" + std::to_string(n) + ".ZIP\n";
    }
    std::vector<std::int32_t> words = {static_cast<std::int32_t>(listing.size()), entries};
    words.insert(words.end(), offsets.begin(), offsets.end());
    WriteBytes(listingPath, listing);
    WriteBytes(indexPath, LittleEndianWords(words));
    return offsets;
  }

  // The offsets Open samples: all of up to 258, else the first, the last and 256 spread between.
  static Offsets SampledOf(const Offsets& offsets) {
    const auto entries = static_cast<std::int64_t>(offsets.size());
    if (entries <= ListingIndex::kSampledOffsets) return offsets;
    Offsets sampled;
    for (std::int64_t k = 0; k < ListingIndex::kSampledOffsets; ++k) {
      sampled.push_back(offsets[static_cast<std::size_t>(k * (entries - 1) / (ListingIndex::kSampledOffsets - 1))]);
    }
    return sampled;
  }

  // Turns the "." of the entry at `offset` into "_": that line no longer begins an entry, and the
  // listing keeps its length.
  void SpoilEntryAt(std::int32_t offset) {
    const std::size_t dot = listing.find('.', static_cast<std::size_t>(offset));
    listing[dot] = '_';
    WriteBytes(listingPath, listing);
  }

  ListingState OpenIndex(ListingIndex& index, SampleCheck check) {
    stream = std::make_unique<ListingStream>(listingPath);
    EXPECT_TRUE(stream->is_open());
    return index.Open(indexPath, stream.get(), listingPath, check);
  }

  static std::vector<std::int32_t> Left(const ListingIndex& index) {
    return {index.LeftSamples().begin(), index.LeftSamples().end()};
  }

  TempDir dir;
  std::string listingPath;
  std::string indexPath;
  std::string listing;
  std::unique_ptr<ListingStream> stream;
};

TEST_F(SampleCheckTest, OnlySamplesNotInMemoryAreLeftAndOnlyWhenAsked) {
  for (const int entries : {10, 3000}) {
    const Offsets offsets = WriteListingAndIndexOf(entries);
    const Offsets sampled = SampledOf(offsets);
    struct Case {
      const char* name;
      PageCacheView::Answer cache;
      SampleCheck check;
      Offsets left;
    };
    const Case cases[] = {
        {"nothing in memory, left to the scan", PageCacheView::Answer::NoneHeld, SampleCheck::AsScanned, sampled},
        {"nothing in memory, read now", PageCacheView::Answer::NoneHeld, SampleCheck::Now, {}},
        {"all in memory, left to the scan", PageCacheView::Answer::AllHeld, SampleCheck::AsScanned, {}},
        {"all in memory, read now", PageCacheView::Answer::AllHeld, SampleCheck::Now, {}},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(entries) + " entries, " + c.name);
      const CacheAnswer answer(c.cache);
      ListingIndex index;
      ASSERT_EQ(OpenIndex(index, c.check), Done);
      EXPECT_EQ(Left(index), c.left);
      ASSERT_TRUE(index.Load());
      EXPECT_EQ(fylex_test::Elements(index), offsets);
      EXPECT_TRUE(index.CheckLeftSamples());
      EXPECT_EQ(index.GetState(), Done);
      EXPECT_TRUE(index.LeftSamples().empty());
    }
  }
}

TEST_F(SampleCheckTest, ASpoiledSampleIsStaleWhenReadAndWhenLeftIsFoundStaleLater) {
  const Offsets offsets = WriteListingAndIndexOf(3000);
  const Offsets sampled = SampledOf(offsets);
  // The first, one in the middle and the last sample.
  for (const std::size_t k : {std::size_t{0}, sampled.size() / 2, sampled.size() - 1}) {
    SCOPED_TRACE("sample " + std::to_string(k));
    WriteListingAndIndexOf(3000);
    SpoilEntryAt(sampled[k]);
    {
      const CacheAnswer answer(PageCacheView::Answer::AllHeld);
      ListingIndex index;
      EXPECT_EQ(OpenIndex(index, SampleCheck::AsScanned), Stale) << "in memory, it is read at once";
    }
    const CacheAnswer answer(PageCacheView::Answer::NoneHeld);
    {
      ListingIndex index;
      EXPECT_EQ(OpenIndex(index, SampleCheck::Now), Stale);
      EXPECT_TRUE(index.LeftSamples().empty());
    }
    ListingIndex index;
    ASSERT_EQ(OpenIndex(index, SampleCheck::AsScanned), Done);
    EXPECT_EQ(Left(index), sampled);
    ASSERT_TRUE(index.Load());
    EXPECT_FALSE(index.CheckLeftSamples());
    EXPECT_EQ(index.GetState(), Stale);
  }
}

TEST_F(SampleCheckTest, TheSearchChecksTheLeftSamplesAsItReadsThem) {
  const Offsets offsets = WriteListingAndIndexOf(3000);
  const Offsets sampled = SampledOf(offsets);
  struct Case {
    const char* name;
    std::int32_t spoiled;  // the entry offset spoiled, or -1
    bool cut;              // the listing cut after the index was opened, before its last entry
  };
  const Case cases[] = {
      {"a sound index", -1, false},
      {"the first sample spoiled", sampled.front(), false},
      {"a sample in the middle spoiled", sampled[sampled.size() / 2], false},
      {"the last sample spoiled", sampled.back(), false},
      {"an entry between samples spoiled: no sample sees it", offsets[1], false},
      {"the listing cut before the last sample", -1, true},
  };
  for (const Case& c : cases) {
    for (const int threads : {1, 2, 3, 8}) {
      for (const bool countOnly : {false, true}) {
        SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(threads) + " threads" + (countOnly ? ", counting" : ""));
        WriteListingAndIndexOf(3000);
        if (c.spoiled >= 0) SpoilEntryAt(c.spoiled);
        const CacheAnswer answer(PageCacheView::Answer::NoneHeld);
        ListingIndex index;
        ASSERT_EQ(OpenIndex(index, SampleCheck::AsScanned), Done);
        ASSERT_TRUE(index.Load());
        if (c.cut) {
          ASSERT_EQ(::truncate(listingPath.c_str(), offsets[2000]), 0);
        }
        ParallelSearch search(index, kLargeSlices, threads, 0);
        Counter counter;
        const SearchOutcome outcome = search.Run(stream->Descriptor(), "zip", counter,
                                                    countOnly ? SearchReport::CountOnly : SearchReport::Hits);
        const bool stale = c.cut || (c.spoiled >= 0 && std::count(sampled.begin(), sampled.end(), c.spoiled) > 0);
        EXPECT_EQ(outcome, stale ? SearchOutcome::IndexStale : SearchOutcome::Done);
        if (!stale) {
          // Each entry of the index holds the text once, the one whose line no sample looks at too.
          EXPECT_EQ(counter.counted, 3000);
          if (!countOnly) {
            EXPECT_EQ(counter.found.size(), 3000u);
          }
        }
      }
    }
  }
}

TEST_F(SampleCheckTest, ColouredNamesAreEntriesWhereverTheSamplesAreChecked) {
  // Codes longer than the nine characters before every name: each check reads the whole piece.
  for (const auto held : {PageCacheView::Answer::AllHeld, PageCacheView::Answer::NoneHeld}) {
    for (const int threads : {1, 3}) {
      SCOPED_TRACE(std::string(held == PageCacheView::Answer::AllHeld ? "in memory" : "left to the scan") + ", " +
                   std::to_string(threads) + " threads");
      WriteListingAndIndexOf(3000, "\x1b[0;1;33;44m@X0E");
      const CacheAnswer answer(held);
      ListingIndex index;
      ASSERT_EQ(OpenIndex(index, SampleCheck::AsScanned), Done);
      ASSERT_TRUE(index.Load());
      ParallelSearch search(index, kLargeSlices, threads, 0);
      Counter counter;
      EXPECT_EQ(search.Run(stream->Descriptor(), "zip", counter, SearchReport::CountOnly), SearchOutcome::Done);
      EXPECT_EQ(counter.counted, 3000);
    }
  }
}

TEST(PageCacheViewTest, BytesJustReadAreHeldAndNoFileCannotTell) {
  TempDir dir;
  const std::string path = dir.File("bytes");
  WriteBytes(path, std::string(3 * 4096 + 10, 'x'));
  const int descriptor = OpenRegularFile(path, O_RDONLY);
  ASSERT_GE(descriptor, 0);
  std::string read(3 * 4096 + 10, '\0');
  ASSERT_EQ(ReadFully(descriptor, read.data(), read.size(), 0), read.size());
  {
    const PageCacheView cache(descriptor, static_cast<std::int64_t>(read.size()));
    EXPECT_TRUE(cache.Tells());
    EXPECT_TRUE(cache.Holds(0, static_cast<std::int64_t>(read.size())));
    EXPECT_TRUE(cache.Holds(4096 - 4, 9)) << "across a page border";
    {
      const CacheAnswer answer(PageCacheView::Answer::NoneHeld);
      EXPECT_FALSE(cache.Holds(0, 9));
    }
  }
  ::close(descriptor);
  const PageCacheView none(-1, 100);
  EXPECT_FALSE(none.Tells());
  EXPECT_TRUE(none.Holds(0, 100)) << "what it cannot tell counts as in memory";
}

// With the system's own answer, a sample whose piece runs into a page that is not in memory is not
// taken from the part that is: its name, behind colour codes, lies past the page border. It is
// read whole when asked to be checked now, and left to the scan otherwise.
TEST_F(SampleCheckTest, APieceAcrossAPageBorderIsNotJudgedByItsFirstPage) {
  const std::int64_t page = ::sysconf(_SC_PAGESIZE);
  ASSERT_GT(page, 100);
  // Far enough from the start that nothing read there brings its pages in with it.
  const std::int64_t border = 128 * page;
  const std::string codes = "\x1b[0;1;33;44;5;7m\x1b[0;1;33;44;5;7m";  // 38 bytes of colour codes
  // One entry, then lines of blanks, which begin none, up to 20 bytes before the border.
  std::string filler = "FIRST.ZIP 1\n";
  while (static_cast<std::int64_t>(filler.size()) < border - 20 - 80) filler += std::string(79, ' ') + "\n";
  filler += std::string(static_cast<std::size_t>(border - 20 - static_cast<std::int64_t>(filler.size()) - 1), ' ') + "\n";
  const auto crossing = static_cast<std::int32_t>(filler.size());  // 20 bytes before the border
  ASSERT_EQ(crossing, border - 20);
  listing = filler + codes + "CROSSING.ZIP 2\n" + std::string(static_cast<std::size_t>(border), 'x') + "\nLAST.ZIP 3\n";
  WriteBytes(listingPath, listing);
  // The listing's own build gives the offsets, the crossing entry among them.
  Offsets offsets;
  {
    std::ifstream built(listingPath, std::ios::binary);
    ListingIndex index;
    ASSERT_EQ(index.Open(indexPath, &built), Pending);
    fylex_test::BuildToEnd(index, kLargeSlices);
    ASSERT_TRUE(index.Save());
    offsets = fylex_test::Elements(index);
  }
  ASSERT_EQ(offsets, (Offsets{0, crossing, static_cast<std::int32_t>(listing.size()) - 11})) << "every entry a sample";
  for (const SampleCheck check : {SampleCheck::Now, SampleCheck::AsScanned}) {
    SCOPED_TRACE(check == SampleCheck::Now ? "checked now" : "left to the scan");
    // The listing out of memory, then the page before the border alone read back in.
    const int descriptor = ::open(listingPath.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(descriptor, 0);
    ASSERT_EQ(::fdatasync(descriptor), 0);
    ASSERT_EQ(::posix_fadvise(descriptor, 0, 0, POSIX_FADV_DONTNEED), 0);
    ASSERT_EQ(::posix_fadvise(descriptor, 0, 0, POSIX_FADV_RANDOM), 0);
    char before[16];
    ASSERT_EQ(::pread(descriptor, before, sizeof before, border - page), static_cast<ssize_t>(sizeof before));
    {
      const PageCacheView cache(descriptor, static_cast<std::int64_t>(listing.size()));
      ASSERT_TRUE(cache.Holds(border - page, page)) << "the page before the border is in memory";
      // A file system whose files live in memory (tmpfs) keeps every page: nothing to show there.
      if (cache.Holds(border, 1)) GTEST_SKIP() << "the listing's pages cannot be put out of memory here";
    }
    ::close(descriptor);
    ListingIndex index;
    EXPECT_EQ(OpenIndex(index, check), Done);
    const Offsets left = Left(index);
    EXPECT_EQ(std::find(left.begin(), left.end(), crossing) != left.end(), check == SampleCheck::AsScanned);
    ASSERT_TRUE(index.Load());
    EXPECT_TRUE(index.CheckLeftSamples());
    EXPECT_EQ(index.GetState(), Done);
  }
}

}  // namespace
