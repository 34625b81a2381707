// TextEncoder: listing bytes in the listing's character set written as UTF-8 inside a JSON string or
// a CSV field, with each CR LF made a line feed, or as plain text.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "engine/character_set.h"
#include "tools/zvx/standard_output.h"

// How a text is quoted: a JSON string (control characters, '"' and '\' escaped), an RFC 4180
// field (always in quotes, '"' doubled, every other character as it is), or not at all (plain text,
// line ends kept as they are).
enum class TextStyle { Json, Csv, Plain };

// True for a character that a spreadsheet takes as the start of a formula: '=', '+', '-', '@'. A CSV
// text meant for one (`guardFormulas`) that begins with it gets a "'" before it, which the
// spreadsheet shows as text.
constexpr bool BeginsFormula(char first) { return first == '=' || first == '+' || first == '-' || first == '@'; }

// Writes one quoted text at a time to the borrowed output: Begin, Put for each piece of its bytes
// (a CR LF or a UTF-8 sequence may be split between two pieces), End. Bytes of 0x80 and above are
// the set's characters; in UTF-8 each byte of an invalid sequence is U+FFFD.
class TextEncoder {
 public:
  // Bytes after each piece that Put may read (and ignore): the encoder reads whole blocks.
  static constexpr std::size_t kReadableAfter = 32;
  // Appends kReadableAfter zero bytes to `text` and answers its bytes before them, ready for Put.
  static std::string_view Readable(std::string& text) {
    const std::size_t kept = text.size();
    text.append(kReadableAfter, '\0');
    return {text.data(), kept};
  }

  // With `guardFormulas`, a quoted text that begins with a formula's character gets a "'" first.
  TextEncoder(StandardOutput& output, TextStyle textStyle, CharacterSet characterSet = CharacterSet::kCp437,
              bool guardFormulas = false);

  void Begin();
  // REQUIRES: the kReadableAfter bytes after `bytes` can be read.
  void Put(std::string_view bytes);
  void End();

  // `text` quoted in `style` as a whole, Begin to End. REQUIRES: as Put.
  void Write(std::string_view text);

  // The most bytes one byte of text becomes when quoted (a JSON "\u00XX").
  static constexpr std::size_t kMostBytesPerByte = 6;
  // The most bytes WriteQuoted writes for `length` bytes: that many for each, the quotes, a
  // formula's guard and the block the encoder stores past the end.
  static constexpr std::size_t MostQuotedBytes(std::size_t length) { return kMostBytesPerByte * length + 3 + 64; }
  // Writes `bytes` quoted in `style` at `to`, which has room for MostQuotedBytes of them, and
  // answers the end of what it wrote. REQUIRES: as Put.
  static char* WriteQuoted(char* to, std::string_view bytes, TextStyle style, CharacterSet set,
                           bool guardFormulas = false);

  // `name` (a path, taken as UTF-8: a byte that is not part of a valid UTF-8 sequence becomes
  // U+FFFD) quoted in `style`, ready to be written as it is.
  static std::string QuotedName(std::string_view name, TextStyle style, bool guardFormulas = false);

 private:
  // Encodes `bytes`, which hold at most kPieceBytes, into the output.
  void PutPiece(std::string_view bytes);
  // Writes the UTF-8 sequence that the last piece cut short, completed by the first of `bytes`,
  // and answers the bytes after it.
  std::string_view CompleteCutSequence(std::string_view bytes);

  StandardOutput& out;
  TextStyle style;
  CharacterSet set;
  bool guardFormulas;
  bool atTextStart = false;            // Begin was called and no byte has been put since
  bool carriageReturnPending = false;  // the last byte put was a CR, which a LF may follow
  std::array<char, 4> cutSequence{};    // UTF-8: the start of a sequence the last piece cut short
  std::size_t cutSequenceLength = 0;
};
