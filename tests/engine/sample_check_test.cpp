// Open's check of a sample of the index's offsets against the listing: the samples whose bytes are in
// memory first, the others read at once or, when asked, left to the search that reads them; a left
// sample that begins no entry makes the index stale, whoever finds it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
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

}  // namespace
