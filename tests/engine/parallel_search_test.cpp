// The threaded search against the sliced search it stands in for: the same hits in the same order,
// whatever the number of threads, on real and generated listings with either slice size; a receiver
// that stops it, and a listing cut while it runs.
#include "engine/parallel_search.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/file_io.h"
#include "engine/listing_index.h"
#include "engine/listing_search.h"
#include "engine/listing_stream.h"
#include "engine/mapped_listing.h"
#include "tests/engine/engine_test_support.h"
#include "tests/test_support/work_threads.h"

namespace {

using fylex_test::BuildOffsets;
using fylex_test::BuildToEnd;
using fylex_test::FillIndex;
using fylex_test::Hits;
using fylex_test::ReadBytes;
using fylex_test::SearchToEnd;
using fylex_test::TempDir;
using fylex_test::WriteBytes;

using Offsets = std::vector<std::int32_t>;

const char kListingsDir[] = FYLEX_LISTINGS_DIR;

// Keeps every hit handed over, checking that the entries come in order and the batches follow on.
class Collector : public SearchReceiver {
 public:
  bool Receive(const SearchHit* hits, std::int32_t count, std::int32_t nextEntry) override {
    EXPECT_GE(nextEntry, lastNextEntry) << "batches out of order";
    lastNextEntry = nextEntry;
    counted += count;
    ++batches;
    if (hits != nullptr) {
      for (std::int32_t i = 0; i < count; ++i) {
        EXPECT_LT(hits[i].entry, nextEntry);
        found.push_back(hits[i]);
      }
    }
    return batches < stopAfter;
  }

  std::vector<SearchHit> found;
  std::int64_t counted = 0;
  int batches = 0;
  int stopAfter = 1 << 30;
  std::int32_t lastNextEntry = 0;
};

// The hits of the sliced search of the listing at `path`, over an index holding `offsets`.
std::vector<SearchHit> SlicedHits(const std::string& path, const Offsets& offsets, const char* text, SliceSchedule slices) {
  ListingStream stream(path);
  ListingIndex index;
  FillIndex(index, offsets);
  ListingSearch search(&stream);
  SearchToEnd(search, index, text, slices);
  return Hits(search);
}

// Every hit in `found` is one of `all`'s, in `all`'s order (a cut search hands over a part of them).
void ExpectOneOfEachInOrder(const std::vector<SearchHit>& found, const std::vector<SearchHit>& all) {
  auto next = all.begin();
  for (const SearchHit& hit : found) {
    next = std::find(next, all.end(), hit);
    ASSERT_NE(next, all.end()) << fylex_test::Describe(hit);
  }
}

// Runs `search` over the listing at `path`, opened here for it.
SearchOutcome RunOn(ParallelSearch& search, const std::string& path, const char* text, SearchReceiver& receiver,
                    bool countOnly = false) {
  const int descriptor = OpenRegularFile(path, O_RDONLY);
  EXPECT_GE(descriptor, 0) << path;
  const SearchOutcome outcome = search.Run(descriptor, text, receiver, countOnly ? SearchReport::CountOnly : SearchReport::Hits);
  if (descriptor >= 0) ::close(descriptor);
  return outcome;
}

struct ThreadedResult {
  SearchOutcome outcome;
  std::vector<SearchHit> hits;
  std::int64_t counted = 0;
  bool mapped = false;  // the listing was read through a mapping
};

// The threaded search on `threads` threads, every listing long enough for them, reading the listing
// as `reading` says.
ThreadedResult ThreadedHits(const std::string& path, const Offsets& offsets, const char* text, SliceSchedule slices,
                            int threads, bool countOnly = false, ListingReading reading = ListingReading::Chosen) {
  ListingIndex index;
  FillIndex(index, offsets);
  ParallelSearch search(index, slices, threads, 0);
  search.SetReading(reading);
  Collector collector;
  ThreadedResult result;
  result.outcome = RunOn(search, path, text, collector, countOnly);
  result.hits = collector.found;
  result.counted = collector.counted;
  result.mapped = search.ReadMapped();
  return result;
}

const char* ReadingName(ListingReading reading) {
  return reading == ListingReading::Mapped ? "mapped" : reading == ListingReading::Copied ? "copied" : "chosen";
}

// Compares the threaded search with the sliced one for each text, thread count and slice size.
void ExpectSameHits(const std::string& path, const std::vector<std::string>& texts) {
  for (const SliceSchedule slices : {kLargeSlices, kSmallSlices}) {
    const Offsets offsets = BuildOffsets(ReadBytes(path), slices);
    for (const std::string& text : texts) {
      const std::vector<SearchHit> expected = SlicedHits(path, offsets, text.c_str(), slices);
      for (const int threads : {1, 2, 3, 8}) {
        for (const ListingReading reading : {ListingReading::Mapped, ListingReading::Copied}) {
          SCOPED_TRACE(testing::Message() << (slices == kLargeSlices ? "large" : "small") << " slices, \"" << text << "\", "
                                          << threads << " threads, " << ReadingName(reading));
          const ThreadedResult threaded = ThreadedHits(path, offsets, text.c_str(), slices, threads, false, reading);
          EXPECT_EQ(threaded.outcome, SearchOutcome::Done);
          EXPECT_EQ(threaded.hits, expected);
          EXPECT_EQ(threaded.mapped, reading == ListingReading::Mapped && std::filesystem::file_size(path) > 0);
          const ThreadedResult counted = ThreadedHits(path, offsets, text.c_str(), slices, threads, true, reading);
          EXPECT_EQ(counted.counted, static_cast<std::int64_t>(expected.size()));
          EXPECT_TRUE(counted.hits.empty()) << "a count hands over no hits";
        }
      }
    }
  }
}

TEST(ParallelSearchTest, RealListingsGiveTheSameHitsAsTheSlicedSearch) {
  std::error_code error;
  if (!std::filesystem::is_directory(kListingsDir, error)) GTEST_SKIP() << "no real listings at " << kListingsDir;
  int listings = 0;
  for (const auto& item : std::filesystem::directory_iterator(kListingsDir, error)) {
    if (!item.is_regular_file() || item.path().extension() == ".md") continue;
    SCOPED_TRACE(item.path().filename().string());
    ExpectSameHits(item.path().string(), {"e", "the", "ZIP", "cp/m", "1.44", "\r\n", "no such words here"});
    ++listings;
  }
  EXPECT_GT(listings, 0);
}

// A listing of many short entries and some very long ones: lines longer than a piece, entries longer
// than a slice and than a thread's batch, the searched text at the borders of chunks and batches, and
// matches that run on over an entry's end into the next.
std::string GeneratedListing(unsigned seed) {
  std::mt19937 random(seed);
  std::string text;
  const std::string words[] = {"ARC", "zip", "disk", "Dr. Dobb's", "KERMIT", "xyzzy", "\t", " ", "-", "1.44"};
  while (text.size() < 3'000'000) {
    const auto kind = random() % 100;
    if (kind < 2) {
      // One entry of up to 600 KB: a single line, or many lines none of which starts an entry.
      const std::size_t length = 20'000 + random() % 600'000;
      text += "BIG.TXT ";
      const bool oneLine = random() % 2 == 0;
      for (std::size_t written = 0; written < length;) {
        const std::string& word = words[random() % std::size(words)];
        text += word;
        written += word.size();
        if (!oneLine && random() % 20 == 0) text += "\n    ";
      }
      text += "\n";
    } else {
      text += "FILE" + std::to_string(random() % 1000) + ".ZIP ";
      const std::size_t wordsInLine = random() % 30;
      for (std::size_t i = 0; i < wordsInLine; ++i) text += words[random() % std::size(words)] + " ";
      // A text split by the line end and the next entry's start: "zip\nFI" runs across entries.
      text += random() % 4 == 0 ? "zip\n" : "\n";
    }
  }
  return text;
}

TEST(ParallelSearchTest, GeneratedListingsWithLongLinesAndLongEntriesGiveTheSameHits) {
  TempDir dir;
  for (const unsigned seed : {1u, 2u}) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    const std::string path = dir.File("generated" + std::to_string(seed));
    WriteBytes(path, GeneratedListing(seed));
    ExpectSameHits(path, {"zip", "zip\nFI", "xyzzy", "KERMITxyzzy", "Dr. Dobb's", "aaaa", "a\na", "absent word"});
  }
}

TEST(ParallelSearchTest, AMatchAcrossTheBorderOfTwoChunksOfALongEntryIsFound) {
  // An entry longer than a thread's reads is searched in chunks that overlap by the text's length
  // less one: the text placed at each position across the first border is found there.
  TempDir dir;
  const std::string path = dir.File("listing");
  const std::string word = "xyzzy";
  const auto border = static_cast<std::size_t>(ParallelSearch::kBatchBytes);
  for (std::size_t at = border - word.size() - 1; at <= border + 1; ++at) {
    SCOPED_TRACE(testing::Message() << "text at " << at);
    std::string text = "BIG.TXT " + std::string(border + 5000, 'a') + "\nA.ZIP\n";
    text.replace(at, word.size(), word);
    WriteBytes(path, text);
    const Offsets offsets = {0, static_cast<std::int32_t>(text.size() - 6)};
    const std::vector<SearchHit> expected = SlicedHits(path, offsets, word.c_str(), kLargeSlices);
    ASSERT_EQ(expected.size(), 1u);
    EXPECT_EQ(expected[0].matchOffset, static_cast<std::int32_t>(at));
    EXPECT_EQ(ThreadedHits(path, offsets, word.c_str(), kLargeSlices, 2).hits, expected);
  }
}

TEST(ParallelSearchTest, AReceiverThatStopsEndsTheSearchAfterItsBatch) {
  TempDir dir;
  const std::string path = dir.File("listing");
  WriteBytes(path, GeneratedListing(3));
  const Offsets offsets = BuildOffsets(ReadBytes(path), kLargeSlices);
  const std::vector<SearchHit> all = SlicedHits(path, offsets, "zip", kLargeSlices);
  ListingIndex index;
  FillIndex(index, offsets);
  for (const int threads : {1, 4}) {
    SCOPED_TRACE(testing::Message() << threads << " threads");
    ParallelSearch search(index, kLargeSlices, threads, 0);
    Collector collector;
    collector.stopAfter = 2;
    EXPECT_EQ(RunOn(search, path, "zip", collector), SearchOutcome::Stopped);
    EXPECT_EQ(collector.batches, 2);
    ASSERT_LT(collector.found.size(), all.size());
    EXPECT_TRUE(std::equal(collector.found.begin(), collector.found.end(), all.begin()))
        << "the hits handed over begin the full list";
  }
}

TEST(ParallelSearchTest, AListingCutBeforeTheSearchEndsItWhereTheSlicedSearchEnds) {
  TempDir dir;
  const std::string path = dir.File("listing");
  const std::string text = GeneratedListing(4);
  WriteBytes(path, text);
  const Offsets offsets = BuildOffsets(text, kLargeSlices);
  for (const std::size_t kept : {std::size_t{0}, std::size_t{70'000}, text.size() / 2, text.size() - 1}) {
    SCOPED_TRACE(testing::Message() << kept << " bytes kept");
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(kept)), 0);
    for (const SliceSchedule slices : {kLargeSlices, kSmallSlices}) {
      const std::vector<SearchHit> expected = SlicedHits(path, offsets, "zip", slices);
      const ThreadedResult threaded = ThreadedHits(path, offsets, "zip", slices, 4);
      EXPECT_EQ(threaded.outcome, SearchOutcome::Done);
      EXPECT_EQ(threaded.hits, expected);
    }
    WriteBytes(path, text);
  }
}

// Cuts the listing to half its length when the first batch arrives, while the threads are reading on.
class CuttingCollector : public Collector {
 public:
  explicit CuttingCollector(std::string listing) : path(std::move(listing)) {}
  bool Receive(const SearchHit* hits, std::int32_t count, std::int32_t nextEntry) override {
    if (batches == 0) {
      EXPECT_EQ(::truncate(path.c_str(), static_cast<off_t>(std::filesystem::file_size(path) / 2)), 0);
    }
    return Collector::Receive(hits, count, nextEntry);
  }
  std::string path;
};

TEST(ParallelSearchTest, AListingCutWhileTheThreadsReadEndsTheSearchWithHitsFromTheFullList) {
  TempDir dir;
  const std::string path = dir.File("listing");
  // Longer than the threads read ahead of the receiver, so that the cut comes before they are through.
  std::string text;
  for (int copy = 0; copy < 8; ++copy) text += GeneratedListing(5);
  const Offsets offsets = BuildOffsets(text, kLargeSlices);
  WriteBytes(path, text);
  const std::vector<SearchHit> all = SlicedHits(path, offsets, "zip", kLargeSlices);
  for (int round = 0; round < 5; ++round) {
    WriteBytes(path, text);
    ListingIndex index;
    FillIndex(index, offsets);
    ParallelSearch search(index, kLargeSlices, 8, 0);
    CuttingCollector collector(path);
    EXPECT_EQ(RunOn(search, path, "zip", collector), SearchOutcome::Done);
    ASSERT_LT(collector.found.size(), all.size()) << "the cut hides hits in the second half";
    // Every hit handed over is one of the full list's, in its order.
    ASSERT_NO_FATAL_FAILURE(ExpectOneOfEachInOrder(collector.found, all));
  }
}

// A search the listing was cut under says so, though it ends Done; one over the whole listing, with
// the same hits handed over, does not. The sliced search the same way, for both slice sizes.
TEST(ParallelSearchTest, ACutWhileSearchedIsToldAsAShortReadAndAWholeSearchIsNot) {
  TempDir dir;
  const std::string path = dir.File("listing");
  std::string text;
  for (int copy = 0; copy < 8; ++copy) text += GeneratedListing(5);
  const Offsets offsets = BuildOffsets(text, kLargeSlices);
  for (const bool cut : {false, true}) {
    SCOPED_TRACE(cut ? "cut" : "whole");
    WriteBytes(path, text);
    ListingIndex index;
    FillIndex(index, offsets);
    ParallelSearch search(index, kLargeSlices, 8, 0);
    CuttingCollector collector(path);
    if (!cut) collector.path = dir.File("not the listing");
    WriteBytes(collector.path, text);
    EXPECT_EQ(RunOn(search, path, "zip", collector), SearchOutcome::Done);
    EXPECT_FALSE(collector.found.empty());
    EXPECT_EQ(search.ReadShort(), cut);
    // Where the first short read ended: at the cut, or where the search met the listing's end.
    if (cut) {
      EXPECT_GT(search.ShortReadEnd(), 0);
      EXPECT_LE(search.ShortReadEnd(), static_cast<std::int64_t>(text.size() / 2));
    } else {
      EXPECT_EQ(search.ShortReadEnd(), -1);
    }
  }
  for (const SliceSchedule slices : {kLargeSlices, kSmallSlices}) {
    for (const bool cut : {false, true}) {
      SCOPED_TRACE(testing::Message() << (slices == kLargeSlices ? "large" : "small") << " slices, " << (cut ? "cut" : "whole"));
      WriteBytes(path, text);
      ListingStream stream(path);
      ListingIndex index;
      FillIndex(index, offsets);
      ListingSearch search(&stream);
      search.SearchSlice(index, "zip", slices);
      EXPECT_FALSE(search.ReadShort()) << "the first slice read whole";
      if (cut) {
        ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(text.size() / 2)), 0);
      }
      SearchToEnd(search, index, "zip", slices);
      EXPECT_GT(search.GetCount(), 0);
      EXPECT_EQ(search.ReadShort(), cut);
      EXPECT_EQ(search.ShortReadEnd(), cut ? static_cast<std::int64_t>(text.size() / 2) : -1);
    }
  }
}

// Cuts the listing to `keptBytes` inside the guarded scan numbered `cutAtScan` (0, 1, ...), after the
// check of its length and before its bytes are read.
struct ScanCut {
  static inline std::string path;
  static inline std::size_t keptBytes = 0;
  static inline int cutAtScan = 0;
  static inline int scans = 0;
  static inline bool cut = false;
  static void Hook() {
    if (scans++ == cutAtScan) {
      cut = ::truncate(path.c_str(), static_cast<off_t>(keptBytes)) == 0;
    }
  }
  explicit ScanCut(std::string listing, std::size_t kept, int atScan) {
    path = std::move(listing);
    keptBytes = kept;
    cutAtScan = atScan;
    scans = 0;
    cut = false;
    MappedListing::SetScanHookForTests(&ScanCut::Hook);
  }
  ~ScanCut() { MappedListing::SetScanHookForTests(nullptr); }
  ScanCut(const ScanCut&) = delete;
  ScanCut& operator=(const ScanCut&) = delete;
};

// Notes the first entry of the batch handed over first after the cut: on the calling thread alone,
// the batch whose scan the cut came in.
class CutBatchCollector : public Collector {
 public:
  bool Receive(const SearchHit* hits, std::int32_t count, std::int32_t nextEntry) override {
    if (ScanCut::cut && cutBatchEntry < 0) cutBatchEntry = lastNextEntry;
    return Collector::Receive(hits, count, nextEntry);
  }
  std::int32_t cutBatchEntry = -1;
};

// Cuts the listing to `keptBytes` once the batch ending before entry `cutEntry` is handed over.
class CuttingAfterCollector : public Collector {
 public:
  CuttingAfterCollector(std::string listing, std::size_t kept, std::int32_t entry)
      : path(std::move(listing)), keptBytes(kept), cutEntry(entry) {}
  bool Receive(const SearchHit* hits, std::int32_t count, std::int32_t nextEntry) override {
    const bool goOn = Collector::Receive(hits, count, nextEntry);
    if (nextEntry == cutEntry) {
      EXPECT_EQ(::truncate(path.c_str(), static_cast<off_t>(keptBytes)), 0);
    }
    return goOn;
  }
  std::string path;
  std::size_t keptBytes;
  std::int32_t cutEntry;
};

// A cut that comes while a mapped range is scanned (its pages gone, or the end of the last page
// zeroed) ends the search as the copying search cut at the same point ends: the same hits, the same
// short read; and the fault is caught.
TEST(ParallelSearchTest, ACutWhileAMappedRangeIsScannedEndsTheSearchAsAShortReadThere) {
  TempDir dir;
  const std::string path = dir.File("listing");
  const std::string text = GeneratedListing(7) + GeneratedListing(8);
  const Offsets offsets = BuildOffsets(text, kLargeSlices);
  WriteBytes(path, text);
  const std::vector<SearchHit> all = SlicedHits(path, offsets, "zip", kLargeSlices);
  for (const std::size_t kept : {std::size_t{0}, std::size_t{70'000}, text.size() / 2, text.size() - 1}) {
    WriteBytes(path, text);
    for (const int atScan : {0, 3, 10}) {
      SCOPED_TRACE(testing::Message() << kept << " bytes kept, cut in scan " << atScan);
      WriteBytes(path, text);
      ListingIndex index;
      FillIndex(index, offsets);
      ParallelSearch search(index, kLargeSlices, 1, 0);
      search.SetReading(ListingReading::Mapped);
      const std::int64_t faultsBefore = MappedListing::FaultsCaught();
      CutBatchCollector collector;
      SearchOutcome outcome;
      {
        const ScanCut cut(path, kept, atScan);
        outcome = RunOn(search, path, "zip", collector);
      }
      ASSERT_TRUE(ScanCut::cut) << "the listing was cut while searched";
      EXPECT_TRUE(search.ReadMapped());
      EXPECT_EQ(outcome, SearchOutcome::Done);
      ASSERT_GE(collector.cutBatchEntry, 0);
      // The same search copying the listing, cut once the batches before that one are handed over.
      const std::int32_t from = collector.cutBatchEntry;
      WriteBytes(path, text);
      ListingIndex copiedIndex;
      FillIndex(copiedIndex, offsets);
      ParallelSearch copied(copiedIndex, kLargeSlices, 1, 0);
      copied.SetReading(ListingReading::Copied);
      CuttingAfterCollector copiedCollector(path, kept, from);
      const int descriptor = OpenRegularFile(path, O_RDONLY);
      ASSERT_GE(descriptor, 0);
      // Started, the listing's length measured, and nothing read before the first turn.
      ASSERT_EQ(copied.Start(descriptor, "zip", copiedCollector, SearchReport::Hits), SearchOutcome::Done);
      if (from == 0) {
        EXPECT_EQ(::truncate(path.c_str(), static_cast<off_t>(kept)), 0);
      }
      while (copied.Turn(std::chrono::milliseconds(100)) == WorkState::Working) {
      }
      EXPECT_EQ(copied.Finish(), SearchOutcome::Done);
      ::close(descriptor);
      EXPECT_FALSE(copied.ReadMapped());
      EXPECT_EQ(collector.found, copiedCollector.found);
      EXPECT_TRUE(search.ReadShort());
      EXPECT_EQ(search.ShortReadEnd(), copied.ShortReadEnd());
      EXPECT_GE(search.ShortReadEnd(), std::min<std::int64_t>(static_cast<std::int64_t>(kept), offsets[static_cast<std::size_t>(from)]));
      // Before the batch the cut came in, the whole listing's hits.
      ASSERT_LE(collector.found.size(), all.size());
      auto firstAfter = std::find_if(collector.found.begin(), collector.found.end(), [&](const SearchHit& hit) { return hit.entry >= from; });
      EXPECT_TRUE(std::equal(collector.found.begin(), firstAfter, all.begin()));
      if (kept + 8192 < text.size()) {
        EXPECT_GT(MappedListing::FaultsCaught(), faultsBefore) << "the lost pages were read and faulted";
      }
    }
  }
}

// On two threads, a cut in any of the first scans ends the search early as a short read, each hit
// handed over one of the whole listing's, in its order.
TEST(ParallelSearchTest, ACutWhileTwoThreadsScanTheMappingEndsTheSearchAsAShortRead) {
  TempDir dir;
  const std::string path = dir.File("listing");
  std::string text;
  for (int copy = 0; copy < 4; ++copy) text += GeneratedListing(5);
  const Offsets offsets = BuildOffsets(text, kLargeSlices);
  WriteBytes(path, text);
  const std::vector<SearchHit> all = SlicedHits(path, offsets, "zip", kLargeSlices);
  for (const int atScan : {0, 1, 2, 5, 9}) {
    SCOPED_TRACE(testing::Message() << "cut in scan " << atScan);
    WriteBytes(path, text);
    ListingIndex index;
    FillIndex(index, offsets);
    ParallelSearch search(index, kLargeSlices, 2, 0);
    search.SetReading(ListingReading::Mapped);
    Collector collector;
    SearchOutcome outcome;
    {
      const ScanCut cut(path, text.size() / 3, atScan);
      outcome = RunOn(search, path, "zip", collector);
    }
    ASSERT_TRUE(ScanCut::cut);
    EXPECT_TRUE(search.ReadMapped());
    EXPECT_EQ(outcome, SearchOutcome::Done);
    EXPECT_TRUE(search.ReadShort());
    EXPECT_LT(collector.found.size(), all.size());
    ASSERT_NO_FATAL_FAILURE(ExpectOneOfEachInOrder(collector.found, all));
  }
}

// Where the system refuses the mapping, the threads read with pread and find the same hits.
TEST(ParallelSearchTest, ARefusedMappingIsReadWithPreadForTheSameHits) {
  TempDir dir;
  const std::string path = dir.File("listing");
  WriteBytes(path, GeneratedListing(9));
  const Offsets offsets = BuildOffsets(ReadBytes(path), kLargeSlices);
  const std::vector<SearchHit> expected = SlicedHits(path, offsets, "zip", kLargeSlices);
  ASSERT_FALSE(expected.empty());
  for (const bool refused : {false, true}) {
    for (const int threads : {1, 2, 4}) {
      SCOPED_TRACE(testing::Message() << (refused ? "refused, " : "allowed, ") << threads << " threads");
      MappedListing::SetRefusedForTests(refused);
      const ThreadedResult result = ThreadedHits(path, offsets, "zip", kLargeSlices, threads, false, ListingReading::Mapped);
      MappedListing::SetRefusedForTests(false);
      EXPECT_EQ(result.outcome, SearchOutcome::Done);
      EXPECT_EQ(result.mapped, !refused);
      EXPECT_EQ(result.hits, expected);
    }
  }
}

// Left to choose, the search maps a listing in memory when few threads search it, and copies it
// when more do.
TEST(ParallelSearchTest, AChosenReadingMapsAListingInMemoryForFewThreadsOnly) {
  TempDir dir;
  const std::string path = dir.File("listing");
  WriteBytes(path, GeneratedListing(10));
  const Offsets offsets = BuildOffsets(ReadBytes(path), kLargeSlices);
  const std::vector<SearchHit> expected = SlicedHits(path, offsets, "zip", kLargeSlices);
  for (const int threads : {1, ParallelSearch::kMostThreadsMapped, ParallelSearch::kMostThreadsMapped + 1}) {
    SCOPED_TRACE(testing::Message() << threads << " threads");
    const ThreadedResult result = ThreadedHits(path, offsets, "zip", kLargeSlices, threads);
    EXPECT_EQ(result.mapped, threads <= ParallelSearch::kMostThreadsMapped);
    EXPECT_EQ(result.hits, expected);
  }
}

// A helper thread refused at its start, whichever it is, leaves the others (or the calling thread
// alone) to find the very same hits.
TEST(ParallelSearchTest, AThreadRefusedAtAnyStartGivesTheSameHits) {
  TempDir dir;
  const std::string path = dir.File("listing");
  WriteBytes(path, GeneratedListing(6));
  constexpr int kThreads = 4;
  for (const SliceSchedule slices : {kLargeSlices, kSmallSlices}) {
    const Offsets offsets = BuildOffsets(ReadBytes(path), slices);
    const std::vector<SearchHit> expected = SlicedHits(path, offsets, "zip", slices);
    for (int refused = 0; refused <= kThreads; ++refused) {
      SCOPED_TRACE(testing::Message() << (slices == kLargeSlices ? "large" : "small") << " slices, helper starts refused from "
                                      << refused);
      const fylex_test::RefusedHelperStarts refusal(refused);
      ListingIndex index;
      FillIndex(index, offsets);
      ParallelSearch search(index, slices, kThreads, 0);
      Collector collector;
      EXPECT_EQ(RunOn(search, path, "zip", collector), SearchOutcome::Done);
      EXPECT_EQ(collector.found, expected);
      EXPECT_EQ(search.ThreadsUsed(), std::max(refused, 1));
    }
  }
}

// The threads read the file the caller opened: another of the same length renamed over the path
// after the opening changes nothing of the hits.
TEST(ParallelSearchTest, AFileRenamedOverTheListingAfterItWasOpenedChangesNothing) {
  TempDir dir;
  const std::string path = dir.File("listing");
  const std::string text = GeneratedListing(7);
  const Offsets offsets = BuildOffsets(text, kLargeSlices);
  WriteBytes(path, text);
  const std::vector<SearchHit> expected = SlicedHits(path, offsets, "zip", kLargeSlices);
  std::string other = text;
  for (std::size_t at = 0; at + 3 <= other.size(); at += 3) other.replace(at, 3, "ZIP");
  WriteBytes(dir.File("other"), other);
  ListingIndex index;
  FillIndex(index, offsets);
  ParallelSearch search(index, kLargeSlices, 4, 0);
  Collector collector;
  const int descriptor = OpenRegularFile(path, O_RDONLY);
  ASSERT_GE(descriptor, 0);
  std::filesystem::rename(dir.File("other"), path);
  EXPECT_EQ(search.Run(descriptor, "zip", collector, SearchReport::Hits), SearchOutcome::Done);
  ::close(descriptor);
  EXPECT_EQ(collector.found, expected);
}

// The search tells how far it has got as it hands hits over: the percent of the listing before the
// last entry handed over, rising to that of the last entry.
TEST(ParallelSearchTest, PercentDoneFollowsTheEntriesHandedOver) {
  TempDir dir;
  const std::string path = dir.File("listing");
  WriteBytes(path, GeneratedListing(8));
  ListingStream stream(path);
  ListingIndex index;
  ASSERT_EQ(index.OpenToRebuild(dir.File("listing.zvx"), &stream, path), Pending);
  BuildToEnd(index, kLargeSlices);
  const std::int64_t length = index.GetListingLength();
  ASSERT_GT(length, 0);
  ParallelSearch search(index, kLargeSlices, 3, 0);
  class Progress final : public SearchReceiver {
   public:
    explicit Progress(const ParallelSearch& running) : search(running) {}
    bool Receive(const SearchHit*, std::int32_t, std::int32_t nextEntry) override {
      told.emplace_back(nextEntry, search.PercentDone());
      return true;
    }
    const ParallelSearch& search;
    std::vector<std::pair<std::int32_t, std::int32_t>> told;  // entries searched, percent
  } progress(search);
  EXPECT_EQ(RunOn(search, path, "zip", progress, true), SearchOutcome::Done);
  ASSERT_GT(progress.told.size(), 2u);
  for (const auto& [entries, percent] : progress.told) {
    SCOPED_TRACE(testing::Message() << entries << " entries searched");
    EXPECT_EQ(percent, static_cast<std::int32_t>(std::int64_t{index[entries - 1]} * 100 / length));
  }
  EXPECT_EQ(progress.told.back().first, index.GetCount());
  EXPECT_EQ(search.PercentDone(), static_cast<std::int32_t>(std::int64_t{index[index.GetCount() - 1]} * 100 / length));
}

// An index whose first offset lies before the listing's start reads nothing there, as the sliced
// search does: it once read from wherever the descriptor stood and reported matches found there.
TEST(ParallelSearchTest, AnOffsetBeforeTheListingReadsNothingAsTheSlicedSearchDoes) {
  TempDir dir;
  const std::string path = dir.File("listing");
  WriteBytes(path, "aaaa.ZIP a\nB.ZIP a\n");
  for (const SliceSchedule slices : {kLargeSlices, kSmallSlices}) {
    SCOPED_TRACE(slices == kLargeSlices ? "large slices" : "small slices");
    const Offsets offsets = {-1, 11};
    const std::vector<SearchHit> expected = SlicedHits(path, offsets, "a", slices);
    for (const int threads : {1, 3}) {
      SCOPED_TRACE(testing::Message() << threads << " threads");
      EXPECT_EQ(ThreadedHits(path, offsets, "a", slices, threads).hits, expected);
    }
  }
}

TEST(ParallelSearchTest, ADescriptorOfNoFileCannotBeRead) {
  ListingIndex index;
  FillIndex(index, {0});
  ParallelSearch search(index, kLargeSlices, 4);
  Collector collector;
  EXPECT_EQ(search.Run(-1, "zip", collector, SearchReport::Hits), SearchOutcome::CannotRead);
  EXPECT_EQ(collector.batches, 0);
}

TEST(ParallelSearchTest, ShortListingsAreSearchedOnTheCallingThreadAlone) {
  TempDir dir;
  const std::string path = dir.File("listing");
  WriteBytes(path, "A.ZIP one\nB.ZIP two\n");
  ListingIndex index;
  FillIndex(index, {0, 10});
  ParallelSearch search(index, kLargeSlices, 8);
  Collector collector;
  EXPECT_EQ(RunOn(search, path, "zip", collector), SearchOutcome::Done);
  EXPECT_EQ(search.ThreadsUsed(), 1);
  EXPECT_EQ(collector.found.size(), 2u);
  ParallelSearch threaded(index, kLargeSlices, 3, 0);
  EXPECT_EQ(RunOn(threaded, path, "zip", collector), SearchOutcome::Done);
  EXPECT_EQ(threaded.ThreadsUsed(), 3);
}

// The search in turns, as the viewer runs it between pumps: at 1, 2, 3 and 8 threads, whether each
// turn waits for the threads or not, the hits of the sliced search, and no thread left at the end.
TEST(ParallelSearchTest, TurnsGiveTheSlicedHitsWhateverTheyWait) {
  TempDir dir;
  const std::string path = dir.File("listing");
  WriteBytes(path, GeneratedListing(4));
  const Offsets offsets = BuildOffsets(ReadBytes(path), kLargeSlices);
  ListingIndex index;
  FillIndex(index, offsets);
  for (const char* text : {"zip", "absent word"}) {
    const std::vector<SearchHit> expected = SlicedHits(path, offsets, text, kLargeSlices);
    for (const int threads : {1, 2, 3, 8}) {
      for (const auto wait : {std::chrono::nanoseconds::zero(), std::chrono::nanoseconds(std::chrono::milliseconds(8))}) {
        SCOPED_TRACE(testing::Message() << text << ", " << threads << " threads, waiting " << wait.count() << " ns");
        ParallelSearch search(index, kLargeSlices, threads, 0);
        Collector collector;
        const int descriptor = OpenRegularFile(path, O_RDONLY);
        ASSERT_GE(descriptor, 0);
        ASSERT_EQ(search.Start(descriptor, text, collector, SearchReport::Hits), SearchOutcome::Done);
        WorkState state = WorkState::Working;
        while (state == WorkState::Working) state = search.Turn(wait);
        EXPECT_EQ(state, WorkState::Finished);
        EXPECT_EQ(search.Finish(), SearchOutcome::Done);
        ::close(descriptor);
        EXPECT_EQ(collector.found, expected);
        EXPECT_EQ(fylex_test::WorkThreadsLeftAfterJoin(), 0);
      }
    }
  }
}

// Stop in the middle of a search in turns ends its threads at once; Finish then answers Stopped.
TEST(ParallelSearchTest, StopInTheMiddleOfASearchInTurnsEndsItsThreads) {
  TempDir dir;
  const std::string path = dir.File("listing");
  // Longer than the batches four threads keep in hand while hits are kept (2 MB).
  std::string listing;
  while (listing.size() < (std::size_t{6} << 20)) listing += GeneratedListing(5);
  WriteBytes(path, listing);
  const Offsets offsets = BuildOffsets(listing, kLargeSlices);
  ListingIndex index;
  FillIndex(index, offsets);
  ParallelSearch search(index, kLargeSlices, 4, 0);
  Collector collector;
  const int descriptor = OpenRegularFile(path, O_RDONLY);
  ASSERT_GE(descriptor, 0);
  ASSERT_EQ(search.Start(descriptor, "zip", collector, SearchReport::Hits), SearchOutcome::Done);
  EXPECT_EQ(search.Turn(std::chrono::nanoseconds::zero()), WorkState::Working);
  EXPECT_EQ(fylex_test::WorkThreadsRunning(), 4);
  search.Stop();
  EXPECT_EQ(fylex_test::WorkThreadsLeftAfterJoin(), 0);
  EXPECT_EQ(search.Turn(std::chrono::nanoseconds::zero()), WorkState::Stopped);
  EXPECT_EQ(search.Finish(), SearchOutcome::Stopped);
  EXPECT_LT(collector.lastNextEntry, static_cast<std::int32_t>(offsets.size()));
  ::close(descriptor);
}

}  // namespace
