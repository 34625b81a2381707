// Character sets: the code page tables, UTF-8 sequences, encoding and the first-opening guess.
#include "engine/character_set.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// What the DOS screen shows for the bytes 0x00-0x1F (a zero byte as a blank) and for 0x7F.
constexpr std::array<char16_t, 32> kControlGlyphs = {
    u' ',      u'\u263A', u'\u263B', u'\u2665', u'\u2666', u'\u2663', u'\u2660', u'\u2022',
    u'\u25D8', u'\u25CB', u'\u25D9', u'\u2642', u'\u2640', u'\u266A', u'\u266B', u'\u263C',
    u'\u25BA', u'\u25C4', u'\u2195', u'\u203C', u'\u00B6', u'\u00A7', u'\u25AC', u'\u21A8',
    u'\u2191', u'\u2193', u'\u2192', u'\u2190', u'\u221F', u'\u2194', u'\u25B2', u'\u25BC',
};
// Kept apart from the 32-entry table because 0x7F is the one other byte below 0x80 that is not
// shown as its own ASCII character.
constexpr char16_t kHouse = u'\u2302';

// The bytes 0x80-0xFF of the DOS code pages.
constexpr std::array<char16_t, 128> kCp437High = {
    u'\u00C7', u'\u00FC', u'\u00E9', u'\u00E2', u'\u00E4', u'\u00E0', u'\u00E5', u'\u00E7',
    u'\u00EA', u'\u00EB', u'\u00E8', u'\u00EF', u'\u00EE', u'\u00EC', u'\u00C4', u'\u00C5',
    u'\u00C9', u'\u00E6', u'\u00C6', u'\u00F4', u'\u00F6', u'\u00F2', u'\u00FB', u'\u00F9',
    u'\u00FF', u'\u00D6', u'\u00DC', u'\u00A2', u'\u00A3', u'\u00A5', u'\u20A7', u'\u0192',
    u'\u00E1', u'\u00ED', u'\u00F3', u'\u00FA', u'\u00F1', u'\u00D1', u'\u00AA', u'\u00BA',
    u'\u00BF', u'\u2310', u'\u00AC', u'\u00BD', u'\u00BC', u'\u00A1', u'\u00AB', u'\u00BB',
    u'\u2591', u'\u2592', u'\u2593', u'\u2502', u'\u2524', u'\u2561', u'\u2562', u'\u2556',
    u'\u2555', u'\u2563', u'\u2551', u'\u2557', u'\u255D', u'\u255C', u'\u255B', u'\u2510',
    u'\u2514', u'\u2534', u'\u252C', u'\u251C', u'\u2500', u'\u253C', u'\u255E', u'\u255F',
    u'\u255A', u'\u2554', u'\u2569', u'\u2566', u'\u2560', u'\u2550', u'\u256C', u'\u2567',
    u'\u2568', u'\u2564', u'\u2565', u'\u2559', u'\u2558', u'\u2552', u'\u2553', u'\u256B',
    u'\u256A', u'\u2518', u'\u250C', u'\u2588', u'\u2584', u'\u258C', u'\u2590', u'\u2580',
    u'\u03B1', u'\u00DF', u'\u0393', u'\u03C0', u'\u03A3', u'\u03C3', u'\u00B5', u'\u03C4',
    u'\u03A6', u'\u0398', u'\u03A9', u'\u03B4', u'\u221E', u'\u03C6', u'\u03B5', u'\u2229',
    u'\u2261', u'\u00B1', u'\u2265', u'\u2264', u'\u2320', u'\u2321', u'\u00F7', u'\u2248',
    u'\u00B0', u'\u2219', u'\u00B7', u'\u221A', u'\u207F', u'\u00B2', u'\u25A0', u'\u00A0',
};
// Like the other 128-entry tables, indexed by the byte less 0x80, so the order of the entries is
// the mapping itself.
constexpr std::array<char16_t, 128> kCp850High = {
    u'\u00C7', u'\u00FC', u'\u00E9', u'\u00E2', u'\u00E4', u'\u00E0', u'\u00E5', u'\u00E7',
    u'\u00EA', u'\u00EB', u'\u00E8', u'\u00EF', u'\u00EE', u'\u00EC', u'\u00C4', u'\u00C5',
    u'\u00C9', u'\u00E6', u'\u00C6', u'\u00F4', u'\u00F6', u'\u00F2', u'\u00FB', u'\u00F9',
    u'\u00FF', u'\u00D6', u'\u00DC', u'\u00F8', u'\u00A3', u'\u00D8', u'\u00D7', u'\u0192',
    u'\u00E1', u'\u00ED', u'\u00F3', u'\u00FA', u'\u00F1', u'\u00D1', u'\u00AA', u'\u00BA',
    u'\u00BF', u'\u00AE', u'\u00AC', u'\u00BD', u'\u00BC', u'\u00A1', u'\u00AB', u'\u00BB',
    u'\u2591', u'\u2592', u'\u2593', u'\u2502', u'\u2524', u'\u00C1', u'\u00C2', u'\u00C0',
    u'\u00A9', u'\u2563', u'\u2551', u'\u2557', u'\u255D', u'\u00A2', u'\u00A5', u'\u2510',
    u'\u2514', u'\u2534', u'\u252C', u'\u251C', u'\u2500', u'\u253C', u'\u00E3', u'\u00C3',
    u'\u255A', u'\u2554', u'\u2569', u'\u2566', u'\u2560', u'\u2550', u'\u256C', u'\u00A4',
    u'\u00F0', u'\u00D0', u'\u00CA', u'\u00CB', u'\u00C8', u'\u0131', u'\u00CD', u'\u00CE',
    u'\u00CF', u'\u2518', u'\u250C', u'\u2588', u'\u2584', u'\u00A6', u'\u00CC', u'\u2580',
    u'\u00D3', u'\u00DF', u'\u00D4', u'\u00D2', u'\u00F5', u'\u00D5', u'\u00B5', u'\u00FE',
    u'\u00DE', u'\u00DA', u'\u00DB', u'\u00D9', u'\u00FD', u'\u00DD', u'\u00AF', u'\u00B4',
    u'\u00AD', u'\u00B1', u'\u2017', u'\u00BE', u'\u00B6', u'\u00A7', u'\u00F7', u'\u00B8',
    u'\u00B0', u'\u00A8', u'\u00B7', u'\u00B9', u'\u00B3', u'\u00B2', u'\u25A0', u'\u00A0',
};
constexpr std::array<char16_t, 128> kCp866High = {
    u'\u0410', u'\u0411', u'\u0412', u'\u0413', u'\u0414', u'\u0415', u'\u0416', u'\u0417',
    u'\u0418', u'\u0419', u'\u041A', u'\u041B', u'\u041C', u'\u041D', u'\u041E', u'\u041F',
    u'\u0420', u'\u0421', u'\u0422', u'\u0423', u'\u0424', u'\u0425', u'\u0426', u'\u0427',
    u'\u0428', u'\u0429', u'\u042A', u'\u042B', u'\u042C', u'\u042D', u'\u042E', u'\u042F',
    u'\u0430', u'\u0431', u'\u0432', u'\u0433', u'\u0434', u'\u0435', u'\u0436', u'\u0437',
    u'\u0438', u'\u0439', u'\u043A', u'\u043B', u'\u043C', u'\u043D', u'\u043E', u'\u043F',
    u'\u2591', u'\u2592', u'\u2593', u'\u2502', u'\u2524', u'\u2561', u'\u2562', u'\u2556',
    u'\u2555', u'\u2563', u'\u2551', u'\u2557', u'\u255D', u'\u255C', u'\u255B', u'\u2510',
    u'\u2514', u'\u2534', u'\u252C', u'\u251C', u'\u2500', u'\u253C', u'\u255E', u'\u255F',
    u'\u255A', u'\u2554', u'\u2569', u'\u2566', u'\u2560', u'\u2550', u'\u256C', u'\u2567',
    u'\u2568', u'\u2564', u'\u2565', u'\u2559', u'\u2558', u'\u2552', u'\u2553', u'\u256B',
    u'\u256A', u'\u2518', u'\u250C', u'\u2588', u'\u2584', u'\u258C', u'\u2590', u'\u2580',
    u'\u0440', u'\u0441', u'\u0442', u'\u0443', u'\u0444', u'\u0445', u'\u0446', u'\u0447',
    u'\u0448', u'\u0449', u'\u044A', u'\u044B', u'\u044C', u'\u044D', u'\u044E', u'\u044F',
    u'\u0401', u'\u0451', u'\u0404', u'\u0454', u'\u0407', u'\u0457', u'\u040E', u'\u045E',
    u'\u00B0', u'\u2219', u'\u00B7', u'\u221A', u'\u2116', u'\u00A4', u'\u25A0', u'\u00A0',
};
// Only 0x80-0x9F need a table here; from 0xA0 upward the byte equals its code point. The five
// bytes without a character hold U+FFFD, which SingleByteFor refuses to look up.
constexpr std::array<char16_t, 32> kWindows1252C1 = {
    u'\u20AC', u'\uFFFD', u'\u201A', u'\u0192', u'\u201E', u'\u2026', u'\u2020', u'\u2021',
    u'\u02C6', u'\u2030', u'\u0160', u'\u2039', u'\u0152', u'\uFFFD', u'\u017D', u'\uFFFD',
    u'\uFFFD', u'\u2018', u'\u2019', u'\u201C', u'\u201D', u'\u2022', u'\u2013', u'\u2014',
    u'\u02DC', u'\u2122', u'\u0161', u'\u203A', u'\u0153', u'\uFFFD', u'\u017E', u'\u0178',
};

// An initializer list that is one entry short still compiles and leaves u'\0' in the last slot, so
// testing the last element shows that no entry was dropped.
static_assert(kCp437High[0x7F] == u'\u00A0' && kCp866High[0x7F] == u'\u00A0',
              "every byte of the DOS code pages is mapped");

// Serves the lower half of every set. The byte must be below 0x80: a higher one would come back
// unchanged as a code point.
constexpr char16_t LowCharacter(unsigned char byte) {
  if (byte < kControlGlyphs.size()) return kControlGlyphs[byte];
  return byte == 0x7F ? kHouse : static_cast<char16_t>(byte);
}

// A single-byte set's character for `byte`; U+FFFD where the set has none (C1 control bytes).
char16_t SingleByteCharacter(CharacterSet set, unsigned char byte) {
  // Returning here for the lower half keeps `high` below within 0-127, the bounds of the tables.
  if (byte < 0x80) return LowCharacter(byte);
  const std::size_t high = byte - 0x80u;
  switch (set) {
    case CharacterSet::kCp437: return kCp437High[high];
    case CharacterSet::kCp850: return kCp850High[high];
    case CharacterSet::kCp866: return kCp866High[high];
    case CharacterSet::kWindows1252:
      return byte < 0xA0 ? kWindows1252C1[high] : static_cast<char16_t>(byte);
    // No caller passes a byte of 0x80 or more for kUtf8: DecodeCharacter reads such bytes as a
    // sequence, and EncodeFromUtf8 copies UTF-8 without a lookup.
    case CharacterSet::kLatin1:
    case CharacterSet::kUtf8:
      break;
  }
  return byte < 0xA0 ? kReplacementCharacter : static_cast<char16_t>(byte);
}

// DecodeToUtf8 keeps these bytes as they are. Through the glyph table a tab (0x09) would turn into
// U+25CB and line ends would be lost.
bool IsLayoutByte(char byte) { return byte == '\t' || byte == '\n' || byte == '\r'; }

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// How a UTF-8 sequence at the start of some bytes reads.
struct Utf8Sequence {
  // kCut is separate from kInvalid so that a reader working in parts can wait for the missing
  // bytes instead of rejecting the text.
  enum Kind { kValid, kInvalid, kCut } kind;
  // It is 1 for the other kinds too.
  int length;  // of a valid sequence
  char32_t codePoint;
};

// REQUIRES: `bytes` is not empty. kCut when the bytes end inside a sequence that is valid so far.
Utf8Sequence ReadUtf8(std::string_view bytes) {
  // Plain char may be signed, in which case 0xE2 would compare as a negative number and pass for
  // ASCII.
  const auto lead = static_cast<unsigned char>(bytes[0]);
  if (lead < 0x80) return {Utf8Sequence::kValid, 1, lead};
  int length = 0;
  char32_t codePoint = 0;
  // The range the second byte must lie in rules out overlong forms, surrogates and > U+10FFFF.
  unsigned char secondLow = 0x80, secondHigh = 0xBF;
  // 0xC0 and 0xC1 are left out because they could only begin overlong forms of characters below
  // 0x80.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    codePoint = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    codePoint = lead & 0x0Fu;
    if (lead == 0xE0) secondLow = 0xA0;
    // ED A0 80 would otherwise decode to U+D800, the first surrogate.
    if (lead == 0xED) secondHigh = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    codePoint = lead & 0x07u;
    if (lead == 0xF0) secondLow = 0x90;
    // F4 90 80 80 would otherwise decode to U+110000, one past the last code point.
    if (lead == 0xF4) secondHigh = 0x8F;
  } else {
    // Reached by a continuation byte without a lead (0x80-0xBF), by 0xC0 and 0xC1, and by
    // 0xF5-0xFF.
    return {Utf8Sequence::kInvalid, 1, kReplacementCharacter};
  }
  for (int at = 1; at < length; ++at) {
    // The bytes before this one have passed their checks, so running out here means a good prefix:
    // E2 82 is cut, while E2 41 is already invalid at its second byte.
    if (static_cast<std::size_t>(at) >= bytes.size()) return {Utf8Sequence::kCut, 1, kReplacementCharacter};
    const auto byte = static_cast<unsigned char>(bytes[static_cast<std::size_t>(at)]);
    const bool inRange = at == 1 ? byte >= secondLow && byte <= secondHigh : IsContinuation(byte);
    if (!inRange) return {Utf8Sequence::kInvalid, 1, kReplacementCharacter};
    // Each continuation byte adds six bits. E2 82 AC starts as 0x2, becomes 0x82 and ends as
    // 0x20AC.
    codePoint = (codePoint << 6) | (byte & 0x3Fu);
  }
  return {Utf8Sequence::kValid, length, codePoint};
}

// The views point at string literals, so the name functions can return them without anyone owning
// the text.
struct SetNames {
  std::string_view menu, plain, zvx;
};

SetNames NamesOf(CharacterSet set) {
  switch (set) {
    case CharacterSet::kCp437: return {"Code page 437 (DOS)", "code page 437", "cp437"};
    case CharacterSet::kCp850: return {"Code page 850 (DOS Western)", "code page 850", "cp850"};
    case CharacterSet::kCp866: return {"Code page 866 (DOS Cyrillic)", "code page 866", "cp866"};
    case CharacterSet::kWindows1252: return {"Windows-1252", "Windows-1252", "cp1252"};
    case CharacterSet::kLatin1: return {"ISO 8859-1", "ISO 8859-1", "latin1"};
    case CharacterSet::kUtf8: return {"UTF-8", "UTF-8", "utf-8"};
  }
  return {"", "", ""};
}

// The byte that shows `codePoint` in a single-byte set, if any.
std::optional<char> SingleByteFor(CharacterSet set, char32_t codePoint) {
  if (codePoint == 0) return std::nullopt;
  // ASCII and the control characters themselves (a tab) are their own byte in every set.
  if (codePoint < 0x80) return static_cast<char>(codePoint);
  // U+FFFD marks the unmapped bytes in the tables; without this test it would match the first of
  // them, such as 0x81 in Windows-1252.
  if (codePoint == kReplacementCharacter) return std::nullopt;
  // A character of the upper half comes before the same glyph of a control byte ("§" is 0xF5 in
  // code page 850, 0x15 in code page 437).
  for (unsigned byte = 0x80; byte < 0x100 + 0x80; ++byte) {
    // The cast wraps the second half of the range: 0x100-0x17F become 0x00-0x7F. In code page 437,
    // U+2302 is found only at 0x17F, which gives the byte 0x7F.
    const auto candidate = static_cast<unsigned char>(byte);
    if (SingleByteCharacter(set, candidate) == codePoint) return static_cast<char>(candidate);
  }
  return std::nullopt;
}

}  // namespace

// `bytes` must not be empty. The length returned is at least 1, which is what lets a loop such as
// DecodeToUtf8's come to an end.
DecodedCharacter DecodeCharacter(CharacterSet set, std::string_view bytes) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  if (set != CharacterSet::kUtf8 || lead < 0x80) return {SingleByteCharacter(set, lead), 1};
  const Utf8Sequence sequence = ReadUtf8(bytes);
  // A cut sequence is treated like an invalid one and gives up a single byte, so E2 82 at the end
  // of the text yields two replacement characters.
  if (sequence.kind != Utf8Sequence::kValid) return {kReplacementCharacter, 1};
  return {sequence.codePoint, sequence.length};
}

std::string DecodeToUtf8(CharacterSet set, std::string_view bytes) {
  std::string text;
  // Only a starting size: one code page byte can grow to three bytes of UTF-8, as 0xB3 does when
  // it becomes U+2502.
  text.reserve(bytes.size());
  while (!bytes.empty()) {
    if (IsLayoutByte(bytes[0])) {
      text.push_back(bytes[0]);
      bytes.remove_prefix(1);
      continue;
    }
    const DecodedCharacter character = DecodeCharacter(set, bytes);
    AppendUtf8(text, character.codePoint);
    bytes.remove_prefix(static_cast<std::size_t>(character.length));
  }
  return text;
}

// All or nothing: one character without a byte in the set makes the whole result nullopt. Empty
// text succeeds and gives an empty string.
std::optional<std::string> EncodeFromUtf8(CharacterSet set, std::string_view utf8) {
  std::string bytes;
  bytes.reserve(utf8.size());
  while (!utf8.empty()) {
    const Utf8Sequence sequence = ReadUtf8(utf8);
    // This comes before the choice of set, so text bound for UTF-8 is checked as well, although
    // its bytes are then copied unchanged.
    if (sequence.kind != Utf8Sequence::kValid || sequence.codePoint == 0) return std::nullopt;
    const auto length = static_cast<std::size_t>(sequence.length);
    if (set == CharacterSet::kUtf8) {
      bytes.append(utf8.substr(0, length));
    } else if (const std::optional<char> byte = SingleByteFor(set, sequence.codePoint)) {
      bytes.push_back(*byte);
    } else {
      return std::nullopt;
    }
    utf8.remove_prefix(length);
  }
  return bytes;
}

// Counts the bytes at the end, 0 to 3, that begin a sequence still lacking its rest. For "a"
// followed by E2 82 the answer is 2; for a complete E2 82 AC it is 0.
std::size_t CutUtf8Tail(std::string_view bytes) {
  std::size_t lead = bytes.size();
  // Three bytes back are enough, since the longest sequence has four and a cut one therefore at
  // most three.
  while (lead > 0 && bytes.size() - lead < 3) {
    --lead;
    if (!IsContinuation(static_cast<unsigned char>(bytes[lead]))) break;
  }
  // True only for empty input, which ReadUtf8 must not be given.
  if (lead == bytes.size()) return 0;
  // If all three bytes were continuations, the reading starts on one of them and comes out as
  // kInvalid, so nothing counts as cut.
  const bool cut = ReadUtf8(bytes.substr(lead)).kind == Utf8Sequence::kCut;
  return cut ? bytes.size() - lead : 0;
}

// The code point is not checked: a surrogate or a value above U+10FFFF would be written as
// malformed UTF-8. U+20AC takes the three-byte branch and gives E2 82 AC.
void AppendUtf8(std::string& text, char32_t codePoint) {
  const auto unit = [](char32_t bits) { return static_cast<char>(bits); };
  if (codePoint < 0x80) {
    text.push_back(unit(codePoint));
  } else if (codePoint < 0x800) {
    text.push_back(unit(0xC0 | (codePoint >> 6)));
    text.push_back(unit(0x80 | (codePoint & 0x3F)));
  } else if (codePoint < 0x10000) {
    text.push_back(unit(0xE0 | (codePoint >> 12)));
    text.push_back(unit(0x80 | ((codePoint >> 6) & 0x3F)));
    text.push_back(unit(0x80 | (codePoint & 0x3F)));
  } else {
    text.push_back(unit(0xF0 | (codePoint >> 18)));
    text.push_back(unit(0x80 | ((codePoint >> 12) & 0x3F)));
    text.push_back(unit(0x80 | ((codePoint >> 6) & 0x3F)));
    text.push_back(unit(0x80 | (codePoint & 0x3F)));
  }
}

std::string_view MenuName(CharacterSet set) { return NamesOf(set).menu; }
std::string_view PlainName(CharacterSet set) { return NamesOf(set).plain; }
std::string_view ZvxName(CharacterSet set) { return NamesOf(set).zvx; }

// The match is exact, including case: "cp437" is found, "CP437" is not.
std::optional<CharacterSet> CharacterSetNamed(std::string_view zvxName) {
  for (CharacterSet set : kCharacterSets) {
    if (ZvxName(set) == zvxName) return set;
  }
  return std::nullopt;
}

std::string UnencodableTextMessage(CharacterSet set) {
  return "The text holds characters that cannot appear in a listing in " + std::string(PlainName(set)) + ".";
}

// Parts may be split anywhere, even inside a character. Between calls `pending_` holds the first
// `pendingLength_` bytes (at most 3) of a sequence that is valid so far, and once `invalid_` is
// set later parts change nothing.
void CharacterSetGuess::Feed(std::string_view bytes) {
  if (invalid_) return;
  if (pendingLength_ > 0) {
    // Complete the sequence cut at the end of the last part with this part's first bytes.
    std::array<char, 4> joined = pending_;
    // Limited to the room left in four bytes, the longest sequence. Taking more than the sequence
    // needs does no harm, because ReadUtf8 stops at its end and `bytes` is not shortened yet.
    const std::size_t taken = std::min(bytes.size(), joined.size() - pendingLength_);
    std::memcpy(joined.data() + pendingLength_, bytes.data(), taken);
    const Utf8Sequence sequence = ReadUtf8(std::string_view(joined.data(), pendingLength_ + taken));
    if (sequence.kind == Utf8Sequence::kInvalid) {
      invalid_ = true;
      return;
    }
    // Four bytes always settle a sequence, so still being cut means this part was used up whole
    // and the pending length stays at 3 or less.
    if (sequence.kind == Utf8Sequence::kCut) {
      pending_ = joined;
      pendingLength_ += taken;
      return;
    }
    multiByte_ = true;
    // Drops only the bytes that completed the sequence: with E2 82 pending and AC arriving, 3 - 2
    // = 1 byte.
    bytes.remove_prefix(static_cast<std::size_t>(sequence.length) - pendingLength_);
    pendingLength_ = 0;
  }
  // The top bit of each of eight bytes. The test is the same in either byte order.
  constexpr std::uint64_t kHighBits = 0x8080808080808080u;
  std::size_t at = 0;
  // `at` stands at the start of a character on every turn; ReadUtf8 would reject a continuation
  // byte met here.
  while (at < bytes.size()) {
#ifdef __SSE2__
    // Plain ASCII, the bulk of a listing, is passed over 64 bytes at a time; the first block with a
    // byte of 0x80 or more is looked into eight bytes at a time.
    while (bytes.size() - at >= 64) {
      const auto* block = reinterpret_cast<const __m128i*>(bytes.data() + at);
      // The four blocks are ORed together, so one test of the top bits tells whether any of the 64
      // bytes is 0x80 or more.
      const __m128i any = _mm_or_si128(_mm_or_si128(_mm_loadu_si128(block), _mm_loadu_si128(block + 1)),
                                       _mm_or_si128(_mm_loadu_si128(block + 2), _mm_loadu_si128(block + 3)));
      if (_mm_movemask_epi8(any) != 0) break;
      at += 64;
    }
#endif
    // Plain ASCII is passed over eight bytes at a time.
    std::uint64_t word;
    if (bytes.size() - at >= sizeof word) {
      // Copied rather than read through a cast pointer, since `at` can have any alignment.
      std::memcpy(&word, bytes.data() + at, sizeof word);
      if ((word & kHighBits) == 0) {
        at += sizeof word;
        continue;
      }
    }
    // Reached with fewer than eight bytes left or with a high byte somewhere in the word. ASCII
    // before that byte is stepped over singly, and the wider tests are tried again after each
    // step.
    if (static_cast<unsigned char>(bytes[at]) < 0x80) {
      ++at;
      continue;
    }
    const Utf8Sequence sequence = ReadUtf8(bytes.substr(at));
    if (sequence.kind == Utf8Sequence::kInvalid) {
      invalid_ = true;
      return;
    }
    // A cut sequence runs to the end of this part, so it is at most three bytes long, fits
    // `pending_` and leaves nothing behind it to scan.
    if (sequence.kind == Utf8Sequence::kCut) {
      pendingLength_ = bytes.size() - at;
      std::memcpy(pending_.data(), bytes.data() + at, pendingLength_);
      return;
    }
    multiByte_ = true;
    at += static_cast<std::size_t>(sequence.length);
  }
}

CharacterSet CharacterSetGuess::Result() const {
  // Text that ends inside a sequence does not count as UTF-8. Pure ASCII and empty input have no
  // multi-byte sequence and so also give code page 437.
  const bool utf8 = !invalid_ && pendingLength_ == 0 && multiByte_;
  return utf8 ? CharacterSet::kUtf8 : CharacterSet::kCp437;
}

// Takes the listing as a single part, so a sequence cut at its end stays pending and rules UTF-8
// out. Two bytes C4 C4 do so as well, because the second is no continuation.
CharacterSet GuessCharacterSet(std::string_view listing) {
  CharacterSetGuess guess;
  guess.Feed(listing);
  return guess.Result();
}
