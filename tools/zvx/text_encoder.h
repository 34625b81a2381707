// TextEncoder: listing bytes, which are code page 437, written as UTF-8 inside a JSON string or a CSV
// field, with each CR LF made a line feed.
#pragma once

#include <string>
#include <string_view>

#include "tools/zvx/standard_output.h"

// How a text is quoted: a JSON string (control characters, '"' and '\' escaped) or an RFC 4180
// field (always in quotes, '"' doubled, every other character as it is).
enum class TextStyle { Json, Csv };

// Writes one quoted text at a time to the borrowed output: Begin, Put for each piece of its bytes
// (a CR LF may be split between two pieces), End.
class TextEncoder {
 public:
  // Bytes after each piece that Put may read (and ignore): the encoder reads whole blocks.
  static constexpr std::size_t kReadableAfter = 32;

  TextEncoder(StandardOutput& output, TextStyle textStyle);

  void Begin();
  // REQUIRES: the kReadableAfter bytes after `bytes` can be read.
  void Put(std::string_view bytes);
  void End();

  // `text` quoted in `style` as a whole, Begin to End. REQUIRES: as Put.
  void Write(std::string_view text);

  // The most bytes WriteQuoted writes for `length` bytes.
  static constexpr std::size_t MostQuotedBytes(std::size_t length) { return 6 * length + 2 + 64; }
  // Writes `bytes` quoted in `style` at `to`, which has room for MostQuotedBytes of them, and
  // answers the end of what it wrote. REQUIRES: as Put.
  static char* WriteQuoted(char* to, std::string_view bytes, TextStyle style);

  // `name` (a path, taken as UTF-8: a byte that is not part of a valid UTF-8 sequence becomes
  // U+FFFD) quoted in `style`, ready to be written as it is.
  static std::string QuotedName(std::string_view name, TextStyle style);

 private:
  // Encodes `bytes`, which hold at most kPieceBytes, into the output.
  void PutPiece(std::string_view bytes);

  StandardOutput& out;
  TextStyle style;
  bool carriageReturnPending = false;  // the last byte put was a CR, which a LF may follow
};
