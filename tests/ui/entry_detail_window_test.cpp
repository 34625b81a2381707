// The entry detail window: whole lines wrapped at the window's width, or on the 80-column screen
// display lines of at most 80 characters read on every paint with the match on the line where it
// starts; ranges from the lines drawn, and opening maximised after a maximised window. Its reading keys are tested with the wheel.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "toolkit/messages.h"
#include "toolkit/scroller.h"
#include "toolkit/system.h"
#include "toolkit/testing.h"
#include "tests/ui/windows_test_support.h"

namespace fylex_windows_test {
namespace {

// What one paint of a detail window drew: the display lines and the highlighted runs.
struct DetailPaint {
  std::vector<std::string> lines;  // as shown, a zero cell as a blank
  // Runs parallel to lines. The scroll offset is added, so the values count from the top of the
  // entry and not of the window.
  std::vector<int> lineYs;
  struct Run {
    // Both count from 0, in character cells.
    int line, column;
    std::string bytes;
    // Lets whole vectors of runs be compared; the output operator below lets a failed comparison
    // print them readably.
    bool operator==(const Run&) const = default;
  };
  std::vector<Run> highlights;
  bool plainLinesHighlighted = false;
};

std::ostream& operator<<(std::ostream& out, const DetailPaint::Run& run) {
  return out << "{line " << run.line << ", column " << run.column << ", \"" << run.bytes << "\"}";
}

// Repaints the window and sorts what it drew into whole lines and highlighted runs. Positions are
// turned back into line and column numbers with the scroller's units, so tests can speak of cells
// whatever the font's size is.
DetailPaint PaintDetail(EntryDetailWindow* detail) {
  TextOutLog log;
  Repaint(detail);
  DetailPaint paint;
  const int height = detail->Scroller->YUnit;
  const int width = detail->Scroller->XUnit;
  const int top = detail->Scroller->YPos * height;
  for (const TextOutRecord& record : log.Of(detail)) {
    if (IsHighlighted(record)) {
      // Only the vertical scroll is added back, so the column is right while the view is not
      // scrolled sideways.
      paint.highlights.push_back({(record.y + top) / height, record.x / width, record.bytes});
    } else if (IsPlainlyDrawn(record)) {
      // Runs in colours of their own, the other places of the match's text, are no line.
      EXPECT_EQ(record.x, 0);
      paint.lines.push_back(Shown(record.bytes));
      paint.lineYs.push_back(record.y + top);
    }
  }
  return paint;
}

// Pins how the text of an entry is cut: at most 80 characters to a display line, with a line feed
// after the 80th still belonging to it. The CR and LF each take a cell that shows as a blank,
// which is where the trailing blanks in the expected lines come from.
TEST(EntryDetailWindowTest, DisplayLinesFollowThePieceRules) {
  // "LONG.TXT " has 9 characters and the letters add 91, which makes 100: one piece of 80 and one
  // of 20. In the same way, eighty is 10 + 70.
  const std::string hundred = "LONG.TXT " + Letters(91);
  const std::string eighty = "EIGHTY.TXT" + Letters(70);
  struct Case {
    const char* name;
    std::string listing;
    std::string first;  // the first line of the entry shown
    std::string next;   // the first line of the entry after it, or "" to show to the end
    bool endAtLastByte; // the end a search hit gives: the entry's last byte
    std::vector<std::string> lines;
  };
  // In the CUT.TXT row, 8 + 72 characters fill the first display line, so the carriage return
  // would be the 81st. It starts a second piece together with its line feed, and that piece shows
  // as two blanks.
  const std::vector<Case> cases = {
      {"CR LF lines show their text and two blank cells",
       Entry("NAME.TXT  the text", {"  more text"}) + Entry("NEXT.TXT  x"), "NAME.TXT", "NEXT.TXT", false,
       {"NAME.TXT  the text  ", "  more text  "}},
      {"a line of 100 characters is two display lines, every character shown",
       Entry(hundred) + Entry("NEXT.TXT  x"), "LONG.TXT", "NEXT.TXT", false,
       {hundred.substr(0, 80), hundred.substr(80) + "  "}},
      {"80 characters and a line feed are one display line", eighty + "\nNEXT.TXT  x\n", "EIGHTY.TXT",
       "NEXT.TXT", false, {eighty + " "}},
      {"a line ending in a line feed alone keeps its last character",
       "LF.TXT  text\n  more\nNEXT.TXT  x\n", "LF.TXT", "NEXT.TXT", false, {"LF.TXT  text ", "  more "}},
      {"the last line of the listing without a line end shows every character",
       Entry("FIRST.TXT  x") + Entry("LAST.TXT  one", {"  the end"}) + "  no line end", "LAST.TXT", "", false,
       {"LAST.TXT  one  ", "  the end  ", "  no line end"}},
      {"a carriage return cut off its line feed at 80 characters is blanked on its own line",
       "CUT.TXT " + Letters(72) + "\r\nNEXT.TXT  x\n", "CUT.TXT", "NEXT.TXT", false,
       {"CUT.TXT " + Letters(72), "  "}},
      {"an entry ending at its last byte, as a search hit gives it, shows the same lines",
       Entry("HIT.TXT  found", {"  here"}) + Entry("NEXT.TXT  x"), "HIT.TXT", "NEXT.TXT", true,
       {"HIT.TXT  found  ", "  here  "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ViewerSession session;
    // Comes before the listing is opened, so that the windows are created for the 80-column
    // screen.
    session.UseEightyColumns();
    ASSERT_NE(session.OpenListing(c.listing), nullptr);
    const std::int32_t start = OffsetOf(c.listing, c.first);
    // The end is the offset just past the entry: the start of the next one, or the size of the
    // listing for the last.
    std::int32_t end = c.next.empty() ? static_cast<std::int32_t>(c.listing.size()) : OffsetOf(c.listing, c.next);
    // One less puts the end on the line feed itself; that byte must still be shown.
    if (c.endAtLastByte) end -= 1;
    EntryDetailWindow* detail = session.OpenDetail("File Detail - X", start, end, 0, 0);
    ASSERT_NE(detail, nullptr);
    const DetailPaint paint = PaintDetail(detail);
    EXPECT_EQ(paint.lines, c.lines);
    // Each line sits exactly one unit below the one before it, starting at 0, so none overlap and
    // none is skipped.
    for (std::size_t i = 0; i < paint.lineYs.size(); ++i) {
      EXPECT_EQ(paint.lineYs[i], static_cast<int>(i) * detail->Scroller->YUnit) << "line " << i;
    }
    EXPECT_TRUE(paint.highlights.empty());
    EXPECT_EQ(detail->Scroller->YRange, static_cast<std::int32_t>(c.lines.size()));
    // The width is that of the screen and does not shrink to the longest line, although some of
    // these entries are much narrower.
    EXPECT_EQ(detail->Scroller->XRange, 80);
  }
}

// Regression: every row and detail line of a line-feed-only listing lost its last character, and
// a long line's 79th character was blanked in the detail window.
TEST(EntryDetailWindowTest, ALineFeedOnlyListingShowsEveryCharacterInTheListResultsAndDetail) {
  // Longer than 80 characters and indented, so it continues the NOLAN.ZIP entry and is cut in two
  // in the detail window.
  const std::string longLine = "                                not compressed (PKARC), a long line of " +
                               Letters(40);
  const std::string listing = "BRAINWSH.ARC  9 Jun 88    23552 Article on brainwashing\n"
                              "NOLAN.ZIP     1 Jan 80    39958 Nolan Political Chart (PKARC)\n" +
                              longLine + "\n" +
                              "PIGSPY.TXT   15 Aug 88     6144 Spynet (Russian)\n";
  ViewerSession session;
  session.UseEightyColumns();
  EntryListWindow* list = session.OpenListing(listing);
  ASSERT_NE(list, nullptr);
  // Four lines but three entries, as the indented line is no entry of its own.
  ASSERT_EQ(list->Scroller->YRange, 3);
  {
    TextOutLog log;
    Repaint(list);
    std::vector<std::string> rows;
    for (const TextOutRecord& record : log.Of(list)) rows.push_back(Shown(record.bytes));
    // Rows are padded to 80 cells; the last letter of each text is the one that has to be there.
    EXPECT_EQ(rows, (std::vector<std::string>{
                        Padded("BRAINWSH.ARC  9 Jun 88    23552 Article on brainwashing", 80),
                        Padded("NOLAN.ZIP     1 Jan 80    39958 Nolan Political Chart (PKARC)", 80),
                        Padded("PIGSPY.TXT   15 Aug 88     6144 Spynet (Russian)", 80)}));
  }

  SearchResultsWindow* results = session.OpenResults("PKARC");
  ASSERT_NE(results, nullptr);
  {
    TextOutLog log;
    Repaint(results);
    ASSERT_FALSE(log.Of(results).empty());
    // A row of the results is one cell wider than a row of the list, 81 against 80.
    EXPECT_EQ(Shown(log.Of(results)[0].bytes),
              Padded("NOLAN.ZIP     1 Jan 80    39958 Nolan Political Chart (PKARC)", 81));
  }

  // The results window became active when it opened, so the list has to be made active again. Down
  // then moves from the first entry to NOLAN.ZIP, and Enter opens its detail.
  session.Activate(list);
  SendKey(list, VK_DOWN);
  SendKey(list, VK_RETURN);
  auto* detail = dynamic_cast<EntryDetailWindow*>(session.ActiveChild());
  ASSERT_NE(detail, nullptr);
  // The line feed adds one blank to a line that it ends. The first 80 characters of the long line
  // are followed by more text and get none.
  EXPECT_EQ(PaintDetail(detail).lines,
            (std::vector<std::string>{"NOLAN.ZIP     1 Jan 80    39958 Nolan Political Chart (PKARC) ",
                                      longLine.substr(0, 80), longLine.substr(80) + " "}));
}

// The display lines of `listing` from `start` while before `end`, read as the window read them on
// every paint before it found their starts once: getline of at most 80 characters at a time.
std::vector<std::string> LinesReadOneByOne(const std::string& listing, std::int32_t start, std::int32_t end) {
  // An independent reading of the same range, against which the window's lines are compared. It
  // goes from start to end piece by piece and keeps a count of the bytes consumed.
  std::istringstream in(listing);
  in.seekg(start);
  std::vector<std::string> lines;
  std::int64_t pos = start;
  bool endOfFile = false;
  while (!endOfFile && pos < end) {
    // getline with a limit of 81 stores at most 80 characters and a terminating zero. Zeroing the
    // buffer for each piece keeps the cells after the text blank.
    char buffer[82] = {};
    in.getline(buffer, 81);
    const auto count = static_cast<std::int32_t>(in.gcount());
    // Nothing was read, so pos would not advance and the loop would never end.
    if (count == 0) break;
    endOfFile = in.eof();
    // getline sets failbit when it has stored 80 characters and no line end follows. That is just
    // a cut in a long line, so the state is cleared to read the rest; at the end of the file the
    // loop stops instead.
    if (!endOfFile && in.fail()) in.clear();
    // The count includes the line feed, which getline takes but does not store. For "ab\r\n" it is
    // 4 and the carriage return sits at index 2, that is count - 2.
    if (count >= 2 && (buffer[count - 2] == '\r' || buffer[count - 2] == '\n')) buffer[count - 2] = ' ';
    // Building the string from the count keeps the zero cell where the line feed was, and Shown
    // turns it into a blank.
    lines.push_back(Shown(std::string(buffer, static_cast<std::size_t>(count))));
    pos += count;
  }
  return lines;
}

TEST(EntryDetailWindowTest, ATallEntryPaintsOnlyTheLinesInViewAsReadingItLineByLineWould) {
  // Every kind of line: CR LF, line feed only, 80 characters and a line feed, 79 and a CR LF (the
  // line feed on a line of its own), 200 characters cut into pieces, empty lines.
  std::string body;
  for (int n = 0; n < 3000; ++n) {
    switch (n % 6) {
      case 0: body += "  line " + std::to_string(n) + " of the description\r\n"; break;
      case 1: body += "  line feed only " + std::to_string(n) + "\n"; break;
      case 2: body += Letters(80) + "\n"; break;
      // The 79 letters and the carriage return fill the 80 characters, and getline still takes the
      // line feed that follows: a count of 81, with the carriage return blanked at index 79.
      case 3: body += Letters(79) + "\r\n"; break;
      // Cut into 80, 80 and 40 characters, the last piece with the CR LF.
      case 4: body += Letters(200) + "\r\n"; break;
      default: body += "\r\n"; break;
    }
  }
  // The final line has no line end, so the second case also reaches the end of the file while
  // reading.
  const std::string listing = Entry("FIRST.TXT  x") + "TALL.TXT  the tall entry\r\n" + body +
                              Entry("NEXT.TXT  after it") + "  the last line, no line end";
  const std::int32_t tall = OffsetOf(listing, "TALL.TXT");
  const std::int32_t next = OffsetOf(listing, "NEXT.TXT");
  struct Case {
    const char* name;
    std::int32_t start, end;
  };
  for (const Case& c : {Case{"the tall entry", tall, next},
                        Case{"the last entry, to the end of the listing", next,
                             static_cast<std::int32_t>(listing.size())}}) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> expected = LinesReadOneByOne(listing, c.start, c.end);
    ViewerSession session;
    session.UseEightyColumns();
    ASSERT_NE(session.OpenListing(listing), nullptr);
    EntryDetailWindow* detail = session.OpenDetail("File Detail - X", c.start, c.end, 0, 0);
    ASSERT_NE(detail, nullptr);
    (void)PaintDetail(detail);
    const auto total = static_cast<std::int32_t>(expected.size());
    // The range covers the whole entry, although a paint draws only a small part of it.
    ASSERT_EQ(detail->Scroller->YRange, total);
    const int height = detail->Scroller->YUnit;
    // Rounded up, so that a row partly visible at the bottom counts. A window 100 pixels high with
    // 16-pixel lines has (100 + 15) / 16 = 7 rows in view.
    const int rowsInView = (ClientHeight(detail) + height - 1) / height;
    // The top, two places inside and the very last line. The odd 7 keeps the third view from
    // starting at a regular place in the pattern of six.
    for (const std::int32_t top : {0, total / 3, total / 2 + 7, total - 1}) {
      SCOPED_TRACE("view from line " + std::to_string(top));
      detail->Scroller->ScrollTo(0, std::min(top, total - 1));
      // Read back rather than assumed, because the scroller may stop at another line than the one
      // asked for.
      const std::int32_t shownTop = detail->Scroller->YPos;
      const DetailPaint paint = PaintDetail(detail);
      ASSERT_FALSE(paint.lines.empty());
      // The lines drawn are the ones in view, each as reading the entry line by line gives it.
      EXPECT_LE(paint.lines.size(), static_cast<std::size_t>(rowsInView));
      for (std::size_t i = 0; i < paint.lines.size(); ++i) {
        // lineYs counts from the top of the entry, so the division gives the index into expected
        // whatever the scroll position is.
        const int line = paint.lineYs[i] / height;
        ASSERT_GE(line, shownTop);
        ASSERT_LT(line, total);
        EXPECT_EQ(paint.lines[i], expected[static_cast<std::size_t>(line)]) << "line " << line;
      }
      // The loop shows that what was drawn is right; these two show that the view is filled from
      // its first row to its last, or to the end of the entry.
      EXPECT_EQ(paint.lineYs.front() / height, shownTop);
      EXPECT_EQ(paint.lineYs.back() / height, std::min(total - 1, shownTop + rowsInView - 1));
    }
  }
}

TEST(EntryDetailWindowTest, TheMatchIsHighlightedOnTheDisplayLineWhereItStarts) {
  const std::string hundred = "LONG.TXT " + Letters(91);
  const std::string listing = Entry("FIRST.TXT  x") + Entry("MODEM.ZIP  A fast Modem driver", {"modem tools"}) +
                              Entry(hundred, {"  after it"}) + Entry("LAST.TXT  y");
  const std::int32_t modemEntry = OffsetOf(listing, "MODEM.ZIP");
  const std::int32_t longEntry = OffsetOf(listing, "LONG.TXT");
  const std::int32_t lastEntry = OffsetOf(listing, "LAST.TXT");
  // matchOffset is a position in the listing, not in the entry.
  struct Case {
    const char* name;
    std::int32_t start, end, matchOffset;
    std::int16_t matchLength;
    std::vector<DetailPaint::Run> highlights;
  };
  // In "MODEM.ZIP  A fast Modem driver" the name and two blanks take 11 cells and "A fast "
  // another 7, so the match starts in column 18. A match of 10 characters at column 75 is cut to
  // the 5 that fit before column 80, and nothing is highlighted on the next line.
  const std::vector<Case> cases = {
      {"a match inside the first line, in the listing's own case", modemEntry, longEntry,
       OffsetOf(listing, "Modem driver"), 5, {{0, 18, "Modem"}}},
      {"a match at the first character of the next line", modemEntry, longEntry,
       OffsetOf(listing, "modem tools"), 5, {{1, 0, "modem"}}},
      {"a match at the first character of the second piece of a long line", longEntry, lastEntry,
       longEntry + 80, 4, {{1, 0, hundred.substr(80, 4)}}},
      {"a match running past the 80th character stops at the end of its display line", longEntry, lastEntry,
       longEntry + 75, 10, {{0, 75, hundred.substr(75, 5)}}},
      {"a match of the last characters of a CR LF line takes its cells only", modemEntry, longEntry,
       OffsetOf(listing, "driver"), 6, {{0, 24, "driver"}}},
      {"no match length highlights nothing, also at the entry's start", modemEntry, longEntry, modemEntry, 0,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ViewerSession session;
    session.UseEightyColumns();
    ASSERT_NE(session.OpenListing(listing), nullptr);
    EntryDetailWindow* detail = session.OpenDetail("File Detail - X", c.start, c.end, c.matchOffset, c.matchLength);
    ASSERT_NE(detail, nullptr);
    const DetailPaint paint = PaintDetail(detail);
    EXPECT_EQ(paint.highlights, c.highlights);
    // The highlight is drawn in addition to the lines: a line with a match is still drawn whole,
    // and every line is in view here.
    EXPECT_EQ(paint.lines.size(), static_cast<std::size_t>(detail->Scroller->YRange));
  }
}

// The entry starts at offset 0, so an offset of 0 cannot be told from a match on the first
// character. The absence of a match has to show in some other way, such as a length of 0.
TEST(EntryDetailWindowTest, AnEntryAtTheListingsStartOpenedFromTheListHighlightsNothing) {
  ViewerSession session;
  session.UseEightyColumns();
  EntryListWindow* list = session.OpenListing(Entry("FIRST.TXT  the first entry") + Entry("NEXT.TXT  x"));
  ASSERT_NE(list, nullptr);
  SendKey(list, VK_RETURN);
  auto* detail = dynamic_cast<EntryDetailWindow*>(session.ActiveChild());
  ASSERT_NE(detail, nullptr);
  EXPECT_EQ(detail->EntryStart, 0);
  const DetailPaint paint = PaintDetail(detail);
  EXPECT_EQ(paint.lines, std::vector<std::string>{"FIRST.TXT  the first entry  "});
  EXPECT_TRUE(paint.highlights.empty());
}

// The two windows read through the one stream of the frame, so each paint may find it at any
// position and in any state. A paint has to clear the state and seek to its own text first.
TEST(EntryDetailWindowTest, EveryPaintReadsAgainFromItsOwnOffset) {
  ViewerSession session;
  session.UseEightyColumns();
  const std::string listing = Entry("FIRST.TXT  one", {"  two"}) + "LAST.TXT  at the end";
  ASSERT_NE(session.OpenListing(listing), nullptr);
  const auto length = static_cast<std::int32_t>(listing.size());
  EntryDetailWindow* first = session.OpenDetail("File Detail - FIRST.TXT", 0, OffsetOf(listing, "LAST"), 0, 0);
  EntryDetailWindow* last = session.OpenDetail("File Detail - LAST.TXT", OffsetOf(listing, "LAST"), length, 0, 0);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(last, nullptr);
  const std::vector<std::string> firstLines = {"FIRST.TXT  one  ", "  two  "};
  const std::vector<std::string> lastLines = {"LAST.TXT  at the end"};
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // LAST.TXT has no line end, so painting it runs into the end of the file; the paint of the
    // other window right after it has to recover from that.
    EXPECT_EQ(PaintDetail(last).lines, lastLines);
    EXPECT_EQ(PaintDetail(first).lines, firstLines) << "after a paint that met the end of the file";
    // Moves the stream and marks it failed, as a reader elsewhere in the program could leave it.
    session.Frame().Listing.seekg(3);
    session.Frame().Listing.setstate(std::ios::failbit);
    EXPECT_EQ(PaintDetail(last).lines, lastLines) << "after the stream was left failed elsewhere";
  }
}

TEST(EntryDetailWindowTest, TheVerticalRangeIsTheNumberOfDisplayLinesAndTheOriginFollowsTheThumb) {
  std::vector<std::string> more;
  // With the first line of the entry these 59 make 60 display lines.
  for (int i = 0; i < 59; ++i) more.push_back("  line " + std::to_string(i + 1) + " of the description");
  const std::string listing = Entry("MANY.TXT  sixty lines", more) + Entry("NEXT.TXT  x");
  ViewerSession session;
  session.UseEightyColumns();
  ASSERT_NE(session.OpenListing(listing), nullptr);
  EntryDetailWindow* detail = session.OpenDetail("File Detail - MANY.TXT", 0, OffsetOf(listing, "NEXT"), 0, 0);
  ASSERT_NE(detail, nullptr);
  // Made low enough that the 60 lines do not all fit and there is something to scroll.
  Resize(detail, 500, 200);
  EXPECT_EQ(detail->GetKind(), kEntryDetailKind);
  EXPECT_EQ(detail->Scroller->YRange, 60);
  EXPECT_GT(detail->Scroller->YUnit, 0);
  EXPECT_GT(detail->Scroller->XUnit, 0);

  // The drawing origin follows the scroll position: line 3 is drawn at the top.
  SendMessage(detail->HWindow, WM_VSCROLL, SB_THUMBTRACK, 3);
  EXPECT_EQ(detail->Scroller->YPos, 3) << "the view follows the thumb while it is dragged";
  TextOutLog log;
  Repaint(detail);
  const std::vector<TextOutRecord> drawn = log.Of(detail);
  // Only the lines in view are drawn, from line 3 on.
  const int height = detail->Scroller->YUnit;
  // Rounded up for a row partly visible at the bottom. Painting all 60 lines and leaving the rest
  // to clipping would fail here.
  ASSERT_EQ(drawn.size(), static_cast<std::size_t>((ClientHeight(detail) + height - 1) / height));
  EXPECT_EQ(drawn[0].y, 0);
  EXPECT_EQ(Shown(drawn[0].bytes), "  line 3 of the description  ");
  EXPECT_EQ(drawn[1].y, height);
}

TEST(EntryDetailWindowTest, OpensMaximisedWhenTheFocusedWindowIsMaximised) {
  ViewerSession session;
  EntryListWindow* list = session.OpenListing(NumberedEntries(3));
  ASSERT_NE(list, nullptr);
  // The focus is set explicitly, since the focused window is the one whose state the new window
  // takes over.
  SetFocus(list->HWindow);
  ProcessPendingEvents();
  ASSERT_EQ(GetFocus(), list->HWindow);
  SendKey(list, VK_RETURN);
  TWindow* normal = session.ActiveChild();
  ASSERT_NE(normal, list);
  EXPECT_FALSE(IsZoomed(normal->HWindow));

  // The first detail window stays open and active, so the list has to come back to the front
  // before it is maximised.
  session.Activate(list);
  SendMessage(list->HWindow, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  SetFocus(list->HWindow);
  ProcessPendingEvents();
  ASSERT_TRUE(IsZoomed(list->HWindow));
  ASSERT_EQ(GetFocus(), list->HWindow);
  // Moves to the second entry, so that the title looked up below belongs to the new window and not
  // to the detail opened earlier.
  SendKey(list, VK_DOWN);
  SendKey(list, VK_RETURN);
  TWindow* maximised = session.ActiveChild();
  ASSERT_EQ(session.ChildrenTitled("File Detail - F0000001.TXT"), std::vector<TWindow*>{maximised});
  // The style shows that the window was asked to open maximised, and IsZoomed below that it really
  // is.
  EXPECT_NE(maximised->Attr.Style & WS_MAXIMIZE, 0u);
  EXPECT_TRUE(IsZoomed(maximised->HWindow));
}

}  // namespace
}  // namespace fylex_windows_test
