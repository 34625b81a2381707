// stored_search: the viewer's Find without its windows. Loads the valid index beside LISTING, then
// searches it for TEXT slice after slice (large slices) with every hit stored in the search's hit
// array, and prints the hits and the search's own time in nanoseconds (the index load left out).
//
//   stored_search LISTING TEXT   prints "HITS NANOSECONDS"; exit 1 when there is no hit
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "engine/listing_index.h"
#include "engine/listing_search.h"

int main(int argc, char** argv) {
  if (argc != 3 || argv[2][0] == '\0') {
    std::fprintf(stderr, "usage: stored_search LISTING TEXT\n");
    return 2;
  }
  const std::string path = argv[1];
  std::ifstream listing(path, std::ios::in | std::ios::binary);
  if (!listing) {
    std::fprintf(stderr, "stored_search: cannot open %s\n", path.c_str());
    return 2;
  }
  ListingIndex index;
  if (index.Open(ListingIndex::IndexPathFor(path), &listing, path) != Done) {
    std::fprintf(stderr, "stored_search: %s has no valid index (run zvx index first)\n", path.c_str());
    return 2;
  }
  if (!index.Load()) {
    std::fprintf(stderr, "stored_search: no room for the index of %s\n", path.c_str());
    return 2;
  }

  const auto started = std::chrono::steady_clock::now();
  ListingSearch search(&listing);
  while (!IsFinished(search.GetState())) search.SearchSlice(index, argv[2], kLargeSlices);
  const auto took = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - started);
  if (search.IsIncomplete()) {
    std::fprintf(stderr, "stored_search: no room for every hit\n");
    return 2;
  }
  std::printf("%d %lld\n", search.GetCount(), static_cast<long long>(took.count()));
  return search.GetCount() > 0 ? 0 : 1;
}
