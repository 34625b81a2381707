#include "engine/entry_scan.h"

#include <algorithm>

#include "engine/colour_codes.h"
#include "engine/slice_buffer.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// Bytes of the slice whose line feeds one mask holds.
constexpr std::int32_t kLineFeedBlock = 64;

// Bit i set where text[block + i] is a line feed, for the bytes of the block before `got`; the block
// is read whole where `readable` bytes allow.
std::uint64_t LineFeedsIn(const char* text, std::int32_t block, std::int32_t got, std::int32_t readable) {
  const std::int32_t length = std::min(kLineFeedBlock, got - block);
#ifdef __SSE2__
  if (block + kLineFeedBlock <= readable) {
    const __m128i lineFeed = _mm_set1_epi8('\n');
    const auto* bytes = reinterpret_cast<const __m128i*>(text + block);
    const auto part = [&](int i) {
      return static_cast<std::uint64_t>(static_cast<std::uint32_t>(
          _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(bytes + i), lineFeed))));
    };
    const std::uint64_t mask = part(0) | (part(1) << 16) | (part(2) << 32) | (part(3) << 48);
    return length == kLineFeedBlock ? mask : mask & ((std::uint64_t{1} << length) - 1);
  }
#else
  (void)readable;
#endif
  std::uint64_t mask = 0;
  for (std::int32_t i = 0; i < length; ++i) {
    if (text[block + i] == '\n') mask |= std::uint64_t{1} << i;
  }
  return mask;
}

// The dot rule of IsEntryStart, for a piece without colour codes at its start.
bool DotWithinNameWindow(const char* line, std::int32_t length) {
  const std::int32_t window = std::min(length, kNameWindow);
  for (std::int32_t i = 0; i < window; ++i) {
    const char c = line[i];
    if (c == '.') return true;
    if (c == '\0' || c == '\n') return false;
  }
  return false;
}

// IsEntryStart for the line at `lineStart` of the slice's `got` bytes, without branches where
// `readable` allows one 16-byte compare and the line does not begin with what may be a colour code.
inline bool StartsEntry(const char* text, std::int32_t lineStart, std::int32_t got, std::int32_t readable) {
  if (MayBeginColourCode(text[lineStart])) [[unlikely]] {
    return IsEntryStart(text + lineStart, got - lineStart);
  }
#ifdef __SSE2__
  if (lineStart + 16 <= readable) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + lineStart));
    const auto dots = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('.'))));
    const auto stops = static_cast<std::uint32_t>(_mm_movemask_epi8(
        _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_setzero_si128()), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')))));
    const std::int32_t window = std::min(kNameWindow, got - lineStart);
    const std::uint32_t dotsInWindow = dots & ((1u << window) - 1);
    const std::uint32_t beforeFirstDot = (dotsInWindow & (0u - dotsInWindow)) - 1;
    return (dotsInWindow != 0) & ((stops & beforeFirstDot) == 0);
  }
#else
  (void)readable;
#endif
  return DotWithinNameWindow(text + lineStart, got - lineStart);
}

}  // namespace

bool IsEntryStart(const char* line, std::int32_t length) {
  const std::int32_t piece = std::min(length, kPieceLength);
  const std::int32_t codes = LeadingColourCodesLength(line, piece);
  return DotWithinNameWindow(line + codes, piece - codes);
}

std::int32_t ReadOnLength(const char* line, std::int32_t available) {
  std::int32_t kept = 0;
  while (kept < kPieceLength && kept < available && line[kept] != '\n') ++kept;
  return kept < available && line[kept] == '\n' ? kept + 1 : kept;
}

std::int32_t ReadOn(char* line, std::int32_t available) {
  const std::int32_t consumed = ReadOnLength(line, available);
  // What is kept ends before a consumed line feed.
  const std::int32_t kept = consumed > 0 && line[consumed - 1] == '\n' ? consumed - 1 : consumed;
  line[kept] = '\0';
  return consumed;
}

std::int32_t FindEntryStarts(const char* text, std::int32_t got, std::int32_t readable, std::int32_t base,
                             std::int32_t* starts) {
  // Every line start is written to `starts` and kept by counting it only when it starts an entry,
  // which spares the scan a hard-to-predict branch per line.
  std::int32_t found = 0;
  const auto examine = [&](std::int32_t lineStart) {
    starts[found] = base + lineStart;
    found += StartsEntry(text, lineStart, got, readable) ? 1 : 0;
  };
  // `lineStart` is where the next line (or piece of a long line) begins. The line feeds are found a
  // block at a time.
  std::int32_t lineStart = 0;
  for (std::int32_t block = 0; block < got; block += kLineFeedBlock) {
    std::uint64_t lineFeeds = LineFeedsIn(text, block, got, readable);
    while (lineFeeds != 0) {
      const std::int32_t lineFeed = block + static_cast<std::int32_t>(__builtin_ctzll(lineFeeds));
      lineFeeds &= lineFeeds - 1;
      for (; lineFeed - lineStart >= kPieceLength; lineStart += kPieceLength) examine(lineStart);
      examine(lineStart);
      lineStart = lineFeed + 1;
    }
  }
  // The last line of the slice ends with the slice's bytes.
  for (; lineStart < got; lineStart += kPieceLength) examine(lineStart);
  return found;
}
