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
  TextEncoder(StandardOutput& output, TextStyle textStyle);

  void Begin();
  void Put(std::string_view bytes);
  void End();

  // `text` quoted in `style` as a whole: code page 437 bytes as Put takes them.
  void Write(std::string_view text);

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
