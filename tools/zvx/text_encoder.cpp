#include "tools/zvx/text_encoder.h"

#include <array>
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <immintrin.h>
#endif

namespace {

// Code page 437's characters for the bytes 0x80 to 0xFF; below 0x80 it is ASCII.
constexpr std::array<char16_t, 128> kUpperHalf = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// What one byte becomes: at most six characters (a JSON \u escape), padded so that it is copied whole.
struct Encoding {
  char bytes[7] = {};
  std::uint8_t length = 0;
};
using EncodingTable = std::array<Encoding, 256>;

void AppendUtf8(std::string& out, char32_t character) {
  if (character < 0x80) {
    out += static_cast<char>(character);
  } else if (character < 0x800) {
    out += static_cast<char>(0xC0 | (character >> 6));
    out += static_cast<char>(0x80 | (character & 0x3F));
  } else if (character < 0x10000) {
    out += static_cast<char>(0xE0 | (character >> 12));
    out += static_cast<char>(0x80 | ((character >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (character & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (character >> 18));
    out += static_cast<char>(0x80 | ((character >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((character >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (character & 0x3F));
  }
}

// A character as it stands inside a quoted text of `style`.
void AppendQuoted(std::string& out, char32_t character, TextStyle style) {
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

EncodingTable MakeTable(TextStyle style) {
  EncodingTable table;
  for (int byte = 0; byte < 256; ++byte) {
    const char32_t character = byte < 0x80 ? static_cast<char32_t>(byte) : kUpperHalf[static_cast<std::size_t>(byte - 0x80)];
    std::string text;
    AppendQuoted(text, character, style);
    Encoding& encoding = table[static_cast<std::size_t>(byte)];
    std::memcpy(encoding.bytes, text.data(), text.size());
    encoding.length = static_cast<std::uint8_t>(text.size());
  }
  return table;
}

const EncodingTable kJsonTable = MakeTable(TextStyle::Json);
const EncodingTable kCsvTable = MakeTable(TextStyle::Csv);

// Input bytes encoded per reservation of the output: each can take six bytes, and a block of 32
// is stored whole.
constexpr std::size_t kPieceBytes = (StandardOutput::kLargestReserve - 64) / 6;

// Writes at `to` what the byte at `from` becomes, which is not plain, and moves both past it: a CR
// LF is one line end (a lone CR is kept); a CR that ends the bytes is left pending.
inline void EncodeSpecial(const char*& from, const char* end, char*& to, const EncodingTable& table,
                          bool& carriageReturnPending) {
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
using EncodeFunction = char* (*)(const char* from, const char* end, char* to, bool& carriageReturnPending);

#ifdef __SSE2__
template <TextStyle kStyle>
char* EncodeBytes(const char* from, const char* end, char* to, bool& carriageReturnPending) {
  const EncodingTable& table = kStyle == TextStyle::Json ? kJsonTable : kCsvTable;
  while (from < end) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), block);
    // Bytes of 0x80 and above are negative as signed bytes: "below ' '" catches them with the controls.
    const __m128i quote = _mm_cmpeq_epi8(block, _mm_set1_epi8('"'));
    const __m128i special =
        kStyle == TextStyle::Json
            ? _mm_or_si128(_mm_or_si128(_mm_cmplt_epi8(block, _mm_set1_epi8(' ')), quote),
                           _mm_cmpeq_epi8(block, _mm_set1_epi8('\\')))
            : _mm_or_si128(_mm_or_si128(_mm_cmplt_epi8(block, _mm_setzero_si128()), quote),
                           _mm_cmpeq_epi8(block, _mm_set1_epi8('\r')));
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(special));
    const auto left = static_cast<std::size_t>(end - from);
    const std::size_t plain = mask == 0 ? 16 : static_cast<std::size_t>(std::countr_zero(mask));
    if (plain >= left) return to + left;
    from += plain;
    to += plain;
    if (plain < 16) EncodeSpecial(from, end, to, table, carriageReturnPending);
  }
  return to;
}
#else
template <TextStyle kStyle>
char* EncodeBytes(const char* from, const char* end, char* to, bool& carriageReturnPending) {
  const EncodingTable& table = kStyle == TextStyle::Json ? kJsonTable : kCsvTable;
  while (from < end) {
    const auto byte = static_cast<unsigned char>(*from);
    if (table[byte].length == 1 && byte != '\r' && byte != '"') {
      *to++ = *from++;
    } else {
      EncodeSpecial(from, end, to, table, carriageReturnPending);
    }
  }
  return to;
}
#endif

#if defined(__GNUC__) && defined(__x86_64__)
template <TextStyle kStyle>
__attribute__((target("avx2"))) char* EncodeBytesAvx2(const char* from, const char* end, char* to,
                                                       bool& carriageReturnPending) {
  const EncodingTable& table = kStyle == TextStyle::Json ? kJsonTable : kCsvTable;
  while (from < end) {
    const __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), block);
    const __m256i quote = _mm256_cmpeq_epi8(block, _mm256_set1_epi8('"'));
    const __m256i special =
        kStyle == TextStyle::Json
            ? _mm256_or_si256(_mm256_or_si256(_mm256_cmpgt_epi8(_mm256_set1_epi8(' '), block), quote),
                              _mm256_cmpeq_epi8(block, _mm256_set1_epi8('\\')))
            : _mm256_or_si256(_mm256_or_si256(_mm256_cmpgt_epi8(_mm256_setzero_si256(), block), quote),
                              _mm256_cmpeq_epi8(block, _mm256_set1_epi8('\r')));
    const auto mask = static_cast<unsigned>(_mm256_movemask_epi8(special));
    const auto left = static_cast<std::size_t>(end - from);
    const std::size_t plain = mask == 0 ? 32 : static_cast<std::size_t>(std::countr_zero(mask));
    if (plain >= left) return to + left;
    from += plain;
    to += plain;
    if (plain < 32) EncodeSpecial(from, end, to, table, carriageReturnPending);
  }
  return to;
}
#endif

// The encoder for `style` on this processor, chosen once.
EncodeFunction EncoderFor(TextStyle style) {
#if defined(__GNUC__) && defined(__x86_64__)
  // This runs while the program's statics are set up, which may be before the processor is probed.
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) {
    return style == TextStyle::Json ? EncodeBytesAvx2<TextStyle::Json> : EncodeBytesAvx2<TextStyle::Csv>;
  }
#endif
  return style == TextStyle::Json ? EncodeBytes<TextStyle::Json> : EncodeBytes<TextStyle::Csv>;
}

const EncodeFunction kJsonEncoder = EncoderFor(TextStyle::Json);
const EncodeFunction kCsvEncoder = EncoderFor(TextStyle::Csv);

}  // namespace

TextEncoder::TextEncoder(StandardOutput& output, TextStyle textStyle) : out(output), style(textStyle) {}

void TextEncoder::Begin() {
  out.Put('"');
  carriageReturnPending = false;
}

void TextEncoder::Put(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t part = std::min(bytes.size(), kPieceBytes);
    PutPiece(bytes.substr(0, part));
    bytes.remove_prefix(part);
  }
}

void TextEncoder::End() {
  const EncodingTable& table = style == TextStyle::Json ? kJsonTable : kCsvTable;
  if (carriageReturnPending) {
    const Encoding& encoding = table['\r'];
    out.Write(std::string_view(encoding.bytes, encoding.length));
    carriageReturnPending = false;
  }
  out.Put('"');
}

void TextEncoder::Write(std::string_view text) {
  Begin();
  Put(text);
  End();
}

char* TextEncoder::WriteQuoted(char* to, std::string_view bytes, TextStyle style) {
  *to++ = '"';
  bool carriageReturnPending = false;
  to = (style == TextStyle::Json ? kJsonEncoder : kCsvEncoder)(bytes.data(), bytes.data() + bytes.size(), to,
                                                               carriageReturnPending);
  if (carriageReturnPending) {
    const Encoding& encoding = (style == TextStyle::Json ? kJsonTable : kCsvTable)['\r'];
    std::memcpy(to, encoding.bytes, sizeof encoding.bytes);
    to += encoding.length;
  }
  *to++ = '"';
  return to;
}

void TextEncoder::PutPiece(std::string_view bytes) {
  const EncodingTable& table = style == TextStyle::Json ? kJsonTable : kCsvTable;
  char* to = out.Reserve(bytes.size() * 6 + 64);
  const char* from = bytes.data();
  const char* const end = from + bytes.size();
  if (carriageReturnPending && from < end) {
    const bool lineEnd = *from == '\n';
    const Encoding& encoding = table[lineEnd ? '\n' : '\r'];
    std::memcpy(to, encoding.bytes, sizeof encoding.bytes);
    to += encoding.length;
    if (lineEnd) ++from;
    carriageReturnPending = false;
  }
  out.Commit((style == TextStyle::Json ? kJsonEncoder : kCsvEncoder)(from, end, to, carriageReturnPending));
}

std::string TextEncoder::QuotedName(std::string_view name, TextStyle style) {
  std::string quoted = "\"";
  const auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(name[i]); };
  const auto continuation = [&](std::size_t i) { return i < name.size() && (byteAt(i) & 0xC0) == 0x80; };
  for (std::size_t i = 0; i < name.size();) {
    const unsigned char lead = byteAt(i);
    char32_t character = 0xFFFD;
    std::size_t length = 1;
    if (lead < 0x80) {
      character = lead;
    } else if (lead >= 0xC2 && lead <= 0xDF && continuation(i + 1)) {
      character = (char32_t{lead} & 0x1F) << 6 | (byteAt(i + 1) & 0x3F);
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF && continuation(i + 1) && continuation(i + 2)) {
      const char32_t decoded = (char32_t{lead} & 0x0F) << 12 | (char32_t{byteAt(i + 1)} & 0x3F) << 6 | (byteAt(i + 2) & 0x3F);
      // Neither an overlong form nor a surrogate.
      if (decoded >= 0x800 && (decoded < 0xD800 || decoded > 0xDFFF)) {
        character = decoded;
        length = 3;
      }
    } else if (lead >= 0xF0 && lead <= 0xF4 && continuation(i + 1) && continuation(i + 2) && continuation(i + 3)) {
      const char32_t decoded = (char32_t{lead} & 0x07) << 18 | (char32_t{byteAt(i + 1)} & 0x3F) << 12 |
                               (char32_t{byteAt(i + 2)} & 0x3F) << 6 | (byteAt(i + 3) & 0x3F);
      if (decoded >= 0x10000 && decoded <= 0x10FFFF) {
        character = decoded;
        length = 4;
      }
    }
    AppendQuoted(quoted, character, style);
    i += length;
  }
  quoted += '"';
  return quoted;
}
