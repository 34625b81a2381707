// make_listing: writes a synthetic listing of an exact size for the benchmark comparison.
//
//   make_listing BYTES FILE [SEED]   writes the listing; prints its entry count
//   make_listing --words             prints the rare, common and absent search words
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string_view>

#include "bench/listing_generator.h"

namespace {

template <typename Number>
bool ParseNumber(std::string_view text, Number& number) {
  const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  return error == std::errc() && stop == text.data() + text.size() && !text.empty();
}

int Usage() {
  std::fprintf(stderr,
               "usage: make_listing BYTES FILE [SEED]   write a listing of BYTES bytes, print its entries\n"
               "       make_listing --words             print the rare, common and absent words\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--words") {
    std::printf("%s %s %s\n", kRareWord, kCommonWord, kAbsentWord);
    return 0;
  }
  if (argc != 3 && argc != 4) return Usage();
  std::uint64_t bytes = 0;
  std::uint64_t seed = kDefaultListingSeed;
  if (!ParseNumber(argv[1], bytes) || (argc == 4 && !ParseNumber(argv[3], seed))) return Usage();

  std::ofstream out(argv[2], std::ios::out | std::ios::binary | std::ios::trunc);
  if (!out) {
    std::fprintf(stderr, "make_listing: cannot create %s\n", argv[2]);
    return 2;
  }
  std::int64_t entries = 0;
  if (!WriteListing(out, bytes, seed, &entries)) {
    std::fprintf(stderr, "make_listing: cannot write %s\n", argv[2]);
    return 2;
  }
  std::printf("%lld\n", static_cast<long long>(entries));
  return 0;
}
