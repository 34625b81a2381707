// Benchmarks of the engine's two scans over an in-memory listing: a whole index build and whole
// searches, with large and small slices, reported in listing bytes per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <sstream>
#include <string>

#include "bench/listing_generator.h"
#include "engine/listing_index.h"
#include "engine/listing_search.h"

namespace {

constexpr std::uint64_t kListingBytes = 8 << 20;

// An index path that cannot be created: the build then runs in memory and writes no file.
const std::string kNoIndexFile;

// The generated listing in a binary string stream, indexed once; shared by all cases.
struct IndexedListing {
  IndexedListing() : text(MakeListing(kListingBytes, kDefaultListingSeed, &generatedEntries)) {
    stream.str(text);
    (void)index.Open(kNoIndexFile, &stream);
    while (!IsFinished(index.GetState())) index.BuildSlice(kLargeSlices);
  }

  std::string text;
  std::int64_t generatedEntries = 0;
  std::istringstream stream{std::ios::in | std::ios::binary};
  ListingIndex index;
};

IndexedListing& Listing() {
  static IndexedListing listing;
  return listing;
}

void BM_BuildIndex(benchmark::State& state) {
  const SliceSchedule slices = state.range(0) == kLargeSlices ? kLargeSlices : kSmallSlices;
  IndexedListing& listing = Listing();
  std::istringstream& stream = listing.stream;
  std::int32_t entries = 0;
  for (auto _ : state) {
    stream.clear();
    stream.seekg(0);
    ListingIndex index;
    (void)index.Open(kNoIndexFile, &stream);
    while (!IsFinished(index.GetState())) index.BuildSlice(slices);
    entries = index.GetCount();
    benchmark::DoNotOptimize(entries);
  }
  if (entries != listing.index.GetCount()) state.SkipWithError("the build found another number of entries");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kListingBytes));
  state.counters["entries"] = static_cast<double>(entries);
}
BENCHMARK(BM_BuildIndex)->ArgName("largeSlices")->Arg(kLargeSlices)->Arg(kSmallSlices)->Unit(benchmark::kMillisecond);

void BM_Search(benchmark::State& state, const char* word, SliceSchedule slices) {
  IndexedListing& listing = Listing();
  std::int32_t hits = 0;
  for (auto _ : state) {
    ListingSearch search(&listing.stream);
    while (!IsFinished(search.GetState())) search.SearchSlice(listing.index, word, slices);
    hits = search.GetCount();
    benchmark::DoNotOptimize(hits);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kListingBytes));
  state.counters["hits"] = static_cast<double>(hits);
  state.counters["entries"] = static_cast<double>(listing.index.GetCount());
}
BENCHMARK_CAPTURE(BM_Search, rare_large, kRareWord, kLargeSlices)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Search, common_large, kCommonWord, kLargeSlices)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Search, absent_large, kAbsentWord, kLargeSlices)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Search, rare_small, kRareWord, kSmallSlices)->Unit(benchmark::kMillisecond);

}  // namespace
