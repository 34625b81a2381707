// TextEncoder: the same output whether a text is put whole or in pieces cut anywhere, a UTF-8
// sequence or a CR LF split between them included.
#include "tools/zvx/text_encoder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// `text` put in pieces of `piece` bytes, each piece copied to a buffer of its own with readable
// bytes after it (as the reader gives them).
std::string Encoded(const std::string& text, TextStyle style, CharacterSet set, std::size_t piece) {
  std::string gathered;
  {
    StandardOutput out(gathered);
    TextEncoder encoder(out, style, set);
    encoder.Begin();
    for (std::size_t at = 0; at < text.size(); at += piece) {
      std::string part = text.substr(at, piece);
      const std::size_t length = part.size();
      part.resize(length + TextEncoder::kReadableAfter, '\xFF');
      encoder.Put(std::string_view(part.data(), length));
    }
    encoder.End();
    EXPECT_TRUE(out.Flush());
  }
  return gathered;
}

TEST(TextEncoderTest, PiecesCutAnywhereGiveTheWholeTextsOutput) {
  struct Case {
    TextStyle style;
    CharacterSet set;
    std::string bytes, encoded;
  };
  const Case cases[] = {
      {TextStyle::Json, CharacterSet::kUtf8, "caf\xC3\xA9 \xF0\x9F\x9A\x80\r\n\xE2\x82\xAC",
       "\"café 🚀\\n€\""},
      {TextStyle::Json, CharacterSet::kUtf8, "a\xE2\x82 b\xC3", "\"a\uFFFD\uFFFD b\uFFFD\""},
      {TextStyle::Plain, CharacterSet::kUtf8, "\xF0\x9F\x9A\x80\xF0\x9F\r\n", "🚀\uFFFD\uFFFD\r\n"},
      {TextStyle::Csv, CharacterSet::kCp866, "\x8F\xE0\xA8\xA2\xA5\xE2 \"x\"\r\n", "\"Привет \"\"x\"\"\n\""},
      {TextStyle::Plain, CharacterSet::kCp437, "\xC9\xCD\xBB\t\x01\r\n", "╔═╗\t\x01\r\n"},
      {TextStyle::Json, CharacterSet::kWindows1252, "\x80\x81\x01", "\"€\uFFFD\\u0001\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.encoded);
    for (std::size_t piece = 1; piece <= c.bytes.size(); ++piece) {
      SCOPED_TRACE(piece);
      EXPECT_EQ(Encoded(c.bytes, c.style, c.set, piece), c.encoded);
    }
  }
}

}  // namespace
