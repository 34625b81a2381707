// Laying out listing text into cells: decoding, tab stops, wrapping, and the text a row shows.
#include "ui/line_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The rows of `cells` wrapped at `width`, each as the text it shows.
std::vector<std::string> WrappedRows(const std::string& line, std::int32_t width) {
  const DisplayCells cells = LayOutLine(line, 0, CharacterSet::kCp437);
  std::vector<std::string> rows;
  for (const DisplayRow& row : WrapCells(cells, width)) {
    rows.push_back(ShownText(cells.data() + row.begin, row.end - row.begin));
  }
  return rows;
}

TEST(LineLayoutTest, TabsWidenToTheNextMultipleOfEightAndControlBytesKeepTheirGlyphs) {
  struct Case {
    const char* name;
    std::string bytes;
    TabRule tabs;
    std::string shown;
  };
  const Case cases[] = {
      {"a tab after a name stops at column 16", "X10V43.LBR\tCP/M", TabRule::Expand, "X10V43.LBR      CP/M"},
      {"a tab at a stop widens to the next one", "ABCDEFGH\tI", TabRule::Expand, "ABCDEFGH        I"},
      {"two tabs", "\t\tx", TabRule::Expand, "                x"},
      {"the 80-column view shows a tab as its glyph", "A\tB", TabRule::Glyph, "A\xE2\x97\x8B" "B"},
      {"Ctrl-Z in the text keeps its arrow", "A\x1A" "B", TabRule::Expand, "A\xE2\x86\x92" "B"},
      {"box drawing in code page 437", "\xC9\xCD\xBB", TabRule::Expand, "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ShownText(LayOutLine(c.bytes, 0, CharacterSet::kCp437, c.tabs)), c.shown);
  }
}

TEST(LineLayoutTest, EveryCellKeepsTheOffsetOfTheByteItsCharacterStartsAt) {
  // "é" is two bytes in UTF-8; the tab's cells all stand for the tab.
  const DisplayCells cells = LayOutLine("\xC3\xA9\tZ", 100, CharacterSet::kUtf8);
  ASSERT_EQ(cells.size(), 9u);
  EXPECT_EQ(cells[0].glyph, U'\u00E9');
  EXPECT_EQ(cells[0].offset, 100);
  for (std::size_t i = 1; i < 8; ++i) EXPECT_EQ(cells[i].offset, 102) << "cell " << i;
  EXPECT_EQ(cells[8].glyph, U'Z');
  EXPECT_EQ(cells[8].offset, 103);
}

TEST(LineLayoutTest, TabStopsCountFromTheStartOfTheLine) {
  DisplayCells cells = LayOutLine("ABC", 0, CharacterSet::kCp437);
  LayOutText("\tD", 3, CharacterSet::kCp437, TabRule::Expand, cells, 3);
  EXPECT_EQ(ShownText(cells), "ABC     D");
}

TEST(LineLayoutTest, LinesWrapAfterTheLastBlankThatFitsElseAtTheWidth) {
  struct Case {
    const char* name;
    std::string line;
    std::int32_t width;
    std::vector<std::string> rows;
  };
  const std::vector<Case> cases = {
      {"a line that fits is one row", "This is short", 20, {"This is short"}},
      {"an empty line is one empty row", "", 20, {""}},
      {"a cut between words", "This is Simeon Cran's complete", 16, {"This is Simeon ", "Cran's complete"}},
      {"a blank just past the width stays on its row", "abcd efgh", 4, {"abcd ", "efgh"}},
      {"a word longer than the width is cut at it", "abcdefghij", 4, {"abcd", "efgh", "ij"}},
      {"an indent alone is no row", " abcdefgh", 4, {" abc", "defg", "h"}},
      {"blanks that end the line make no rows of their own", "ab cd        ", 3, {"ab ", "cd        "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WrappedRows(c.line, c.width), c.rows);
  }
}

}  // namespace
