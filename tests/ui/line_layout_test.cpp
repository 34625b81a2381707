// Laying out listing text into cells: decoding, tab stops, colour codes, wrapping, the text a row
// shows, and the cells drawn in their colours.
#include "ui/line_layout.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "toolkit/gdi.h"
#include "toolkit/messages.h"
#include "toolkit/system.h"

namespace {

// The rows of `cells` wrapped at `width`, each as the text it shows.
std::vector<std::string> WrappedRows(const std::string& line, std::int32_t width) {
  const DisplayCells cells = LayOutLine(line, 0, CharacterSet::kCp437);
  std::vector<std::string> rows;
  // Each row is a half-open range of indexes into the cells, so its end less its begin is its cell
  // count, which can exceed the width by the blanks kept at its end.
  for (const DisplayRow& row : WrapCells(cells, width)) {
    rows.push_back(ShownText(cells.data() + row.begin, row.end - row.begin));
  }
  return rows;
}

// A tab in column c fills cells up to the next multiple of 8. "X10V43.LBR" takes columns 0 to 9,
// so the tab after it covers 10 to 15, six blanks. A tab already at a stop, as in column 8 after
// "ABCDEFGH", still takes a full eight.
TEST(LineLayoutTest, TabsWidenToTheNextMultipleOfEightAndControlBytesKeepTheirGlyphs) {
  struct Case {
    const char* name;
    std::string bytes;
    TabRule tabs;
    std::string shown;
  };
  // Literals such as "\x1A" "B" are split because B is a hex digit: in one literal the escape
  // would take it in as part of the number.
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
  // The first character takes column 0, the tab columns 1 to 7 and "Z" column 8: nine cells from
  // four characters' worth of bytes. Offsets count bytes instead: 100 for the two-byte character,
  // 102 for the tab, 103 for "Z".
  ASSERT_EQ(cells.size(), 9u);
  EXPECT_EQ(cells[0].glyph, U'\u00E9');
  EXPECT_EQ(cells[0].offset, 100);
  for (std::size_t i = 1; i < 8; ++i) EXPECT_EQ(cells[i].offset, 102) << "cell " << i;
  EXPECT_EQ(cells[8].glyph, U'Z');
  EXPECT_EQ(cells[8].offset, 103);
}

TEST(LineLayoutTest, TabStopsCountFromTheStartOfTheLine) {
  DisplayCells cells = LayOutLine("ABC", 0, CharacterSet::kCp437);
  // The text goes on at column 3, so the tab fills columns 3 to 7 and "D" lands in column 8.
  // Counted from the start of the added text, the tab would come out eight cells wide instead of
  // five.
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
  // A row can be wider than the width asked for, since blanks at the cut stay on the row they
  // follow: "abcd " has five cells at width 4, and "cd" with its eight trailing blanks has ten at
  // width 3. In " abcdefgh" the only blank is the indent, and breaking after it would leave a
  // blank row, so the line is cut at the width.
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

// The window's own colours, as cells name them.
constexpr int kText = TextColours::kWindowText;
constexpr int kBack = TextColours::kWindowBackground;

// Cells next to each other that have the same colours, as the text they show.
struct CellRun {
  std::string text;
  // Either a palette number from 0 to 15 or the window's own colour, which stays unresolved in the
  // cell and is taken from the device context when drawn.
  int foreground;
  int background;
  bool operator==(const CellRun&) const = default;
};

// Lets a failed comparison print the runs readably instead of as raw bytes.
std::ostream& operator<<(std::ostream& out, const CellRun& run) {
  return out << "{\"" << run.text << "\", " << run.foreground << ", " << run.background << "}";
}

// A new run begins only where the foreground or the background differs from the run before. Codes
// that change neither therefore leave no split: "A" and "B" with a blink code between them come
// out as the single run "AB". No cells give no runs.
std::vector<CellRun> RunsOf(const DisplayCell* cells, std::size_t count) {
  std::vector<CellRun> runs;
  for (std::size_t i = 0; i < count; ++i) {
    if (runs.empty() || runs.back().foreground != cells[i].foreground || runs.back().background != cells[i].background) {
      // The run starts with empty text because the cell that opens it is added below, on the same
      // path as the cells that continue it.
      runs.push_back({"", cells[i].foreground, cells[i].background});
    }
    runs.back().text += ShownText(cells + i, 1);
  }
  return runs;
}

std::vector<CellRun> RunsOf(const DisplayCells& cells) { return RunsOf(cells.data(), cells.size()); }

TEST(LineLayoutTest, ColourCodesTakeNoCellAndColourTheCellsAfterThem) {
  struct Case {
    const char* name;
    std::string bytes;
    // Colours are in PC palette order, where 1 is blue and 4 is red, while the escape codes count
    // red as 1 and blue as 4. So 31 gives 4, 44 gives 1, and 38;5;12 gives 9. The digits after @X
    // are already in palette order, background first: 1E is 14 on 1.
    std::vector<CellRun> runs;
  };
  // Bold adds 8 to a palette foreground, so 1;33 is 6 + 8 = 14, and 22 takes it off again, from 12
  // back to 4. Bold on the window's own text colour changes nothing, as the tab stop case shows.
  const std::vector<Case> cases = {
      {"bold yellow as bright, then reset", "\x1b[1;33mREADME\x1b[0m txt", {{"README", 14, kBack}, {" txt", kText, kBack}}},
      {"bold on and off", "\x1b[1;31mA\x1b[22mB", {{"A", 12, kBack}, {"B", 4, kBack}}},
      {"a foreground and a background, reset by an empty SGR", "\x1b[37;44mon blue\x1b[m.", {{"on blue", 7, 1}, {".", kText, kBack}}},
      {"the bright forms 90-97 and 100-107", "\x1b[91;104mX", {{"X", 12, 9}}},
      {"39 and 49 give back the window's colours", "\x1b[31;42mA\x1b[39mB\x1b[49mC",
       {{"A", 4, 2}, {"B", kText, 2}, {"C", kText, kBack}}},
      {"reverse and back", "\x1b[33;44;7mR\x1b[27mN", {{"R", 1, 6}, {"N", 6, 1}}},
      {"palette numbers below 16 after 38;5 and 48;5", "\x1b[38;5;12;48;5;1mP", {{"P", 9, 4}}},
      {"@X sets the background and the foreground", "@X1Ename@X07 x", {{"name", 14, 1}, {" x", 7, 0}}},
      {"@X with lower-case hex digits", "@X0eLOW", {{"LOW", 14, 0}}},
      {"@X's blink bit is not shown", "@X8FB", {{"B", 15, 0}}},
      {"cursor movement and clear screen take no cell and change no colour",
       "\x1b[33mA\x1b[2J\x1b[5AB\x1b[10;20HC\x1b[3C", {{"ABC", 6, kBack}}},
      {"sequences that set no colour take no cell", "\x1b[5mA\x1b[?25lB\x1b[25m", {{"AB", kText, kBack}}},
      {"a lone ESC is a character", "A\x1b B", {{"A\xE2\x86\x90 B", kText, kBack}}},
      {"ESC not followed by [ is a character", "\x1b(B", {{"\xE2\x86\x90(B", kText, kBack}}},
      {"@X without two hex digits is text", "@X or @Xyz @X1", {{"@X or @Xyz @X1", kText, kBack}}},
      {"a code the line ends in before its final byte is text", "\x1b[1;33mA\x1b[1;3",
       {{"A\xE2\x86\x90[1;3", 14, kBack}}},
      {"codes take no column: tab stops count the cells", "\x1b[1mAB\x1b[0m\tC", {{"AB      C", kText, kBack}}},
      {"a tab's cells take the colours before it", "\x1b[41mA\tB", {{"A       B", kText, 4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RunsOf(LayOutLine(c.bytes, 0, CharacterSet::kCp437)), c.runs);
  }
}

TEST(LineLayoutTest, UnderTheShowRuleCodesAreTheCharactersTheyAreMadeOf) {
  TextColours colours;
  // A colour that is not the window's, so that using it would show in the cells and resetting it
  // would show in the comparison with the copy.
  colours.foreground = 2;
  const TextColours before = colours;
  const DisplayCells cells =
      LayOutLine("\x1b[1;33mA@X0EB", 0, CharacterSet::kCp437, TabRule::Glyph, CodeRule::Show, &colours);
  EXPECT_EQ(RunsOf(cells), (std::vector<CellRun>{{"\xE2\x86\x90[1;33mA@X0EB", kText, kBack}}));
  EXPECT_EQ(colours, before) << "the colours handed in are neither used nor changed";
}

TEST(LineLayoutTest, CellsAfterCodesKeepTheirListingOffsetsAndTheShownTextHasNoCodes) {
  const std::string line = "\x1b[1;33mAB@X1Fc\x1b[0m";
  // The first code is 7 bytes and "@X1F" is 4, so the three cells stand at bytes 7, 8 and 13 of
  // the line. A cell's index therefore cannot give its place in the listing; its offset must be
  // used.
  const DisplayCells cells = LayOutLine(line, 1000, CharacterSet::kUtf8);
  ASSERT_EQ(cells.size(), 3u);
  EXPECT_EQ(cells[0].offset, 1000 + static_cast<std::int32_t>(line.find('A')));
  EXPECT_EQ(cells[1].offset, 1000 + static_cast<std::int32_t>(line.find('B')));
  EXPECT_EQ(cells[2].offset, 1000 + static_cast<std::int32_t>(line.find('c')));
  EXPECT_EQ(ShownText(cells), "ABc");
}

TEST(LineLayoutTest, ColoursGoOnFromTheTextBeforeAndAreLeftForTheTextAfter) {
  // Passed to each call in turn: a call starts in these colours and leaves in them the ones its
  // text ended with, so the order of the calls matters.
  TextColours colours;
  DisplayCells first = LayOutLine("\x1b[1;36mcyan", 0, CharacterSet::kCp437, TabRule::Expand, CodeRule::Colour, &colours);
  EXPECT_EQ(RunsOf(first), (std::vector<CellRun>{{"cyan", 11, kBack}}));
  const DisplayCells second =
      LayOutLine("goes on\x1b[0m.", 6, CharacterSet::kCp437, TabRule::Expand, CodeRule::Colour, &colours);
  EXPECT_EQ(RunsOf(second), (std::vector<CellRun>{{"goes on", 11, kBack}, {".", kText, kBack}}));
  EXPECT_TRUE(colours.IsWindowColours());
  // Without colours handed in, a line starts in the window's colours.
  EXPECT_EQ(RunsOf(LayOutLine("goes on", 6, CharacterSet::kCp437)), (std::vector<CellRun>{{"goes on", kText, kBack}}));
  // Laid out further into the same cells, the text goes on in the colours it is given.
  colours.background = 1;
  // The four cells already there keep their colours, and the new one is added in column 4.
  LayOutText("X", 20, CharacterSet::kCp437, TabRule::Expand, first, 4, CodeRule::Colour, &colours);
  EXPECT_EQ(RunsOf(first), (std::vector<CellRun>{{"cyan", 11, kBack}, {"X", kText, 1}}));
}

TEST(LineLayoutTest, AColourGoesOnAcrossTheWrapOfALine) {
  const DisplayCells cells = LayOutLine("ab \x1b[44mcd efgh\x1b[0m ij", 0, CharacterSet::kCp437);
  // The codes take no cells, so what is wrapped is "ab cd efgh ij". The blank after "cd" is just
  // past width 5 and stays on the first row, giving rows of 6, 5 and 2 cells.
  const std::vector<DisplayRow> rows = WrapCells(cells, 5);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(RunsOf(cells.data() + rows[0].begin, rows[0].end - rows[0].begin),
            (std::vector<CellRun>{{"ab ", kText, kBack}, {"cd ", kText, 1}}));
  // The reset stands before the blank that ends this row, so that blank is already in the window's
  // colours.
  EXPECT_EQ(RunsOf(cells.data() + rows[1].begin, rows[1].end - rows[1].begin),
            (std::vector<CellRun>{{"efgh", kText, 1}, {" ", kText, kBack}}));
  EXPECT_EQ(RunsOf(cells.data() + rows[2].begin, rows[2].end - rows[2].begin),
            (std::vector<CellRun>{{"ij", kText, kBack}}));
}

// What DrawCells handed to the screen, in drawing order.
class DrawnRuns {
 public:
  // The recorder holds this object's address, so it must be removed before the object goes, and
  // the object must not be copied: a copy's destructor would remove the recorder while the first
  // log is still in use.
  DrawnRuns() {
    SetTextOutRecorder([this](const TextOutRecord& record) { drawn.push_back(record); });
  }
  ~DrawnRuns() { SetTextOutRecorder({}); }
  DrawnRuns(const DrawnRuns&) = delete;
  DrawnRuns& operator=(const DrawnRuns&) = delete;

  struct Drawn {
    int x;
    std::string text;
    COLORREF foreground;
    COLORREF background;
    bool operator==(const Drawn&) const = default;
  };
  std::vector<Drawn> Runs() const {
    std::vector<Drawn> runs;
    for (const TextOutRecord& record : drawn) runs.push_back({record.x, record.text, record.textColor, record.bkColor});
    return runs;
  }

 private:
  std::vector<TextOutRecord> drawn;
};

std::ostream& operator<<(std::ostream& out, const DrawnRuns::Drawn& run) {
  // A COLORREF has red in its lowest byte, so RGB(1, 2, 3) prints as 30201. The stream keeps
  // std::hex until told otherwise, and the next run's x would come out in hex without std::dec.
  return out << "{" << run.x << ", \"" << run.text << "\", " << std::hex << run.foreground << " on " << run.background
             << std::dec << "}";
}

TEST(LineLayoutTest, CellsAreDrawnInRunsOfTheirColoursWithTheMatchInTheHighlightOverThem) {
  const std::string line = "ab\x1b[1;33;44mcd\x1b[0mef@X4Fgh";
  const DisplayCells cells = LayOutLine(line, 0, CharacterSet::kCp437);
  ASSERT_EQ(cells.size(), 8u);
  HDC dc = GetDC(nullptr);
  // Neither colour is in the palette, so a run drawn in them must have taken them from the
  // context.
  const COLORREF text = RGB(1, 2, 3);
  const COLORREF back = RGB(200, 201, 202);
  SetTextColor(dc, text);
  SetBkColor(dc, back);
  const COLORREF highlightText = GetSysColor(COLOR_HIGHLIGHTTEXT);
  const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
  {
    // The match's bytes run from "c" to "g", the code between them included: one highlighted run.
    SCOPED_TRACE("each run in its colours, the window's from the context, a match from c to g");
    DrawnRuns log;
    const auto matchStart = static_cast<std::int64_t>(line.find('c'));
    // One past the byte of "g": the match is a half-open range of byte offsets in the line, not of
    // cells.
    const auto matchEnd = static_cast<std::int64_t>(line.find('g')) + 1;
    DrawCells(dc, 10, 0, cells.data(), cells.size(), 7, matchStart, matchEnd);
    // A run's x is 10 plus 7 for each cell before it: "cd" starts at cell 2, so 24, and "gh" at
    // cell 6, so 52. The highlighted run comes last because it is drawn over the others.
    EXPECT_EQ(log.Runs(), (std::vector<DrawnRuns::Drawn>{
                              {10, "ab", text, back},
                              {24, "cd", GetPcPaletteColor(14), GetPcPaletteColor(1)},
                              {38, "ef", text, back},
                              {52, "gh", GetPcPaletteColor(15), GetPcPaletteColor(4)},
                              {24, "cdefg", highlightText, highlight},
                          }));
  }
  {
    SCOPED_TRACE("the selected row's bar: every cell in the context's colours");
    DrawnRuns log;
    // The equal start and end make an empty match, so nothing is highlighted, and with the cells'
    // own colours ignored the whole row is one run.
    DrawCells(dc, 0, 0, cells.data(), cells.size(), 7, 0, 0, CellColours::Context);
    EXPECT_EQ(log.Runs(), (std::vector<DrawnRuns::Drawn>{{0, "abcdefgh", text, back}}));
  }
  // SetTextColor returns the colour it replaces, which is how the current one is read here;
  // SetBkColor does the same below.
  EXPECT_EQ(SetTextColor(dc, 0), text) << "the context's colours are as they were";
  EXPECT_EQ(SetBkColor(dc, 0), back);
  ReleaseDC(nullptr, dc);
}

TEST(LineLayoutTest, PaletteIsThePcTextScreensSixteenColours) {
  // Bit 1 is blue, 2 green and 4 red, each at 0xAA, and 8 adds 0x55 to all three. Colour 6 is the
  // exception: its green is halved to 0x55, making brown, while 14 follows the rule from full
  // yellow.
  const COLORREF expected[16] = {
      RGB(0, 0, 0),          RGB(0, 0, 0xAA),       RGB(0, 0xAA, 0),       RGB(0, 0xAA, 0xAA),
      RGB(0xAA, 0, 0),       RGB(0xAA, 0, 0xAA),    RGB(0xAA, 0x55, 0),    RGB(0xAA, 0xAA, 0xAA),
      RGB(0x55, 0x55, 0x55), RGB(0x55, 0x55, 0xFF), RGB(0x55, 0xFF, 0x55), RGB(0x55, 0xFF, 0xFF),
      RGB(0xFF, 0x55, 0x55), RGB(0xFF, 0x55, 0xFF), RGB(0xFF, 0xFF, 0x55), RGB(0xFF, 0xFF, 0xFF),
  };
  for (int i = 0; i < 16; ++i) EXPECT_EQ(GetPcPaletteColor(i), expected[i]) << "colour " << i;
}

}  // namespace
