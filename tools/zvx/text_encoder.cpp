#include "tools/zvx/text_encoder.h"

#include <array>
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

#include "engine/character_set.h"

#ifdef __SSE2__
#include <immintrin.h>
#endif

namespace {

// What one byte becomes: at most six characters (a JSON \u escape), padded so that it is copied whole.
struct Encoding {
  char bytes[7] = {};
  std::uint8_t length = 0;
};
using EncodingTable = std::array<Encoding, 256>;

// A character as it stands inside a quoted text of `style`.
void AppendQuoted(std::string& out, char32_t character, TextStyle style) {
  if (style == TextStyle::Plain) {
    AppendUtf8(out, character);
    return;
  }
  if (style == TextStyle::Csv) {
    if (character == '"') out += '"';
    AppendUtf8(out, character);
    return;
  }
  switch (character) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    default: break;
  }
  if (character < 0x20) {
    constexpr char kHex[] = "0123456789abcdef";
    out += "\\u00";
    out += kHex[character >> 4];
    out += kHex[character & 0xF];
    return;
  }
  AppendUtf8(out, character);
}

// Below 0x80 every set is ASCII, its control characters as they are (escaped where the style asks);
// above, each byte is the set's character. In UTF-8 those bytes are read as sequences instead.
EncodingTable MakeTable(TextStyle style, CharacterSet set) {
  EncodingTable table;
  for (int byte = 0; byte < 256; ++byte) {
    const char at = static_cast<char>(byte);
    const char32_t character =
        byte < 0x80 ? static_cast<char32_t>(byte) : DecodeCharacter(set, std::string_view(&at, 1)).codePoint;
    std::string text;
    AppendQuoted(text, character, style);
    Encoding& encoding = table[static_cast<std::size_t>(byte)];
    std::memcpy(encoding.bytes, text.data(), text.size());
    encoding.length = static_cast<std::uint8_t>(text.size());
  }
  return table;
}

constexpr std::size_t kStyles = 3;
using EncodingTables = std::array<std::array<EncodingTable, kCharacterSets.size()>, kStyles>;

const EncodingTables kTables = [] {
  EncodingTables tables;
  for (std::size_t style = 0; style < kStyles; ++style) {
    for (std::size_t set = 0; set < kCharacterSets.size(); ++set) {
      tables[style][set] = MakeTable(static_cast<TextStyle>(style), kCharacterSets[set]);
    }
  }
  return tables;
}();

const EncodingTable& TableFor(TextStyle style, CharacterSet set) {
  return kTables[static_cast<std::size_t>(style)][static_cast<std::size_t>(set)];
}

// Input bytes encoded per reservation of the output: each can take six bytes, and a block of 32
// is stored whole.
constexpr std::size_t kPieceBytes = (StandardOutput::kLargestReserve - 64) / 6;

// Writes at `to` what the byte at `from` becomes, which is not plain, and moves both past it: a CR
// LF is one line end (a lone CR is kept); a CR that ends the bytes is left pending.
inline void EncodeSpecial(const char*& from, const char* end, char*& to, const EncodingTable& table, bool utf8,
                          bool& carriageReturnPending) {
  if (utf8 && static_cast<unsigned char>(*from) >= 0x80) {
    // A valid sequence is already what the output wants; each byte of an invalid one is U+FFFD.
    const DecodedCharacter character =
        DecodeCharacter(CharacterSet::kUtf8, std::string_view(from, static_cast<std::size_t>(end - from)));
    if (character.codePoint == kReplacementCharacter && character.length == 1) {
      std::memcpy(to, "\xEF\xBF\xBD", 3);
      to += 3;
    } else {
      std::memcpy(to, from, static_cast<std::size_t>(character.length));
      to += character.length;
    }
    from += character.length;
    return;
  }
  const auto byte = static_cast<unsigned char>(*from++);
  const Encoding* encoding = &table[byte];
  if (byte == '\r') {
    if (from == end) {
      carriageReturnPending = true;
      return;
    }
    if (*from == '\n') {
      ++from;
      encoding = &table['\n'];
    }
  }
  std::memcpy(to, encoding->bytes, sizeof encoding->bytes);
  to += encoding->length;
}

// Encodes the bytes from `from` to `end` at `to` (which has room for six bytes each and 64 more)
// and answers the end of what it wrote. A block of bytes is loaded and stored as it is, and the
// output moves past the bytes before the first that is not plain (or the end): the last block reads
// past `end` (REQUIRES: kReadableAfter bytes there), and what it stores there is written over.
using EncodeFunction = char* (*)(const char* from, const char* end, char* to, const EncodingTable& table,
                                 bool utf8, bool& carriageReturnPending);

#ifdef __SSE2__
template <TextStyle kStyle>
char* EncodeBytes(const char* from, const char* end, char* to, const EncodingTable& table, bool utf8,
                  bool& carriageReturnPending) {
  while (from < end) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), block);
    // Bytes of 0x80 and above are negative as signed bytes: "below ' '" catches them with the controls.
    const __m128i quote = _mm_cmpeq_epi8(block, _mm_set1_epi8('"'));
    const __m128i high = _mm_cmplt_epi8(block, _mm_setzero_si128());
    __m128i special = high;
    if constexpr (kStyle == TextStyle::Json) {
      special = _mm_or_si128(_mm_or_si128(_mm_cmplt_epi8(block, _mm_set1_epi8(' ')), quote),
                             _mm_cmpeq_epi8(block, _mm_set1_epi8('\\')));
    } else if constexpr (kStyle == TextStyle::Csv) {
      special = _mm_or_si128(_mm_or_si128(high, quote), _mm_cmpeq_epi8(block, _mm_set1_epi8('\r')));
    }
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(special));
    const auto left = static_cast<std::size_t>(end - from);
    const std::size_t plain = mask == 0 ? 16 : static_cast<std::size_t>(std::countr_zero(mask));
    if (plain >= left) return to + left;
    from += plain;
    to += plain;
    if (plain < 16) EncodeSpecial(from, end, to, table, utf8, carriageReturnPending);
  }
  return to;
}
#else
template <TextStyle kStyle>
char* EncodeBytes(const char* from, const char* end, char* to, const EncodingTable& table, bool utf8,
                  bool& carriageReturnPending) {
  while (from < end) {
    const auto byte = static_cast<unsigned char>(*from);
    const bool plain = kStyle == TextStyle::Plain
                           ? byte < 0x80
                           : byte < 0x80 && table[byte].length == 1 && byte != '\r' && byte != '"';
    if (plain) {
      *to++ = *from++;
    } else {
      EncodeSpecial(from, end, to, table, utf8, carriageReturnPending);
    }
  }
  return to;
}
#endif

#if defined(__GNUC__) && defined(__x86_64__)
template <TextStyle kStyle>
__attribute__((target("avx2"))) char* EncodeBytesAvx2(const char* from, const char* end, char* to,
                                                       const EncodingTable& table, bool utf8,
                                                       bool& carriageReturnPending) {
  while (from < end) {
    const __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), block);
    const __m256i quote = _mm256_cmpeq_epi8(block, _mm256_set1_epi8('"'));
    const __m256i high = _mm256_cmpgt_epi8(_mm256_setzero_si256(), block);
    __m256i special = high;
    if constexpr (kStyle == TextStyle::Json) {
      special = _mm256_or_si256(_mm256_or_si256(_mm256_cmpgt_epi8(_mm256_set1_epi8(' '), block), quote),
                                _mm256_cmpeq_epi8(block, _mm256_set1_epi8('\\')));
    } else if constexpr (kStyle == TextStyle::Csv) {
      special = _mm256_or_si256(_mm256_or_si256(high, quote), _mm256_cmpeq_epi8(block, _mm256_set1_epi8('\r')));
    }
    const auto mask = static_cast<unsigned>(_mm256_movemask_epi8(special));
    const auto left = static_cast<std::size_t>(end - from);
    const std::size_t plain = mask == 0 ? 32 : static_cast<std::size_t>(std::countr_zero(mask));
    if (plain >= left) return to + left;
    from += plain;
    to += plain;
    if (plain < 32) EncodeSpecial(from, end, to, table, utf8, carriageReturnPending);
  }
  return to;
}
#endif

template <TextStyle kStyle>
EncodeFunction EncoderOfStyle() {
#if defined(__GNUC__) && defined(__x86_64__)
  // This runs while the program's statics are set up, which may be before the processor is probed.
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) return EncodeBytesAvx2<kStyle>;
#endif
  return EncodeBytes<kStyle>;
}

// The encoder of each style on this processor, chosen once.
const std::array<EncodeFunction, kStyles> kEncoders = {
    EncoderOfStyle<TextStyle::Json>(), EncoderOfStyle<TextStyle::Csv>(), EncoderOfStyle<TextStyle::Plain>()};

// Encodes the bytes from `from` to `end` at `to` in `style` and `set`, as an EncodeFunction does.
char* EncodeAt(const char* from, const char* end, char* to, TextStyle style, CharacterSet set,
               bool& carriageReturnPending) {
  return kEncoders[static_cast<std::size_t>(style)](from, end, to, TableFor(style, set), set == CharacterSet::kUtf8,
                                                    carriageReturnPending);
}

// Writes what a carriage return left pending at the end of a text becomes.
char* PutCarriageReturn(char* to, TextStyle style, CharacterSet set) {
  const Encoding& encoding = TableFor(style, set)['\r'];
  std::memcpy(to, encoding.bytes, sizeof encoding.bytes);
  return to + encoding.length;
}

}  // namespace

TextEncoder::TextEncoder(StandardOutput& output, TextStyle textStyle, CharacterSet characterSet, bool guard)
    : out(output), style(textStyle), set(characterSet), guardFormulas(guard && textStyle == TextStyle::Csv) {}

void TextEncoder::Begin() {
  if (style != TextStyle::Plain) out.Put('"');
  atTextStart = true;
  carriageReturnPending = false;
  cutSequenceLength = 0;
}

void TextEncoder::Put(std::string_view bytes) {
  if (set == CharacterSet::kUtf8) {
    bytes = CompleteCutSequence(bytes);
    if (cutSequenceLength > 0) return;  // every byte went to the sequence, still cut short
    // A sequence cut by the end of these bytes waits for the next ones.
    const std::size_t cut = CutUtf8Tail(bytes);
    bytes.remove_suffix(cut);
    std::memcpy(cutSequence.data(), bytes.data() + bytes.size(), cut);
    cutSequenceLength = cut;
  }
  while (!bytes.empty()) {
    const std::size_t part = std::min(bytes.size(), kPieceBytes);
    PutPiece(bytes.substr(0, part));
    bytes.remove_prefix(part);
  }
}

std::string_view TextEncoder::CompleteCutSequence(std::string_view bytes) {
  if (cutSequenceLength == 0 || bytes.empty()) return bytes;
  std::array<char, 4 + kReadableAfter> joined{};
  const std::size_t taken = std::min(bytes.size(), std::size_t{4} - cutSequenceLength);
  std::memcpy(joined.data(), cutSequence.data(), cutSequenceLength);
  std::memcpy(joined.data() + cutSequenceLength, bytes.data(), taken);
  const std::string_view start(joined.data(), cutSequenceLength + taken);
  if (CutUtf8Tail(start) == start.size()) {
    // Still cut short: these bytes all belong to the sequence.
    std::memcpy(cutSequence.data(), start.data(), start.size());
    cutSequenceLength = start.size();
    return {};
  }
  const DecodedCharacter character = DecodeCharacter(CharacterSet::kUtf8, start);
  const std::size_t waiting = std::exchange(cutSequenceLength, 0);
  if (character.length == 1) {
    // The bytes that waited are no sequence after all: each is U+FFFD.
    PutPiece(start.substr(0, waiting));
    return bytes;
  }
  PutPiece(start.substr(0, static_cast<std::size_t>(character.length)));
  return bytes.substr(static_cast<std::size_t>(character.length) - waiting);
}

void TextEncoder::End() {
  if (cutSequenceLength > 0) {
    std::array<char, 4 + kReadableAfter> cut{};
    std::memcpy(cut.data(), cutSequence.data(), cutSequenceLength);
    PutPiece(std::string_view(cut.data(), std::exchange(cutSequenceLength, 0)));
  }
  if (carriageReturnPending) {
    out.Commit(PutCarriageReturn(out.Reserve(16), style, set));
    carriageReturnPending = false;
  }
  if (style != TextStyle::Plain) out.Put('"');
}

void TextEncoder::Write(std::string_view text) {
  Begin();
  Put(text);
  End();
}

char* TextEncoder::WriteQuoted(char* to, std::string_view bytes, TextStyle style, CharacterSet set,
                               bool guardFormulas) {
  *to++ = '"';
  if (guardFormulas && style == TextStyle::Csv && !bytes.empty() && BeginsFormula(bytes.front())) *to++ = '\'';
  bool carriageReturnPending = false;
  to = EncodeAt(bytes.data(), bytes.data() + bytes.size(), to, style, set, carriageReturnPending);
  if (carriageReturnPending) to = PutCarriageReturn(to, style, set);
  *to++ = '"';
  return to;
}

void TextEncoder::PutPiece(std::string_view bytes) {
  char* to = out.Reserve(bytes.size() * 6 + 65);
  const char* from = bytes.data();
  const char* const end = from + bytes.size();
  if (atTextStart && from < end) {
    if (guardFormulas && BeginsFormula(*from)) *to++ = '\'';
    atTextStart = false;
  }
  if (carriageReturnPending && from < end) {
    const bool lineEnd = *from == '\n';
    const Encoding& encoding = TableFor(style, set)[lineEnd ? '\n' : '\r'];
    std::memcpy(to, encoding.bytes, sizeof encoding.bytes);
    to += encoding.length;
    if (lineEnd) ++from;
    carriageReturnPending = false;
  }
  out.Commit(EncodeAt(from, end, to, style, set, carriageReturnPending));
}

std::string TextEncoder::QuotedName(std::string_view name, TextStyle style, bool guardFormulas) {
  std::string quoted = "\"";
  if (guardFormulas && style == TextStyle::Csv && !name.empty() && BeginsFormula(name.front())) quoted += '\'';
  while (!name.empty()) {
    const auto lead = static_cast<unsigned char>(name[0]);
    // Control characters are escaped rather than shown by their DOS glyphs.
    const DecodedCharacter character =
        lead < 0x80 ? DecodedCharacter{lead, 1} : DecodeCharacter(CharacterSet::kUtf8, name);
    AppendQuoted(quoted, character.codePoint, style);
    name.remove_prefix(static_cast<std::size_t>(character.length));
  }
  quoted += '"';
  return quoted;
}
