/*
 * Gives progress as a percentage rounded toward zero, and measures a stream by seeking its buffer
 * directly, which bypasses the stream's error flags.
 */
#include "engine/listing_array.h"

std::int32_t PercentOfListing(std::int32_t offset, std::int32_t length) {
  if (length <= 0) return 0;
  // At offset 30,000,000 the product is 3,000,000,000, past a signed 32-bit integer.
  return static_cast<std::int32_t>(std::int64_t{offset} * 100 / length);
}

std::int64_t ListingLengthOf(std::istream& listing) {
  std::streambuf* buffer = listing.rdbuf();
  if (buffer == nullptr) return -1;
  const std::streampos position = buffer->pubseekoff(0, std::ios_base::cur, std::ios_base::in);
  const std::streampos end = buffer->pubseekoff(0, std::ios_base::end, std::ios_base::in);
  // Precedes the check of `end`, so a failed measurement restores the position too.
  if (position != std::streampos(-1)) buffer->pubseekpos(position, std::ios_base::in);
  if (end == std::streampos(-1)) return -1;
  return static_cast<std::int64_t>(end);
}
