// Coloured listings as the list, results and detail windows paint them: the colours of ANSI and @X
// codes in the painted cells, codes that set no colour taking no cell, the selected row's bar and the
// match's highlight over any colour, the colours carried from line to line of an entry, and the
// codes shown as they are on the 80-column screen; on the PC's screen colours and on the window's.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/colour_codes.h"
#include "tests/ui/windows_test_support.h"
#include "toolkit/gdi.h"
#include "toolkit/messages.h"
#include "toolkit/scroller.h"
#include "toolkit/system.h"
#include "toolkit/testing.h"
#include "ui/view_options.h"

namespace fylex_windows_test {
namespace {

// A header line, an entry whose description turns cyan on one line and resets on the next, an @X
// entry with codes that set no colour, an entry that never resets its colour and a plain one after.
const std::string kListing =
    "\x1b[2J\x1b[1;37;44m  Files of the Board  \x1b[0m\r\n"
    "\x1b[1;33mREADME.TXT\x1b[0m  \x1b[44;37mon blue\x1b[0m plain\r\n"
    "            \x1b[36mcyan goes on\r\n"
    "            onto this line\x1b[0m, reset\r\n"
    "@X0EFILE.ZIP@X07  @X4Fwhite on red@X07 \x1b[2J\x1b[3Amore\r\n"
    "\x1b[31mRED.TXT   never reset\r\n"
    "PLAIN.TXT  after a red line\r\n";

struct DrawnRun {
  std::string text;
  COLORREF foreground;
  COLORREF background;
  bool operator==(const DrawnRun&) const = default;
};

std::ostream& operator<<(std::ostream& out, const DrawnRun& run) {
  return out << "{\"" << run.text << "\", " << std::hex << run.foreground << " on " << run.background << std::dec
             << "}";
}

COLORREF Pc(int colour) { return GetPcPaletteColor(colour); }
COLORREF WindowText() { return GetSysColor(COLOR_WINDOWTEXT); }
COLORREF Window() { return GetSysColor(COLOR_WINDOW); }

// The runs drawn at height `y`, in drawing order, but for the highlight's; the blanks that pad a
// row are cut off the last run, which goes when nothing else is left of it.
std::vector<DrawnRun> RunsAt(const std::vector<TextOutRecord>& drawn, int y, bool highlighted = false) {
  std::vector<DrawnRun> runs;
  for (const TextOutRecord& record : drawn) {
    if (record.y == y && IsHighlighted(record) == highlighted) {
      runs.push_back({record.text, record.textColor, record.bkColor});
    }
  }
  if (!runs.empty()) {
    std::string& last = runs.back().text;
    last.erase(last.find_last_not_of(' ') + 1);
    if (last.empty()) runs.pop_back();
  }
  return runs;
}

std::vector<DrawnRun> FileZipRuns() {
  return {{"FILE.ZIP", Pc(14), Pc(0)}, {"  ", Pc(7), Pc(0)}, {"white on red", Pc(15), Pc(4)}, {" more", Pc(7), Pc(0)}};
}

// The colour that fills most of the pixels of the cell at (x, y), `width` by `height` pixels.
COLORREF CellBackground(const ClientPixelsForTesting& image, int x, int y, int width, int height) {
  std::map<COLORREF, int> counts;
  for (int row = y; row < y + height; ++row) {
    for (int column = x; column < x + width; ++column) ++counts[image.At(column, row)];
  }
  COLORREF most = 0;
  int count = 0;
  for (const auto& [colour, seen] : counts) {
    if (seen > count) {
      most = colour;
      count = seen;
    }
  }
  return most;
}

// Whether some pixel of the cell at (x, y) is `colour`, or near it: the edges of a glyph blend into
// its background.
bool CellHolds(const ClientPixelsForTesting& image, int x, int y, int width, int height, COLORREF colour) {
  const auto near = [](int a, int b) { return a - b <= 0x40 && b - a <= 0x40; };
  for (int row = y; row < y + height; ++row) {
    for (int column = x; column < x + width; ++column) {
      const COLORREF pixel = image.At(column, row);
      if (near(GetRValue(pixel), GetRValue(colour)) && near(GetGValue(pixel), GetGValue(colour)) &&
          near(GetBValue(pixel), GetBValue(colour))) {
        return true;
      }
    }
  }
  return false;
}

// A listing of tests/data.
std::string ReadFixture(const std::string& name) { return shell_test::ReadFile(std::string(FYLEX_TEST_DATA_DIR) + "/" + name); }

// The listing's lines without their line ends.
std::vector<std::string> LinesOf(const std::string& listing) {
  std::vector<std::string> lines;
  std::istringstream in(listing);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// Each test runs on the PC's screen colours, as a coloured listing shows by default, and with View|PC
// screen colours turned off, on the window's own colours: what no code colours is in those.
class ColouredListingTest : public ::testing::TestWithParam<bool> {
 protected:
  bool OnPcScreen() const { return GetParam(); }
  // Sets the screen of the test's run in `session`'s viewer.
  void ChooseScreen(ViewerSession& session) const {
    if (CurrentViewOptions().PcScreenColours != OnPcScreen()) session.Command(CM_PCSCREENCOLOURS);
    ASSERT_EQ(CurrentViewOptions().PcScreenColours, OnPcScreen());
  }
  COLORREF DefaultText() const { return OnPcScreen() ? Pc(7) : WindowText(); }
  COLORREF DefaultBackground() const { return OnPcScreen() ? Pc(0) : Window(); }
  std::vector<DrawnRun> ReadmeRuns() const {
    return {{"README.TXT", Pc(14), DefaultBackground()}, {"  ", DefaultText(), DefaultBackground()},
            {"on blue", Pc(7), Pc(1)}, {" plain", DefaultText(), DefaultBackground()}};
  }
};

INSTANTIATE_TEST_SUITE_P(Screens, ColouredListingTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& param) {
                           return std::string(param.param ? "PcScreen" : "WindowColours");
                         });

TEST_P(ColouredListingTest, ListRowsDrawTheColoursOfTheirCodesEachFromTheDefaultColours) {
  ViewerSession session;
  ChooseScreen(session);
  EntryListWindow* list = session.OpenListing(kListing);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->Selection, 1) << "the header row comes first";
  SendKey(list, VK_END);
  TextOutLog log;
  Repaint(list);
  const std::vector<TextOutRecord> drawn = log.Of(list);
  const int line = list->LineHeight;
  EXPECT_EQ(RunsAt(drawn, 0), (std::vector<DrawnRun>{{"  Files of the Board  ", Pc(15), Pc(1)}}))
      << "the clear screen before the header takes no cell";
  EXPECT_EQ(RunsAt(drawn, line), ReadmeRuns());
  EXPECT_EQ(RunsAt(drawn, 2 * line), FileZipRuns()) << "clear screen and cursor up take no cell and draw nothing";
  EXPECT_EQ(RunsAt(drawn, 3 * line), (std::vector<DrawnRun>{{"RED.TXT   never reset", Pc(4), DefaultBackground()}}));
  EXPECT_EQ(RunsAt(drawn, 4 * line), std::vector<DrawnRun>{}) << "the last row is the selected one: no own colours";
  EXPECT_EQ(RunsAt(drawn, 4 * line, true), (std::vector<DrawnRun>{{"PLAIN.TXT  after a red line", GetSysColor(COLOR_HIGHLIGHTTEXT),
                                                                GetSysColor(COLOR_HIGHLIGHT)}}))
      << "a row starts in the default colours whatever the entry before left";
  // The header's blanks after its text are in the header's own colours.
  bool padded = false;
  for (const TextOutRecord& record : drawn) {
    if (record.y == 0 && Trimmed(record.text).empty()) {
      padded = true;
      // On the PC's screen the header is as the board showed it; else on the buttons' colours.
      EXPECT_EQ(record.textColor, OnPcScreen() ? Pc(7) : GetSysColor(COLOR_BTNTEXT));
      EXPECT_EQ(record.bkColor, OnPcScreen() ? Pc(0) : GetSysColor(COLOR_BTNFACE));
    }
  }
  EXPECT_TRUE(padded);
}

TEST_P(ColouredListingTest, TheSelectedRowIsOneBarInTheHighlightColoursOverAnyColour) {
  ViewerSession session;
  ChooseScreen(session);
  EntryListWindow* list = session.OpenListing(kListing);
  ASSERT_NE(list, nullptr);
  SendKey(list, VK_DOWN);
  ASSERT_EQ(list->Selection, 2);
  TextOutLog log;
  Repaint(list);
  const std::vector<TextOutRecord> drawn = log.Of(list);
  const int line = list->LineHeight;
  EXPECT_EQ(RunsAt(drawn, 2 * line), std::vector<DrawnRun>{});
  EXPECT_EQ(RunsAt(drawn, 2 * line, true), (std::vector<DrawnRun>{{"FILE.ZIP  white on red more", GetSysColor(COLOR_HIGHLIGHTTEXT),
                                                                GetSysColor(COLOR_HIGHLIGHT)}}));
  EXPECT_EQ(RunsAt(drawn, line), ReadmeRuns()) << "the row left has its colours again";

  // In the painted pixels: the blank between "white" and "on" is red in no cell of the bar, and the
  // row above is painted in its colours.
  const ClientPixelsForTesting image = GrabClientForTesting(list->HWindow);
  const int cell = list->CharWidth;
  const int blank = static_cast<int>(std::string("FILE.ZIP  white").size());
  EXPECT_EQ(CellBackground(image, blank * cell, 2 * line, cell, line), GetSysColor(COLOR_HIGHLIGHT));
  const int onBlue = static_cast<int>(std::string("README.TXT  on").size());
  EXPECT_EQ(CellBackground(image, onBlue * cell, line, cell, line), Pc(1)) << "the blank in \"on blue\"";
  EXPECT_EQ(CellBackground(image, 0, line, cell, line), DefaultBackground()) << "README.TXT is on the screen's background";
  EXPECT_TRUE(CellHolds(image, 0, line, cell, line, Pc(14))) << "the R of README.TXT in yellow";
}

TEST_P(ColouredListingTest, PaintedCellsOfAnUnselectedRowHoldTheColoursTheCodesSay) {
  ViewerSession session;
  ChooseScreen(session);
  EntryListWindow* list = session.OpenListing(kListing);
  ASSERT_NE(list, nullptr);
  Repaint(list);
  const ClientPixelsForTesting image = GrabClientForTesting(list->HWindow);
  ASSERT_GT(image.width, 0);
  const int cell = list->CharWidth;
  const int y = 2 * list->LineHeight;
  const int height = list->LineHeight;
  struct Case {
    const char* name;
    int column;
    COLORREF background;
    COLORREF foreground;  // a colour some pixel of the glyph has; the background for a blank
  };
  const Case cases[] = {
      {"the F of FILE.ZIP: yellow on black", 0, Pc(0), Pc(14)},
      {"the blank after FILE.ZIP: black", 8, Pc(0), Pc(0)},
      {"the w of white: white on red", 10, Pc(4), Pc(15)},
      {"the blank in \"white on red\": red", 15, Pc(4), Pc(4)},
      {"the m of more: light grey on black", 23, Pc(0), Pc(7)},
      {"past the text: the screen's background", 40, DefaultBackground(), DefaultBackground()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CellBackground(image, c.column * cell, y, cell, height), c.background);
    EXPECT_TRUE(CellHolds(image, c.column * cell, y, cell, height, c.foreground));
  }
}

TEST_P(ColouredListingTest, ResultRowsDrawTheColoursOfTheirCodes) {
  ViewerSession session;
  ChooseScreen(session);
  ASSERT_NE(session.OpenListing(kListing), nullptr);
  SearchResultsWindow* results = session.OpenResults("e");
  ASSERT_NE(results, nullptr);
  ASSERT_EQ(results->Search->GetCount(), 4);
  TextOutLog log;
  Repaint(results);
  const std::vector<TextOutRecord> drawn = log.Of(results);
  const int line = results->LineHeight;
  EXPECT_EQ(RunsAt(drawn, 0, true), (std::vector<DrawnRun>{{"README.TXT  on blue plain", GetSysColor(COLOR_HIGHLIGHTTEXT),
                                                         GetSysColor(COLOR_HIGHLIGHT)}}));
  EXPECT_EQ(RunsAt(drawn, line), FileZipRuns());
  EXPECT_EQ(RunsAt(drawn, 2 * line), (std::vector<DrawnRun>{{"RED.TXT   never reset", Pc(4), DefaultBackground()}}));
  EXPECT_EQ(RunsAt(drawn, 3 * line), (std::vector<DrawnRun>{{"PLAIN.TXT  after a red line", DefaultText(), DefaultBackground()}}));
}

TEST_P(ColouredListingTest, DetailLinesCarryColoursFromLineToLineAndTheMatchShowsOverThem) {
  ViewerSession session;
  ChooseScreen(session);
  ASSERT_NE(session.OpenListing(kListing), nullptr);
  EntryDetailWindow* detail = session.DetailOfFirstHit("blue");
  ASSERT_NE(detail, nullptr);
  TextOutLog log;
  Repaint(detail);
  const std::vector<TextOutRecord> drawn = log.Of(detail);
  const int line = detail->Scroller->YUnit;
  ASSERT_GT(line, 0);
  EXPECT_EQ(RunsAt(drawn, 0), ReadmeRuns());
  EXPECT_EQ(RunsAt(drawn, 0, true), (std::vector<DrawnRun>{{"blue", GetSysColor(COLOR_HIGHLIGHTTEXT), GetSysColor(COLOR_HIGHLIGHT)}}));
  EXPECT_EQ(RunsAt(drawn, line), (std::vector<DrawnRun>{{"            ", DefaultText(), DefaultBackground()}, {"cyan goes on", Pc(3), DefaultBackground()}}));
  EXPECT_EQ(RunsAt(drawn, 2 * line),
            (std::vector<DrawnRun>{{"            onto this line", Pc(3), DefaultBackground()}, {", reset", DefaultText(), DefaultBackground()}}))
      << "the cyan of the line before goes on until it is reset";

  const ClientPixelsForTesting image = GrabClientForTesting(detail->HWindow);
  const int cell = detail->Scroller->XUnit;
  const int blue = static_cast<int>(std::string("README.TXT  on ").size());
  EXPECT_EQ(CellBackground(image, blue * cell, 0, cell, line), GetSysColor(COLOR_HIGHLIGHT)) << "the b of the match";
  EXPECT_TRUE(CellHolds(image, blue * cell, 0, cell, line, GetSysColor(COLOR_HIGHLIGHTTEXT)));
  EXPECT_EQ(CellBackground(image, (blue - 1) * cell, 0, cell, line), Pc(1)) << "the blank before the match";
  EXPECT_TRUE(CellHolds(image, 14 * cell, 2 * line, cell, line, Pc(3))) << "the o of onto in cyan";
}

TEST_P(ColouredListingTest, ADetailWindowStartsInTheDefaultColoursWhateverTheEntryBeforeLeft) {
  ViewerSession session;
  ChooseScreen(session);
  EntryListWindow* list = session.OpenListing(kListing);
  ASSERT_NE(list, nullptr);
  SendKey(list, VK_END);
  SendKey(list, VK_RETURN);
  EntryDetailWindow* detail = session.ActiveDetail();
  ASSERT_NE(detail, nullptr);
  TextOutLog log;
  Repaint(detail);
  EXPECT_EQ(RunsAt(log.Of(detail), 0), (std::vector<DrawnRun>{{"PLAIN.TXT  after a red line", DefaultText(), DefaultBackground()}}));
}

TEST_P(ColouredListingTest, EightyColumnsShowTheCodesAsTheyAreInTheWindowsColours) {
  ViewerSession session;
  ChooseScreen(session);
  session.UseEightyColumns();
  EntryListWindow* list = session.OpenListing(kListing);
  ASSERT_NE(list, nullptr);
  SendKey(list, VK_END);
  TextOutLog log;
  Repaint(list);
  const int line = list->LineHeight;
  EXPECT_EQ(RunsAt(log.Of(list), 2 * line),
            (std::vector<DrawnRun>{{"@X0EFILE.ZIP@X07  @X4Fwhite on red@X07 \u2190[2J\u2190[3Amore", WindowText(), Window()}}));
  EXPECT_EQ(RunsAt(log.Of(list), line),
            (std::vector<DrawnRun>{{"\u2190[1;33mREADME.TXT\u2190[0m  \u2190[44;37mon blue\u2190[0m plain", WindowText(), Window()}}));
  std::vector<AccessibleItemForTesting> items = AccessibleItemsForTesting(list->HWindow);
  ASSERT_GT(items.size(), 2u);
  EXPECT_EQ(items[2].name, "@X0EFILE.ZIP@X07  @X4Fwhite on red@X07 \u2190[2J\u2190[3Amore") << "named as drawn";

  SendKey(list, VK_HOME);
  SendKey(list, VK_RETURN);
  EntryDetailWindow* detail = session.ActiveDetail();
  ASSERT_NE(detail, nullptr);
  log.Clear();
  Repaint(detail);
  EXPECT_EQ(RunsAt(log.Of(detail), detail->Scroller->YUnit),
            (std::vector<DrawnRun>{{"            \u2190[36mcyan goes on", WindowText(), Window()}}));

  // Back to whole lines, the same window draws the colours again.
  session.Command(CM_EIGHTYCOLUMNS);
  log.Clear();
  Repaint(detail);
  EXPECT_EQ(RunsAt(log.Of(detail), detail->Scroller->YUnit),
            (std::vector<DrawnRun>{{"            ", DefaultText(), DefaultBackground()}, {"cyan goes on", Pc(3), DefaultBackground()}}));
}

// Every row and detail line of the coloured fixtures is named by its text without codes (a byte that
// only looks like the start of one is a character), and what is drawn holds no code either.
TEST_P(ColouredListingTest, RowsAndDetailLinesOfTheColouredFixturesAreNamedAndDrawnWithoutCodes) {
  for (const char* fixture : {"coloured-ansi.txt", "coloured-pcboard.txt"}) {
    SCOPED_TRACE(fixture);
    const std::string bytes = ReadFixture(fixture);
    ASSERT_FALSE(bytes.empty());
    ViewerSession session;
    ChooseScreen(session);
    EntryListWindow* list = session.OpenListing(bytes);
    ASSERT_NE(list, nullptr);
    session.Activate(list);
    Repaint(list);
    const std::vector<AccessibleItemForTesting> items = AccessibleItemsForTesting(list->HWindow);
    ASSERT_GE(items.size(), 6u);
    std::vector<std::string> shownLines;
    for (const std::string& line : LinesOf(bytes)) shownLines.push_back(Trimmed(Cp437ToUtf8(WithoutColourCodes(line))));
    for (std::size_t row = 0; row < items.size() && row < static_cast<std::size_t>(list->Scroller->YRange); ++row) {
      SCOPED_TRACE(items[row].name);
      EXPECT_NE(std::find(shownLines.begin(), shownLines.end(), items[row].name), shownLines.end())
          << "a line of the listing without its codes";
      EXPECT_EQ(items[row].name.find("\u2190["), std::string::npos);
    }

    // The last entry's detail window: its lines as drawn and as named.
    SendKey(list, VK_END);
    SendKey(list, VK_RETURN);
    EntryDetailWindow* detail = session.ActiveDetail();
    ASSERT_NE(detail, nullptr);
    TextOutLog log;
    Repaint(detail);
    ASSERT_GT(detail->DisplayLineCount(), 1);
    for (const TextOutRecord& record : log.Of(detail)) {
      EXPECT_EQ(record.text.find("\u2190["), std::string::npos) << record.text;
      EXPECT_EQ(record.text.find("@X0"), std::string::npos) << record.text;
    }
    // A wrapped display line is a part of its line.
    const std::vector<AccessibleItemForTesting> lines = AccessibleItemsForTesting(detail->HWindow);
    ASSERT_GT(lines.size(), 1u);
    for (const AccessibleItemForTesting& item : lines) {
      EXPECT_TRUE(std::any_of(shownLines.begin(), shownLines.end(), [&](const std::string& line) {
        return line.find(Trimmed(item.name)) != std::string::npos;
      })) << item.name;
      EXPECT_EQ(item.name.find("\u2190["), std::string::npos) << item.name;
    }
  }
}

// The ANSI fixture's last entry in a narrow detail window: the white on blue that a line begins
// goes on across the wrap, and the line of codes that set no colour is drawn in the default colours.
TEST_P(ColouredListingTest, AColourGoesOnAcrossTheWrapOfADetailLine) {
  const std::string bytes = ReadFixture("coloured-ansi.txt");
  ASSERT_FALSE(bytes.empty());
  ViewerSession session;
  ChooseScreen(session);
  EntryListWindow* list = session.OpenListing(bytes);
  ASSERT_NE(list, nullptr);
  SendKey(list, VK_END);
  SendKey(list, VK_RETURN);
  EntryDetailWindow* detail = session.ActiveDetail();
  ASSERT_NE(detail, nullptr);
  // The display lines by their y, each the runs drawn on it.
  const auto paintedLines = [&] {
    TextOutLog log;
    Repaint(detail);
    std::map<int, std::vector<DrawnRun>> lines;
    for (const TextOutRecord& record : log.Of(detail)) {
      lines[record.y].push_back({record.text, record.textColor, record.bkColor});
    }
    return lines;
  };
  bool noColours = false;
  for (const auto& [y, runs] : paintedLines()) {
    std::string text;
    for (const DrawnRun& run : runs) text += run.text;
    if (text.find("blinking") == std::string::npos) continue;
    noColours = true;
    EXPECT_EQ(Trimmed(text), "             blinking, cursor and up are no colours");
    for (const DrawnRun& run : runs) EXPECT_EQ(run, (DrawnRun{run.text, DefaultText(), DefaultBackground()}));
  }
  EXPECT_TRUE(noColours);

  Resize(detail, 360, 400);
  std::vector<std::string> blueLines;
  for (const auto& [y, runs] : paintedLines()) {
    for (const DrawnRun& run : runs) {
      if (run.foreground == Pc(15) && run.background == Pc(1)) blueLines.push_back(run.text);
    }
  }
  ASSERT_GE(blueLines.size(), 2u) << "the white on blue run shows on more than one display line";
  std::string blue;
  for (const std::string& part : blueLines) blue += part;
  EXPECT_EQ(blue, "and this white on blue runs on across the wrap of a narrow window until it is reset");
}

// The colour of most pixels near the client area's bottom right corner, below the last row and past
// the widest: the window's own background there.
COLORREF BackgroundBeyondTheText(const ClientPixelsForTesting& image) {
  EXPECT_GT(image.width, 40);
  EXPECT_GT(image.height, 40);
  return CellBackground(image, image.width - 20, image.height - 20, 12, 12);
}

// A plain listing with a header line, two entries of which one holds an e-mail address.
const std::string kPlainListing = "  Files of the Board\r\n" + Entry("PLAIN.TXT  no codes here", {"  one more line"}) +
                                  Entry("MAIL.TXT   from sysop@Xanadu.com");

TEST(PcScreenColoursTest, AListingIsOnThePcScreenWhenItsStartHoldsAColourCode) {
  struct Case {
    const char* name;
    std::string listing;
    bool coloured;
  };
  const Case cases[] = {
      {"no code", kPlainListing, false},
      {"an SGR code in a description", kPlainListing + Entry("RED.TXT", {"  \x1b[31mred\x1b[0m"}), true},
      {"a clear screen alone before the first entry", "\x1b[2J\r\n" + kPlainListing, true},
      {"@X with two hex digits", Entry("@X0EFILE.ZIP  yellow") + kPlainListing, true},
      {"@X without two hex digits and a lone ESC", kPlainListing + Entry("ODD.TXT  @XZ1 and \x1b alone"), false},
      {"a code only after the first MiB", kPlainListing + Entry("BIG.TXT", {std::string(std::size_t{1} << 20, 'x')}) +
                                               Entry("\x1b[33mLATE.TXT  yellow"),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ViewerSession session;
    EntryListWindow* list = session.OpenListing(c.listing);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(session.Frame().ListingColoured, c.coloured);
    EXPECT_EQ(list->DrawsOnPcScreen(), c.coloured);
    EXPECT_EQ(BackgroundBeyondTheText(GrabClientForTesting(list->HWindow)), c.coloured ? Pc(0) : Window());
  }
}

// The list, results and detail windows of a coloured listing are black beyond their text, and what no
// code colours is light grey on black; those of a plain listing are as they always were.
TEST(PcScreenColoursTest, EveryWindowOfAColouredListingIsOnThePcScreenAndAPlainListingsOnTheWindowsColours) {
  for (const bool coloured : {true, false}) {
    SCOPED_TRACE(coloured ? "coloured" : "plain");
    ViewerSession session;
    EntryListWindow* list = session.OpenListing(coloured ? kListing : kPlainListing);
    ASSERT_NE(list, nullptr);
    SendKey(list, VK_END);
    const COLORREF background = coloured ? Pc(0) : Window();
    const ClientPixelsForTesting image = GrabClientForTesting(list->HWindow);
    EXPECT_EQ(BackgroundBeyondTheText(image), background) << "the list";
    const int cell = list->CharWidth;
    const int line = list->LineHeight;
    if (coloured) {
      // The p of "plain" on README.TXT's row: the codes reset to the screen's light grey.
      const int plain = static_cast<int>(std::string("README.TXT  on blue p").size()) - 1;
      EXPECT_EQ(CellBackground(image, plain * cell, line, cell, line), Pc(0));
      EXPECT_TRUE(CellHolds(image, plain * cell, line, cell, line, Pc(7)));
      EXPECT_FALSE(CellHolds(image, plain * cell, line, cell, line, Window())) << "nothing of the white window";
    } else {
      TextOutLog log;
      Repaint(list);
      bool header = false;
      for (const TextOutRecord& record : log.Of(list)) {
        SCOPED_TRACE(record.text);
        if (record.y == 0) {
          header = true;
          EXPECT_EQ(record.bkColor, GetSysColor(COLOR_BTNFACE)) << "the header row as always";
        } else if (!IsHighlighted(record)) {
          EXPECT_TRUE(IsPlainlyDrawn(record));
        }
      }
      EXPECT_TRUE(header);
    }

    SearchResultsWindow* results = session.OpenResults(coloured ? "e" : "TXT");
    ASSERT_NE(results, nullptr);
    EXPECT_EQ(BackgroundBeyondTheText(GrabClientForTesting(results->HWindow)), background) << "the results";
    session.Activate(results);
    SendKey(results, VK_RETURN);
    EntryDetailWindow* detail = session.ActiveDetail();
    ASSERT_NE(detail, nullptr);
    Resize(detail, 500, 300);
    EXPECT_EQ(BackgroundBeyondTheText(GrabClientForTesting(detail->HWindow)), background) << "the detail";
  }
}

TEST(PcScreenColoursTest, EightyColumnsAndTheViewChoiceOffShowAColouredListingOnTheWindowsColours) {
  ViewerSession session;
  EntryListWindow* list = session.OpenListing(kListing);
  ASSERT_NE(list, nullptr);
  SendKey(list, VK_RETURN);
  EntryDetailWindow* detail = session.ActiveDetail();
  ASSERT_NE(detail, nullptr);
  Resize(detail, 500, 300);
  const auto backgrounds = [&] {
    return std::vector<COLORREF>{BackgroundBeyondTheText(GrabClientForTesting(list->HWindow)),
                                 BackgroundBeyondTheText(GrabClientForTesting(detail->HWindow))};
  };
  const std::vector<COLORREF> black = {Pc(0), Pc(0)};
  const std::vector<COLORREF> window = {Window(), Window()};
  EXPECT_EQ(backgrounds(), black);
  session.Command(CM_EIGHTYCOLUMNS);
  EXPECT_EQ(backgrounds(), window) << "the 80-column screen";
  const ClientPixelsForTesting image = GrabClientForTesting(list->HWindow);
  EXPECT_EQ(CellBackground(image, 0, 0, list->CharWidth, list->LineHeight), GetSysColor(COLOR_BTNFACE))
      << "the header row on the buttons' colours";
  session.Command(CM_EIGHTYCOLUMNS);
  EXPECT_EQ(backgrounds(), black) << "whole lines again";
  session.Command(CM_PCSCREENCOLOURS);
  EXPECT_EQ(backgrounds(), window) << "View|PC screen colours off";
  session.Command(CM_PCSCREENCOLOURS);
  EXPECT_EQ(backgrounds(), black) << "and on again";
}

// On the black screen the current match, the other places of its text and a selected text each show
// in colours of their own, none of them black.
TEST(PcScreenColoursTest, TheMatchesAndASelectionStandOutOnThePcScreen) {
  ViewerSession session;
  ASSERT_NE(session.OpenListing(kListing), nullptr);
  EntryDetailWindow* detail = session.DetailOfFirstHit("on");
  ASSERT_NE(detail, nullptr);
  Resize(detail, 500, 300);
  ASSERT_TRUE(detail->DrawsOnPcScreen());
  ASSERT_GE(detail->MatchOffsets().size(), 3u);
  ASSERT_EQ(detail->CurrentMatch(), 0);
  const int cell = detail->Scroller->XUnit;
  const int line = detail->Scroller->YUnit;
  ASSERT_GT(cell, 0);
  const auto backgroundAt = [&](int column, int row) {
    return CellBackground(GrabClientForTesting(detail->HWindow), column * cell, row * line, cell, line);
  };
  // "on blue" on line 0 is the match; "goes on" on line 1 and "onto" on line 2 are other places.
  const COLORREF match = backgroundAt(12, 0);
  const COLORREF other = backgroundAt(22, 1);
  EXPECT_EQ(match, GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_EQ(backgroundAt(12, 2), other);
  EXPECT_NE(other, Pc(0));
  EXPECT_NE(other, match);
  EXPECT_EQ(backgroundAt(27, 2), Pc(0)) << "the r of reset";

  // ", reset" selected with the mouse.
  const int y = 2 * line + line / 2;
  Drag(detail, 26 * cell, y, 33 * cell, y);
  ASSERT_EQ(detail->SelectedText(), ", reset");
  const COLORREF selected = backgroundAt(27, 2);
  EXPECT_NE(selected, Pc(0));
  EXPECT_NE(selected, other);
  EXPECT_TRUE(CellHolds(GrabClientForTesting(detail->HWindow), 28 * cell, 2 * line, cell, line,
                        GetSysColor(COLOR_HIGHLIGHTTEXT)))
      << "the e of reset";
}

}  // namespace
}  // namespace fylex_windows_test
