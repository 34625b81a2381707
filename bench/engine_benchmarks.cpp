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
    while (!IsFinished(index.GetState())) index.BuildSlice(1);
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
  const int largeSlices = static_cast<int>(state.range(0));
  IndexedListing& listing = Listing();
  std::istringstream& stream = listing.stream;
  std::int32_t entries = 0;
  for (auto _ : state) {
    stream.clear();
    stream.seekg(0);
    ListingIndex index;
    (void)index.Open(kNoIndexFile, &stream);
    while (!IsFinished(index.GetState())) index.BuildSlice(largeSlices);
    entries = index.GetCount();
    benchmark::DoNotOptimize(entries);
  }
  if (entries != listing.index.GetCount()) state.SkipWithError("the build found another number of entries");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kListingBytes));
  state.counters["entries"] = static_cast<double>(entries);
}
BENCHMARK(BM_BuildIndex)->ArgName("largeSlices")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_Search(benchmark::State& state, const char* word, int largeSlices) {
  IndexedListing& listing = Listing();
  std::int32_t hits = 0;
  for (auto _ : state) {
    ListingSearch search(&listing.stream);
    while (!IsFinished(search.GetState())) search.SearchSlice(listing.index, word, largeSlices);
    hits = search.GetCount();
    benchmark::DoNotOptimize(hits);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kListingBytes));
  state.counters["hits"] = static_cast<double>(hits);
  state.counters["entries"] = static_cast<double>(listing.index.GetCount());
}
BENCHMARK_CAPTURE(BM_Search, rare_large, kRareWord, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Search, common_large, kCommonWord, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Search, absent_large, kAbsentWord, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Search, rare_small, kRareWord, 0)->Unit(benchmark::kMillisecond);

}  // namespace
