#include "engine/listing_array.h"

std::int64_t ListingLengthOf(std::istream& listing) {
  std::streambuf* buffer = listing.rdbuf();
  if (buffer == nullptr) return -1;
  const std::streampos position = buffer->pubseekoff(0, std::ios_base::cur, std::ios_base::in);
  const std::streampos end = buffer->pubseekoff(0, std::ios_base::end, std::ios_base::in);
  if (position != std::streampos(-1)) buffer->pubseekpos(position, std::ios_base::in);
  if (end == std::streampos(-1)) return -1;
  return static_cast<std::int64_t>(end);
}
