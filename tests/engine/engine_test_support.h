// Helpers shared by the engine tests: listing files, index files written byte
// by byte, and index builds and searches run to their end.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "engine/global_memory.h"
#include "engine/listing_index.h"
#include "engine/listing_search.h"
#include "engine/ordered_work.h"
#include "engine/search_hit.h"
#include "tests/test_support/heap_limit.h"
#include "tests/test_support/temp_dir.h"

namespace fylex_test {

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << "cannot write " << path;
}

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// The little-endian 32-bit encoding of each word, one after the other.
inline std::string LittleEndianWords(const std::vector<std::int32_t>& words) {
  std::string bytes;
  for (const std::int32_t word : words) {
    const auto bits = static_cast<std::uint32_t>(word);
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<char>((bits >> shift) & 0xFF));
  }
  return bytes;
}

inline std::vector<std::int32_t> Elements(const HVArray<std::int32_t>& array) {
  std::vector<std::int32_t> elements;
  for (std::int32_t i = 0; i < array.GetCount(); ++i) elements.push_back(array[i]);
  return elements;
}

inline std::vector<SearchHit> Hits(const HVArray<SearchHit>& array) {
  std::vector<SearchHit> hits;
  for (std::int32_t i = 0; i < array.GetCount(); ++i) hits.push_back(array[i]);
  return hits;
}

inline SearchHit Hit(std::int32_t entry, std::int32_t entryStart, std::int32_t entryEnd, std::int32_t matchOffset,
                     std::int16_t matchLength) {
  SearchHit hit;
  hit.entry = entry;
  hit.entryStart = entryStart;
  hit.entryEnd = entryEnd;
  hit.matchOffset = matchOffset;
  hit.matchLength = matchLength;
  return hit;
}

inline std::string Describe(const SearchHit& hit) {
  std::ostringstream out;
  out << "{entry " << hit.entry << ", start " << hit.entryStart << ", end " << hit.entryEnd << ", match "
      << hit.matchOffset << ", length " << hit.matchLength << "}";
  return out.str();
}

// An index path whose directory does not exist: the build cannot create the file and runs in memory.
inline std::string UnwritableIndexPath() { return "/nonexistent-fylex-test-dir/listing-index-zvx"; }

// Runs BuildSlice until Done (with a bound on the number of calls) and answers how many calls it took.
inline int BuildToEnd(ListingIndex& index, SliceSchedule largeSlices) {
  const int limit = 10'000'000;
  int calls = 0;
  while (index.GetState() != Done && calls < limit) {
    index.BuildSlice(largeSlices);
    ++calls;
  }
  EXPECT_EQ(index.GetState(), Done) << "the build did not finish";
  return calls;
}

// The offsets found by building the index of `listing` in memory.
inline std::vector<std::int32_t> BuildOffsets(const std::string& listing, SliceSchedule largeSlices) {
  std::istringstream stream(listing, std::ios::in | std::ios::binary);
  ListingIndex index;
  (void)index.Open(UnwritableIndexPath(), &stream);
  BuildToEnd(index, largeSlices);
  return Elements(index);
}

// An index holding exactly `offsets` (as a build would have recorded them).
inline void FillIndex(ListingIndex& index, const std::vector<std::int32_t>& offsets) {
  for (const std::int32_t offset : offsets) ASSERT_EQ(index.Add(offset), 1);
}

// Runs SearchSlice until Done (bounded) and answers the number of calls.
inline int SearchToEnd(ListingSearch& search, const ListingIndex& index, const char* text, SliceSchedule largeSlices) {
  const int limit = 10'000'000;
  int calls = 0;
  while (search.GetState() != Done && calls < limit) {
    search.SearchSlice(index, text, largeSlices);
    ++calls;
  }
  EXPECT_EQ(search.GetState(), Done) << "the search did not finish";
  return calls;
}

// The hits of a whole search of `listing` over an index holding `offsets`.
inline std::vector<SearchHit> SearchHits(const std::string& listing, const std::vector<std::int32_t>& offsets,
                                         const char* text, SliceSchedule largeSlices) {
  std::istringstream stream(listing, std::ios::in | std::ios::binary);
  ListingIndex index;
  FillIndex(index, offsets);
  ListingSearch search(&stream);
  SearchToEnd(search, index, text, largeSlices);
  return Hits(search);
}

// Slice sizes for TEST_P over both kinds of slice.
inline std::string SliceName(const testing::TestParamInfo<SliceSchedule>& info) {
  return info.param == kLargeSlices ? "LargeSlices" : "SmallSlices";
}

// Makes the system refuse the start of every helper thread of the engine's threaded work from helper
// `first` on (0: all of them), for as long as it lives.
class RefusedHelperStarts {
 public:
  explicit RefusedHelperStarts(int first) {
    FirstRefused() = first;
    OrderedWork::SetStartRefusal([](int helper) { return helper >= FirstRefused(); });
  }
  RefusedHelperStarts(const RefusedHelperStarts&) = delete;
  RefusedHelperStarts& operator=(const RefusedHelperStarts&) = delete;
  ~RefusedHelperStarts() { OrderedWork::SetStartRefusal(nullptr); }

 private:
  static int& FirstRefused() {
    static int first = 0;
    return first;
  }
};

}  // namespace fylex_test

// Lets gtest print hits in failure messages.
inline void PrintTo(const SearchHit& hit, std::ostream* out) { *out << fylex_test::Describe(hit); }
