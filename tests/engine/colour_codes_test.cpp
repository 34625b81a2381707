// Finding, stripping and reading the colour codes of coloured listings.
#include "engine/colour_codes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

std::int32_t Length(const std::string& text) { return static_cast<std::int32_t>(text.size()); }

std::string Printable(const std::string& text) {
  std::string shown;
  for (const char c : text) {
    if (c == '\x1b') {
      shown += "ESC";
    } else if (static_cast<unsigned char>(c) < 0x20) {
      shown += "^" + std::string(1, static_cast<char>(c + 64));
    } else {
      shown += c;
    }
  }
  return shown;
}

TEST(ColourCodesTest, CodeLengths) {
  struct Case {
    std::string text;
    std::int32_t length;
  };
  const Case cases[] = {
      {"\x1b[1;33mREADME", 7},  // bold yellow
      {"\x1b[0m", 4},
      {"\x1b[m", 3},            // no parameters: a reset
      {"\x1b[2J", 4},           // clear screen: a code, though no colour
      {"\x1b[10;20H", 8},       // cursor position
      {"\x1b[?25h", 6},         // a private form
      {"\x1b[ q", 4},           // an intermediate byte before the final one
      {"\x1b[@", 3},            // "@" is a final byte
      {"\x1b[1 2m", 0},         // no parameter after an intermediate byte
      {"\x1b[1;33", 0},         // cut off before its final byte
      {"\x1b[", 0},
      {"\x1b", 0},              // a lone ESC
      {"\x1b(B", 0},            // ESC without "[" is no code of ours
      {"\x1b[1\r\n", 0},        // a line end within it
      {std::string("\x1b[1\0m", 5), 0},
      {"\x1b[1\x7fm", 0},       // DEL is no final byte
      {"@X0E", 4},
      {"@X0eTEXT", 4},          // hex digits of either case
      {"@XF7", 4},
      {"@X", 0},                // without hex digits
      {"@X0", 0},
      {"@XG0", 0},
      {"@X0G", 0},
      {"@x0E", 0},              // a lower-case x
      {"@", 0},
      {"X0E", 0},
      {"README.TXT", 0},
      {"", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Printable(c.text));
    EXPECT_EQ(ColourCodeLength(c.text.data(), Length(c.text)), c.length);
  }
}

TEST(ColourCodesTest, OnlyTheBytesThereAreExamined) {
  const std::string code = "\x1b[1;33m";
  EXPECT_EQ(ColourCodeLength(code.data(), 6), 0);
  EXPECT_EQ(ColourCodeLength(code.data(), 7), 7);
  const std::string pcboard = "@X0E";
  EXPECT_EQ(ColourCodeLength(pcboard.data(), 3), 0);
  EXPECT_EQ(ColourCodeLength(pcboard.data(), 0), 0);
}

TEST(ColourCodesTest, LeadingRunOfCodes) {
  struct Case {
    std::string text;
    std::int32_t length;
  };
  const Case cases[] = {
      {"\x1b[1;33m\x1b[44m@X0EREADME.TXT", 16},
      {"@X0E@X1FNAME", 8},
      {"\x1b[2J\x1b[HNAME", 7},
      {" \x1b[1mNAME", 0},          // a blank before the code: the run has not begun the line
      {"\x1b[1m \x1b[1mNAME", 4},   // the run ends at the blank
      {"\x1b[1m\x1b[1;3", 4},        // ends before a sequence cut off
      {"\x1b[1m\x1b", 4},
      {"@X0E@X", 4},
      {"NAME\x1b[1m", 0},
      {"\x1b[1m", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Printable(c.text));
    EXPECT_EQ(LeadingColourCodesLength(c.text.data(), Length(c.text)), c.length);
  }
}

TEST(ColourCodesTest, TextWithoutCodes) {
  struct Case {
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
      {"\x1b[1;33mREADME.TXT\x1b[0m  12345  A read-me", "README.TXT  12345  A read-me"},
      {"@X0EREADME@X07.TXT", "README.TXT"},
      {"\x1b[2J\x1b[10CNAME", "NAME"},
      {"a lone \x1b in a line", "a lone \x1b in a line"},
      {"mail me @X or @Xyz or @X1", "mail me @X or @Xyz or @X1"},
      {"\x1b[1;3", "\x1b[1;3"},
      {"\x1b\x1b[32mgreen", "\x1bgreen"},
      {"@@X07x", "@x"},
      {"\x1b[1;\x1b[0mx", "\x1b[1;x"},
      {"\x1b[1\r\n\x1b[0m", "\x1b[1\r\n"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Printable(c.text));
    EXPECT_EQ(WithoutColourCodes(c.text), c.shown);
  }
}

TEST(ColourCodesTest, FindsEachCodeWithItsLength) {
  const std::string text = "ab\x1b[1mcd@X0Eef\x1b[1";
  std::int32_t codeLength = 0;
  EXPECT_EQ(FindColourCode(text.data(), Length(text), 0, codeLength), 2);
  EXPECT_EQ(codeLength, 4);
  EXPECT_EQ(FindColourCode(text.data(), Length(text), 3, codeLength), 8);
  EXPECT_EQ(codeLength, 4);
  EXPECT_EQ(FindColourCode(text.data(), Length(text), 12, codeLength), 14);
  EXPECT_EQ(codeLength, kCodeCutOff) << "the text ends in a code that has begun";
  const std::string plain = "no code in this text, though longer than one block of sixteen";
  EXPECT_EQ(FindColourCode(plain.data(), Length(plain), 0, codeLength), Length(plain));
  EXPECT_EQ(codeLength, 0);
}

// Text made of codes, pieces of codes and plain bytes, for the filter against the whole-text form.
std::string MixedText(std::mt19937& random) {
  static const char* const kParts[] = {"\x1b[1;33m", "\x1b[", "1;", "m", "\x1b", "@", "X", "0", "E", "G",
                                       "@X0E",      " ",    "ab", "\r\n", "\x1b[ q", "\x1b[?25h", ";", "["};
  std::string text;
  for (auto parts = random() % 20; parts > 0; --parts) text += kParts[random() % std::size(kParts)];
  return text;
}

TEST(ColourCodesTest, FilterGivesTheSameTextWhereverThePiecesAreCut) {
  std::mt19937 random(7);
  for (int round = 0; round < 3000; ++round) {
    const std::string text = MixedText(random);
    const std::string expected = WithoutColourCodes(text);
    // Every split into two pieces, and a split into single bytes.
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
      std::string shown;
      ColourCodeFilter filter;
      const auto keep = [&](std::string_view part) { shown.append(part); };
      filter.Put(std::string_view(text).substr(0, cut), keep);
      filter.Put(std::string_view(text).substr(cut), keep);
      filter.Finish(keep);
      ASSERT_EQ(shown, expected) << Printable(text) << " cut at " << cut;
    }
    std::string shown;
    ColourCodeFilter filter;
    const auto keep = [&](std::string_view part) { shown.append(part); };
    for (const char c : text) filter.Put(std::string_view(&c, 1), keep);
    filter.Finish(keep);
    ASSERT_EQ(shown, expected) << Printable(text) << " byte by byte";
  }
}

TEST(ColourCodesTest, WithoutCodesEqualsPassingOverEveryCodeFromTheLeft) {
  // A plain definition: at each byte, a code that begins there is left out, else the byte is kept.
  std::mt19937 random(11);
  for (int round = 0; round < 5000; ++round) {
    const std::string text = MixedText(random);
    std::string expected;
    for (std::size_t at = 0; at < text.size();) {
      const std::int32_t code = ColourCodeLength(text.data() + at, static_cast<std::int32_t>(text.size() - at));
      if (code > 0) {
        at += static_cast<std::size_t>(code);
      } else {
        expected += text[at++];
      }
    }
    ASSERT_EQ(WithoutColourCodes(text), expected) << Printable(text);
  }
}

struct Colours {
  std::int8_t foreground;
  std::int8_t background;
};

Colours ShownAfter(const std::vector<std::string>& codes) {
  TextColours colours;
  for (const std::string& code : codes) {
    EXPECT_EQ(ColourCodeLength(code.data(), Length(code)), Length(code)) << Printable(code);
    ApplyColourCode(code.data(), Length(code), colours);
  }
  return {colours.ShownForeground(), colours.ShownBackground()};
}

TEST(ColourCodesTest, ColoursTheCodesGive) {
  constexpr std::int8_t kText = TextColours::kWindowText;
  constexpr std::int8_t kBack = TextColours::kWindowBackground;
  struct Case {
    std::vector<std::string> codes;
    Colours shown;
  };
  const Case cases[] = {
      {{}, {kText, kBack}},
      {{"\x1b[31m"}, {4, kBack}},                  // ANSI red is the PC's colour 4
      {{"\x1b[34m"}, {1, kBack}},                  // ANSI blue is the PC's colour 1
      {{"\x1b[33m"}, {6, kBack}},                  // brown
      {{"\x1b[1;33m"}, {14, kBack}},               // bold as bright: yellow
      {{"\x1b[33;1m"}, {14, kBack}},
      {{"\x1b[1m", "\x1b[36m"}, {11, kBack}},      // bold stays for the next colour
      {{"\x1b[1;36m", "\x1b[22m"}, {3, kBack}},
      {{"\x1b[37;44m"}, {7, 1}},
      {{"\x1b[1;37;41m"}, {15, 4}},                // bold brightens the foreground only
      {{"\x1b[92;103m"}, {10, 14}},                // bright forms by number
      {{"\x1b[31;42m", "\x1b[0m"}, {kText, kBack}},  // reset
      {{"\x1b[31;42m", "\x1b[m"}, {kText, kBack}},
      {{"\x1b[31;42m", "\x1b[39m"}, {kText, 2}},
      {{"\x1b[31;42m", "\x1b[49m"}, {4, kBack}},
      {{"\x1b[0;1;5;32;40m"}, {10, 0}},            // blink is not shown
      {{"\x1b[31;42;7m"}, {2, 4}},                 // reverse video
      {{"\x1b[7m"}, {kBack, kText}},
      {{"\x1b[31;42;7m", "\x1b[27m"}, {4, 2}},
      {{"\x1b[38;5;9m"}, {12, kBack}},             // a palette colour by its extended number
      {{"\x1b[48;5;4m"}, {kText, 1}},
      {{"\x1b[38;5;200m"}, {kText, kBack}},        // beyond the 16: unchanged
      {{"\x1b[38;2;255;0;0;1m"}, {kText, kBack}},  // its red, green, blue are not parameters
      {{"\x1b[31m", "\x1b[2J"}, {4, kBack}},       // other sequences change nothing
      {{"\x1b[31m", "\x1b[10C"}, {4, kBack}},
      {{"\x1b[31m", "\x1b[?1m"}, {4, kBack}},      // a private form is no SGR
      {{"\x1b[31m", "\x1b[1 m"}, {4, kBack}},
      {{"@X0E"}, {14, 0}},                         // yellow on black
      {{"@X1F"}, {15, 1}},
      {{"@X4e"}, {14, 4}},
      {{"@X8F"}, {15, 0}},                         // the blink bit is not shown
      {{"@XF0"}, {0, 7}},
      {{"\x1b[1;33m", "@X07"}, {7, 0}},            // "@X" sets the whole attribute, bold off
      {{"@X1F", "\x1b[0m"}, {kText, kBack}},
  };
  for (const Case& c : cases) {
    std::string trace;
    for (const std::string& code : c.codes) trace += Printable(code) + " ";
    SCOPED_TRACE(trace);
    const Colours shown = ShownAfter(c.codes);
    EXPECT_EQ(shown.foreground, c.shown.foreground);
    EXPECT_EQ(shown.background, c.shown.background);
  }
}

}  // namespace
