// The entry list window: rows from the index, the first-line rules, the key table, clicks, resizing,
// Goto, detail windows once per title and Close closing the whole listing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/messages.h"
#include "toolkit/scroller.h"
#include "toolkit/system.h"
#include "toolkit/testing.h"
#include "tests/ui/windows_test_support.h"

namespace fylex_windows_test {
namespace {

// Rows 0 to 199. The key table needs a list more than four pages long and asserts it, so a smaller
// number or a much taller window stops that test before its cases run.
constexpr std::int32_t kRows = 200;

// GoogleTest builds a new fixture for each TEST_F, so selections, scroll positions and closed
// streams in one test do not reach the next. A failed ASSERT in SetUp skips the test body, so the
// bodies may use list without checking it for null.
class EntryListWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    list = session.OpenListing(NumberedEntries(kRows));
    ASSERT_NE(list, nullptr);
  }

  ViewerSession session;
  // Borrowed from the session and not deleted here. Once a test closes the listing, the pointer
  // must not be used again.
  EntryListWindow* list = nullptr;
};

// The rows a repaint of the whole window draws now, as shown (in UTF-8).
std::vector<std::string> DrawnRows(TWindow* window) {
  // The log is made before the repaint because it has to be recording while the rows are drawn.
  TextOutLog log;
  Repaint(window);
  std::vector<std::string> rows;
  for (const TextOutRecord& record : log.Of(window)) rows.push_back(record.text);
  return rows;
}

TEST_F(EntryListWindowTest, EachRowShowsItsEntrysFirstLineWithTheSelectionHighlighted) {
  session.UseEightyColumns();
  TextOutLog log;
  Repaint(list);
  const std::vector<TextOutRecord> drawn = log.Of(list);
  ASSERT_GT(drawn.size(), 2u);
  for (std::size_t i = 0; i < drawn.size(); ++i) {
    SCOPED_TRACE("row " + std::to_string(i));
    EXPECT_EQ(drawn[i].x, 0);
    EXPECT_EQ(drawn[i].y, static_cast<int>(i) * list->LineHeight);
    // The view starts at row 0, so the position in the log is also the entry number. The expected
    // row is filled up to 80 cells, so leftovers of a longer text would show as a difference.
    EXPECT_EQ(drawn[i].bytes, Padded(NumberedFirstLine(static_cast<std::int32_t>(i)), 80));
    EXPECT_EQ(IsHighlighted(drawn[i]), i == 0);
  }
  EXPECT_EQ(list->GetKind(), kEntryListKind);
  EXPECT_EQ(list->Scroller->YRange, kRows);
  EXPECT_EQ(list->Scroller->XRange, 80);
  EXPECT_EQ(list->Scroller->YUnit, list->LineHeight);
  EXPECT_EQ(list->Scroller->XUnit, list->CharWidth);
}

TEST_F(EntryListWindowTest, RowsAreDrawnFromTheFirstVisibleColumn) {
  session.UseEightyColumns();
  // Ten repeats scroll to column 10, so what is left of the 80-cell row is its cells 10 to 79.
  SendKey(list, VK_RIGHT, 10);
  TextOutLog log;
  Repaint(list);
  ASSERT_FALSE(log.Of(list).empty());
  EXPECT_EQ(log.Of(list)[0].bytes, Padded(NumberedFirstLine(0), 80).substr(10));

  // From column 10 a repeat count of 200 would lead to 210. The view stops at 80, the scroller's
  // XRange, where the rest of the row is the empty string and no text is put out at all.
  SendKey(list, VK_RIGHT, 200);
  ASSERT_EQ(list->Scroller->XPos, 80);
  log.Clear();
  Repaint(list);
  EXPECT_TRUE(log.Of(list).empty()) << "at column 80 an entry row has nothing left to show";
}

TEST_F(EntryListWindowTest, PaintDrawsOnlyTheRowsThatMeetTheUpdateRectangle) {
  // Paints still waiting from opening the window are done first. Otherwise they would join the
  // small rectangle in one update and more rows would be drawn.
  ProcessPendingEvents();
  const int height = list->LineHeight;
  const RECT rows3to4{0, 3 * height, 100, 5 * height};
  TextOutLog log;
  // The paint comes from the event loop rather than from Repaint, which would redraw the whole
  // window and hide which rows the update rectangle picks.
  InvalidateRect(list->HWindow, &rows3to4, FALSE);
  ProcessPendingEvents();
  std::vector<std::int32_t> drawn;
  for (const TextOutRecord& record : log.Of(list)) drawn.push_back(RowOf(list, record));
  // Row 2 ends where the rectangle begins and row 5 begins where it ends: both touch it.
  EXPECT_EQ(drawn, (std::vector<std::int32_t>{2, 3, 4, 5}));
}

// One row of the key table: the state set before the key, the key with its repeat count, and the
// state wanted after it. Every case sets its whole starting state, so cases can be added or
// reordered freely.
struct KeyCase {
  const char* name;
  std::int32_t selection, xPos, yPos;
  WPARAM key;
  WORD repeat;
  std::int32_t wantSelection, wantX, wantY;
  bool draws;  // whether any row is drawn: at column 80 an entry row has no cell left to draw
};

TEST_F(EntryListWindowTest, KeysMoveTheSelectionAndTheViewAsTheKeyTableSays) {
  session.UseEightyColumns();
  // The page is read from the window, since it depends on the window height and the font. Row YPos
  // + YPage counts as the last fully visible one, which is why last - page is the top row wherever
  // the selection is at the bottom of the list.
  const std::int32_t page = list->Scroller->YPage;
  const std::int32_t last = kRows - 1;
  // These bounds keep the fixed row numbers below valid. With a page of at least 8, row 7 is in
  // view from top row 0; with 4 * page below 199 the page is at most 49, so row 59 is out of view
  // from there.
  ASSERT_GE(page, 8);
  ASSERT_GT(last, 4 * page);
  // Take a page of 20. Down from row 20 at top 0 selects 21, one row below the view, so the top
  // becomes 21 - 20 = 1 and the column stays. Page Down from 196 would reach 216 and stops at 199
  // with top 179. A selection left behind on the far side of the view, as with Up from 60 at top
  // 0, becomes the top row at column 0. A key that cannot move the selection leaves the view
  // alone, even when the selection is out of sight.
  const std::vector<KeyCase> cases = {
      {"Down", 0, 0, 0, VK_DOWN, 1, 1, 0, 0, true},
      {"Down with a repeat count of 3", 0, 0, 0, VK_DOWN, 3, 3, 0, 0, true},
      {"Down past the last fully visible row keeps the column", page, 5, 0, VK_DOWN, 1, page + 1, 5, 1, true},
      {"Down from two rows above the view makes it the top row at column 0", 0, 7, 10, VK_DOWN, 1, 1, 0, 1, true},
      {"Down on the last row", last, 0, last - page, VK_DOWN, 1, last, 0, last - page, false},
      {"Down beyond the end stops at the last row", last - 2, 0, last - page, VK_DOWN, 5, last, 0, last - page, true},
      {"Page Down", 0, 0, 0, VK_NEXT, 1, page, 0, 0, true},
      {"Page Down with a repeat count of 2", 0, 3, 0, VK_NEXT, 2, 2 * page, 3, page, true},
      {"Page Down three rows before the end", last - 3, 0, last - page, VK_NEXT, 1, last, 0, last - page, true},
      {"Page Down on the last row", last, 0, last - page, VK_NEXT, 1, last, 0, last - page, false},
      {"Up on row 0", 0, 3, 0, VK_UP, 1, 0, 3, 0, false},
      {"Up above the view keeps the column", 5, 4, 5, VK_UP, 1, 4, 4, 4, true},
      {"Up from below the view makes it the top row at column 0", 60, 4, 0, VK_UP, 1, 59, 0, 59, true},
      {"Up with a repeat count of 3", 10, 0, 0, VK_UP, 3, 7, 0, 0, true},
      {"Up beyond row 0 stops there", 2, 0, 0, VK_UP, 9, 0, 0, 0, true},
      {"Page Up two rows from the top", 2, 0, 0, VK_PRIOR, 1, 0, 0, 0, true},
      {"Page Up with a repeat count of 2", 3 * page, 2, 3 * page, VK_PRIOR, 2, page, 2, page, true},
      {"Page Up on row 0", 0, 0, 4, VK_PRIOR, 1, 0, 0, 4, false},
      {"Home", 50, 6, 40, VK_HOME, 1, 0, 0, 0, true},
      {"Home on row 0", 0, 6, 3, VK_HOME, 1, 0, 6, 3, false},
      {"End", 0, 6, 0, VK_END, 1, last, 0, last - page, true},
      {"End on the last row", last, 6, 20, VK_END, 1, last, 6, 20, false},
      {"Left at column 0", 5, 0, 0, VK_LEFT, 1, 5, 0, 0, false},
      {"Left with a repeat count of 3", 5, 10, 0, VK_LEFT, 3, 5, 7, 0, true},
      {"Left beyond column 0 stops there", 5, 2, 0, VK_LEFT, 9, 5, 0, 0, true},
      {"Right", 5, 0, 0, VK_RIGHT, 1, 5, 1, 0, true},
      {"Right beyond column 80 stops there", 5, 70, 0, VK_RIGHT, 200, 5, 80, 0, false},
      {"Right at column 80", 5, 80, 0, VK_RIGHT, 1, 5, 80, 0, false},
      {"A key without a meaning here", 5, 3, 2, VK_F1, 1, 5, 3, 2, false},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The selection is set directly, not by keys, so a case can start with the selected row
    // outside the view.
    list->Selection = c.selection;
    list->Scroller->ScrollTo(c.xPos, c.yPos);
    // Checks that the scroller accepted the starting position unchanged. If it had been limited,
    // the wanted values would be compared against a different start.
    ASSERT_EQ(list->Scroller->XPos, c.xPos);
    ASSERT_EQ(list->Scroller->YPos, c.yPos);
    // The repaint caused by ScrollTo is finished before the log exists, so a case that wants no
    // drawing sees the key's effect alone.
    ProcessPendingEvents();
    TextOutLog log;
    SendKey(list, c.key, c.repeat);
    EXPECT_EQ(list->Selection, c.wantSelection);
    EXPECT_EQ(list->Scroller->XPos, c.wantX);
    EXPECT_EQ(list->Scroller->YPos, c.wantY);
    const std::vector<TextOutRecord> drawn = log.Of(list);
    EXPECT_EQ(!drawn.empty(), c.draws) << drawn.size() << " rows drawn";
    // Left and Right do not move the selection, so they are left out. For the other keys the list
    // must hold exactly the new row: an old row redrawn while still highlighted would appear in it
    // too.
    if (c.draws && c.key != VK_LEFT && c.key != VK_RIGHT) {
      EXPECT_EQ(HighlightedRows(list, drawn), std::vector<std::int32_t>{c.wantSelection});
    }
  }
}

// The number of drawn rows is compared exactly, which ties the work of a key press to the height
// of the window and not to the length of the listing.
TEST(EntryListWindowLargeTest, PageDownInAMillionEntriesReadsAndDrawsOnlyTheVisibleRows) {
  constexpr std::int32_t kMillion = 1'000'000;
  ViewerSession session;
  session.UseEightyColumns();
  EntryListWindow* list = session.OpenListing(CompactEntries(kMillion));
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->Scroller->YRange, kMillion);
  const std::int32_t page = list->Scroller->YPage;
  // The extra one is for the row at the bottom edge. With a client height of 410 and lines of 20,
  // 410 / 20 + 1 = 21: rows 0 to 19 are whole and row 20 shows its upper half. At a height of 400
  // row 20 still touches the edge and counts as drawn.
  const int rowsOnScreen = ClientHeight(list) / list->LineHeight + 1;
  ProcessPendingEvents();

  // Unlike the key table, a step has no starting state: it goes on from where the step before it
  // left the list, so the order of the steps matters.
  struct Step {
    const char* name;
    WPARAM key;
    std::int32_t wantSelection, wantTop;
    int wantRows;
  };
  // With a page of 20 the selection goes to 20, then 40 with top 20, then 999,999 with top
  // 999,979. After End there are no rows below the last, so 999,979 to 999,999 are drawn, 21 rows
  // or page + 1. Page Up then lands on 999,979, which is already the top row, so the view stays.
  const Step steps[] = {
      {"Page Down within the view", VK_NEXT, page, 0, rowsOnScreen},
      {"Page Down that scrolls", VK_NEXT, 2 * page, page, rowsOnScreen},
      {"End", VK_END, kMillion - 1, kMillion - 1 - page, page + 1},
      {"Page Up that scrolls", VK_PRIOR, kMillion - 1 - page, kMillion - 1 - page, page + 1},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    TextOutLog log;
    SendKey(list, step.key);
    ProcessPendingEvents();
    ASSERT_EQ(list->Selection, step.wantSelection);
    ASSERT_EQ(list->Scroller->YPos, step.wantTop);
    const std::vector<TextOutRecord> drawn = log.Of(list);
    // Fatal, because the loop below indexes the log up to wantRows.
    ASSERT_EQ(static_cast<int>(drawn.size()), step.wantRows);
    for (int i = 0; i < step.wantRows; ++i) {
      EXPECT_EQ(drawn[static_cast<std::size_t>(i)].bytes, Padded(CompactFirstLine(step.wantTop + i), 80));
    }
    EXPECT_EQ(HighlightedRows(list, drawn), std::vector<std::int32_t>{step.wantSelection});
  }
}

TEST(EntryListWindowRowsTest, FirstLinesShowAsTheirRowRulesSay) {
  // The 9 characters of the name and its blank plus 91, 69 and 70 letters give lines of 100, 78
  // and 79 characters, on both sides of the 79 a row shows.
  const std::string over78 = "LONG.TXT " + Letters(91);
  const std::string exactly78 = "LONG.TXT " + Letters(69);
  const std::string exactly79 = "LONG.TXT " + Letters(70);
  struct Case {
    const char* name;
    std::string listing;
    std::int32_t row;
    std::string shown;
  };
  // The carriage return is dropped where there is one, not by cutting a fixed number of characters
  // off the line. That is why lines ending in a line feed alone, and last lines with no end at
  // all, must keep their last character.
  const std::vector<Case> cases = {
      {"a line ending in CR LF shows without the carriage return",
       Entry("README.TXT  Read me first") + Entry("NEXT.TXT  x"), 0, "README.TXT  Read me first"},
      {"a line ending in a line feed alone shows in full",
       "README.TXT  Read me first\nNEXT.TXT  x\n", 0, "README.TXT  Read me first"},
      {"78 characters and CR LF show in full", Entry(exactly78) + Entry("NEXT.TXT  x"), 0, exactly78},
      {"79 characters and CR LF show in full", Entry(exactly79) + Entry("NEXT.TXT  x"), 0, exactly79},
      {"a longer line shows its first 79 characters", Entry(over78) + Entry("NEXT.TXT  x"), 0, over78.substr(0, 79)},
      {"the last line of the listing without a line end shows in full",
       Entry("FIRST.TXT  x") + "LAST.ZIP  the final line", 1, "LAST.ZIP  the final line"},
      {"a short last line without a line end", Entry("FIRST.TXT  x") + "L.Z", 1, "L.Z"},
      {"a line-feed-only line ending in a bracket keeps it", "RUS.ZIP  Editor (Russian)\nNEXT.TXT  x\n", 0,
       "RUS.ZIP  Editor (Russian)"},
      {"code page 437 bytes reach the screen as their characters",
       Entry("BANNER.TXT \xC9\xCD\xCD\xBB Caf\x82 \x84\x94\x81") + Entry("NEXT.TXT  x"), 0,
       "BANNER.TXT \xC9\xCD\xCD\xBB Caf\x82 \x84\x94\x81"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ViewerSession session;
    session.UseEightyColumns();
    EntryListWindow* list = session.OpenListing(c.listing);
    ASSERT_NE(list, nullptr);
    const std::vector<std::string> rows = DrawnRows(list);
    ASSERT_GT(rows.size(), static_cast<std::size_t>(c.row));
    // Padding comes before the conversion because in code page 437 one byte is one character.
    // Padding the UTF-8 text by its size would count \x82, which becomes two bytes, twice and
    // leave the row too short.
    EXPECT_EQ(rows[static_cast<std::size_t>(c.row)], Cp437ToUtf8(Padded(c.shown, 80)));
  }
}

TEST(EntryListWindowRowsTest, TheLastLineWithoutLineEndShowsTheSameOnEveryPaint) {
  ViewerSession session;
  session.UseEightyColumns();
  const std::string listing = Entry("FIRST.TXT  one") + Entry("SECOND.TXT two") + "LAST.ZIP  the end";
  EntryListWindow* list = session.OpenListing(listing);
  ASSERT_NE(list, nullptr);
  const std::vector<std::string> expected = {Padded("FIRST.TXT  one", 80), Padded("SECOND.TXT two", 80),
                                             Padded("LAST.ZIP  the end", 80)};
  // Reading a last line that has no line end runs into the end of the file and sets the stream's
  // state bits. A failed stream refuses further reads until it is cleared, so the second paint
  // shows whether the state is reset before reading.
  EXPECT_EQ(DrawnRows(list), expected) << "first paint";
  EXPECT_EQ(DrawnRows(list), expected) << "second paint, after the first met the end of the file";
  // Another window's read that met the end of the file, and a stream left failed, block nothing.
  SendKey(list, VK_END);
  SendKey(list, VK_RETURN);
  ASSERT_EQ(session.ChildrenTitled("File Detail - LAST.ZIP").size(), 1u);
  // Sets the failed state outright, so the check does not depend on the state in which the detail
  // window happened to leave the shared stream.
  session.Frame().Listing.setstate(std::ios::eofbit | std::ios::failbit);
  session.Activate(list);
  SendKey(list, VK_HOME);
  EXPECT_EQ(DrawnRows(list), expected) << "after a detail window read to the end of the file";
}

TEST_F(EntryListWindowTest, AClickSelectsTheRowUnderThePointerWithoutScrolling) {
  session.UseEightyColumns();
  const int height = list->LineHeight;
  list->Scroller->ScrollTo(4, 3);
  struct Case {
    const char* name;
    int y;
    std::int32_t wantSelection;
  };
  // The row is the pointer's y divided by the line height, plus the top row 3. Two and a half
  // lines down gives 2 + 3 = 5. The last case picks the cut-off row at the bottom, where a
  // selection made by key would scroll; a click must leave the top row at 3.
  const Case cases[] = {
      {"the top row", 0, 3},
      {"inside the third row", 2 * height + height / 2, 5},
      {"the partly visible row at the bottom", ClientHeight(list) - 1, 3 + (ClientHeight(list) - 1) / height},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextOutLog log;
    Click(list, 20, c.y);
    EXPECT_EQ(list->Selection, c.wantSelection);
    EXPECT_EQ(list->Scroller->YPos, 3);
    EXPECT_EQ(list->Scroller->XPos, 4);
    EXPECT_EQ(HighlightedRows(list, log.Of(list)), std::vector<std::int32_t>{c.wantSelection});
  }
}

TEST(EntryListWindowMouseTest, AClickOrDoubleClickBelowTheLastRowDoesNothing) {
  ViewerSession session;
  EntryListWindow* list = session.OpenListing(NumberedEntries(3));
  ASSERT_NE(list, nullptr);
  // Row 1 and not 0, so that a click that wrongly reset the selection would be noticed.
  list->Selection = 1;
  ProcessPendingEvents();
  const std::size_t children = session.ChildCount();
  TextOutLog log;
  // Three rows end at 3 * LineHeight, so this point lies in the place of a row 3 that does not
  // exist, and the double-click in that of a row 5.
  Click(list, 10, 3 * list->LineHeight + 1);
  DoubleClick(list, 10, 5 * list->LineHeight);
  EXPECT_EQ(list->Selection, 1);
  EXPECT_TRUE(log.Of(list).empty());
  EXPECT_EQ(session.ChildCount(), children);
}

TEST_F(EntryListWindowTest, ADoubleClickOpensTheDetailWindowOfTheClickedRow) {
  // One pixel below the top edge of row 2. The selection starts at row 0, so finding it at 2 shows
  // that the double-click moved it as well as opening the window.
  DoubleClick(list, 10, 2 * list->LineHeight + 1);
  EXPECT_EQ(list->Selection, 2);
  const std::vector<TWindow*> detail = session.ChildrenTitled("File Detail - F0000002.TXT");
  ASSERT_EQ(detail.size(), 1u);
  EXPECT_EQ(session.ActiveChild(), detail[0]);
}

TEST_F(EntryListWindowTest, WhileTheListingIsClosedNothingIsDrawnAndClicksAreIgnored) {
  // The stream is closed directly, leaving the window open and its rows counted. Painting and
  // mouse handling therefore have to look at the stream itself and cannot rely on the row count.
  session.Frame().Listing.close();
  TextOutLog log;
  Repaint(list);
  Click(list, 10, 4 * list->LineHeight);
  DoubleClick(list, 10, 4 * list->LineHeight);
  EXPECT_TRUE(log.Of(list).empty());
  EXPECT_EQ(list->Selection, 0);
  EXPECT_TRUE(session.ChildrenTitled("File Detail - F0000004.TXT").empty());
}

TEST_F(EntryListWindowTest, GotoEntrySelectsTheRowInTheMiddleOfTheViewAndIgnoresRowsOutsideTheList) {
  const std::int32_t page = list->Scroller->YPage;
  struct Case {
    const char* name;
    std::int32_t row;
    std::int32_t wantSelection, wantTop;
    bool repaints;
  };
  // The top row is the wanted row less half a page, but not below 0. With a page of 21, row 150
  // gives 150 - 10 = 140 and row 1 gives 0. Row 199 gives 189, further down than End scrolls, so
  // blank space follows the last row. The cases run in sequence: the two rows outside the list
  // must leave selection and view as the last-row case set them.
  const Case cases[] = {
      {"a row far down", 150, 150, 150 - page / 2, true},
      {"a row near the top", 1, 1, 0, true},
      {"the last row", kRows - 1, kRows - 1, kRows - 1 - page / 2, true},
      {"-1", -1, kRows - 1, kRows - 1 - page / 2, false},
      {"the row count", kRows, kRows - 1, kRows - 1 - page / 2, false},
  };
  // Starts at column 6 so that the first jump has to bring the view back to column 0.
  list->Scroller->ScrollTo(6, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProcessPendingEvents();
    TextOutLog log;
    list->GotoEntry(c.row);
    EXPECT_EQ(list->Selection, c.wantSelection);
    EXPECT_EQ(list->Scroller->YPos, c.wantTop);
    EXPECT_EQ(list->Scroller->XPos, 0);
    EXPECT_EQ(!log.Of(list).empty(), c.repaints);
    if (c.repaints) {
      EXPECT_EQ(HighlightedRows(list, log.Of(list)), std::vector<std::int32_t>{c.wantSelection});
    }
  }
}

TEST_F(EntryListWindowTest, ResizingKeepsTheSelectionInViewAsTheLastFullyVisibleRow) {
  // With top 0 and a page of at least 20, row 20 is in view now and falls out of it once the
  // window is halved; the two assertions on the page make sure of both.
  list->Selection = 20;
  ASSERT_GE(list->Scroller->YPage, 20);
  Resize(list, ViewerSession::kListWidth, ViewerSession::kListHeight / 2);
  const std::int32_t page = list->Scroller->YPage;
  ASSERT_LT(page, 20);
  // If the smaller page is 10, the top becomes 20 - 10 = 10, the least scrolling that shows row 20
  // whole.
  EXPECT_EQ(list->Scroller->YPos, 20 - page);
  TextOutLog log;
  Repaint(list);
  for (const TextOutRecord& record : log.Of(list)) {
    if (IsHighlighted(record)) {
      EXPECT_LE(record.y + list->LineHeight, ClientHeight(list));
    }
  }
  // Also covers the loop above, which would check nothing if no highlighted row had been drawn.
  EXPECT_EQ(HighlightedRows(list, log.Of(list)), std::vector<std::int32_t>{20});

  // A resize that leaves the selection in view moves nothing.
  list->Selection = 20 - page + 1;
  Resize(list, ViewerSession::kListWidth, ViewerSession::kListHeight);
  EXPECT_EQ(list->Scroller->YPos, 20 - page);
}

TEST(EntryListWindowEmptyTest, ABlankListingWithoutEntriesShowsNothingAndOpensNothing) {
  ViewerSession session;
  EntryListWindow* list = session.OpenListing("\r\n   \r\n\t\f\r\n\x1A\x1A");
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->Scroller->YRange, 0);
  const std::size_t children = session.ChildCount();
  TextOutLog log;
  Repaint(list);
  // With no rows the last row number would be 0 - 1 = -1, so End and the Down keys must not store
  // it. The selection stays 0 although no row 0 exists, and Enter must not look up an entry for
  // it.
  for (const WPARAM key : {VK_DOWN, VK_NEXT, VK_END, VK_UP, VK_PRIOR, VK_HOME, VK_RETURN}) {
    SendKey(list, key);
    EXPECT_EQ(list->Selection, 0) << "key " << key;
  }
  DoubleClick(list, 5, 0);
  // The menu command is a third way to ask for a detail window, next to Enter and the
  // double-click, and needs the same check for an empty list.
  session.Command(CM_DETAIL);
  EXPECT_EQ(list->Selection, 0);
  EXPECT_TRUE(log.Of(list).empty());
  EXPECT_EQ(session.ChildCount(), children);
}

TEST_F(EntryListWindowTest, EnterTwiceMakesOneDetailWindowAndBringsItForward) {
  SendKey(list, VK_DOWN, 4);
  SendKey(list, VK_RETURN);
  const std::string title = "File Detail - F0000004.TXT";
  ASSERT_EQ(session.ChildrenTitled(title).size(), 1u);
  TWindow* detail = session.ChildrenTitled(title)[0];
  EXPECT_EQ(session.ActiveChild(), detail);

  // The list is brought forward and checked, so that the detail window being active at the end is
  // due to the second Enter and not left over from the first.
  session.Activate(list);
  ASSERT_EQ(session.ActiveChild(), list);
  const std::size_t children = session.ChildCount();
  SendKey(list, VK_RETURN);
  EXPECT_EQ(session.ChildCount(), children);
  // Compares the pointers, not just the number of windows, so closing the old window and opening a
  // new one of the same title would not pass.
  EXPECT_EQ(session.ChildrenTitled(title), std::vector<TWindow*>{detail});
  EXPECT_EQ(session.ActiveChild(), detail);
}

// Regression: the second of two entries of one name brought forward the first one's window.
TEST(EntryListWindowDetailTest, EntriesWithTheSameFileNameOpenADetailWindowEach) {
  ViewerSession session;
  EntryListWindow* list =
      session.OpenListing(Entry("SAME.ZIP  the first one", {"  first text"}) +
                          Entry("SAME.ZIP  the second one", {"  second text"}));
  ASSERT_NE(list, nullptr);
  SendKey(list, VK_RETURN);
  session.Activate(list);
  SendKey(list, VK_DOWN);
  SendKey(list, VK_RETURN);
  const std::vector<TWindow*> detail = session.ChildrenTitled("File Detail - SAME.ZIP");
  ASSERT_EQ(detail.size(), 2u);
  // The second Enter must have opened and activated a window of its own, although the title is
  // already in use. The title alone cannot identify an entry's window.
  EXPECT_EQ(session.ActiveChild(), detail[1]);
  const std::string firstLines[] = {"SAME.ZIP  the first one", "SAME.ZIP  the second one"};
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(firstLines[i]);
    // A detail window paints only the lines its update area meets, so each is brought forward first.
    session.Activate(detail[i]);
    TextOutLog log;
    Repaint(detail[i]);
    ASSERT_FALSE(log.Of(detail[i]).empty());
    EXPECT_EQ(log.Of(detail[i])[0].bytes.substr(0, firstLines[i].size()), firstLines[i]);
  }
  // Each entry asked for again brings its own window forward.
  for (const WPARAM key : {VK_UP, VK_DOWN}) {
    session.Activate(list);
    SendKey(list, key);
    SendKey(list, VK_RETURN);
    EXPECT_EQ(session.ChildCount(), 3u);
    EXPECT_EQ(session.ActiveChild(), detail[key == VK_UP ? 0 : 1]);
  }
}

TEST(EntryListWindowDetailTest, TheDetailTitleTakesUpToTwelveCharactersBeforeABlankOrALineEnd) {
  struct Case {
    const char* name;
    std::string listing;
    std::string title;
  };
  // The limit counts shown characters. LONGNAME.ZIP is 8 + 1 + 3 = 12, so PED is cut; the four
  // umlauts take eight bytes but count as four, leaving room for .ZIPPEDU. Colour codes take up
  // none of the twelve, and leading blanks are skipped instead of ending the name. The UTF-8
  // literal for the umlaut is split because B and E are hexadecimal digits and would be read as
  // part of the escape.
  const std::vector<Case> cases = {
      {"an 8.3 name", Entry("README.TXT  Read me"), "File Detail - README.TXT"},
      {"a name of more than 12 characters", Entry("LONGNAME.ZIPPED  x"), "File Detail - LONGNAME.ZIP"},
      {"a CR LF line end stops the name", Entry("A.B") + Entry("continued-text"), "File Detail - A.B"},
      {"a line feed stops the name", "FOO.ZIP\nDescription of it\n", "File Detail - FOO.ZIP"},
      {"a carriage return alone stops the name", "BAR.ZIP\rx\n", "File Detail - BAR.ZIP"},
      {"the end of the file stops it", "Z.Z", "File Detail - Z.Z"},
      {"a name in code page 437", Entry("CAF\x90.TXT  x"), "File Detail - CAFÉ.TXT"},
      // A listing of valid UTF-8 is read in it; twelve characters, however many bytes.
      {"a name in UTF-8", Entry("\xC3\x9C" "BER.ZIP  x"), "File Detail - ÜBER.ZIP"},
      {"twelve characters of UTF-8", Entry("ÄÄÄÄ.ZIPPEDUP  x"), "File Detail - ÄÄÄÄ.ZIPPEDU"},
      {"blanks before an indented name are passed over", Entry("   ABC.ZIP  x"),
       "File Detail - ABC.ZIP"},
      {"colour codes before and in the name are passed over", Entry("\x1b[1;33mABC\x1b[0m.ZIP@X07  x"),
       "File Detail - ABC.ZIP"},
      {"an @X code before the name", Entry("@X0E@X1FREADME.TXT  x"), "File Detail - README.TXT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ViewerSession session;
    EntryListWindow* list = session.OpenListing(c.listing);
    ASSERT_NE(list, nullptr);
    SendKey(list, VK_RETURN);
    EXPECT_EQ(session.ChildrenTitled(c.title).size(), 1u);
    // The list and one detail window, so a second window under some other title would be caught
    // too.
    EXPECT_EQ(session.ChildCount(), 2u);
  }
}

TEST(EntryListWindowDetailTest, IndentedNamesGiveEachEntryItsOwnDetailWindow) {
  // Regression: entries whose lines start with a blank all had the title "File Detail - " and
  // shared one window, which showed whichever entry was opened first.
  ViewerSession session;
  EntryListWindow* list = session.OpenListing(Entry(" ONE.ZIP  first") + Entry(" TWO.ZIP  second"));
  ASSERT_NE(list, nullptr);
  SendKey(list, VK_RETURN);
  SendKey(list, VK_DOWN);
  SendKey(list, VK_RETURN);
  EXPECT_EQ(session.ChildrenTitled("File Detail - ONE.ZIP").size(), 1u);
  EXPECT_EQ(session.ChildrenTitled("File Detail - TWO.ZIP").size(), 1u);
  EXPECT_EQ(session.ChildCount(), 3u);
}

TEST(EntryListWindowDetailTest, TheDetailWindowShowsTheSelectedEntryUpToTheNextOne) {
  ViewerSession session;
  // The entry in the middle has a neighbour on either side, so text of the one before or after it
  // would show. The last entry has no next one to end it and runs to the end of the file.
  const std::string listing = Entry("ONE.ZIP  first", {"  one more line"}) +
                              Entry("TWO.ZIP  second", {"  two: a", "  two: b"}) +
                              Entry("THREE.ZIP  third", {"  the last entry"});
  EntryListWindow* list = session.OpenListing(listing);
  ASSERT_NE(list, nullptr);
  struct Case {
    std::int32_t row;
    std::string title;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {1, "File Detail - TWO.ZIP", {"TWO.ZIP  second", "  two: a", "  two: b"}},
      {2, "File Detail - THREE.ZIP", {"THREE.ZIP  third", "  the last entry"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    session.Activate(list);
    list->GotoEntry(c.row);
    SendKey(list, VK_RETURN);
    const std::vector<TWindow*> detail = session.ChildrenTitled(c.title);
    ASSERT_EQ(detail.size(), 1u);
    TextOutLog log;
    Repaint(detail[0]);
    std::vector<std::string> shown;
    for (const TextOutRecord& record : log.Of(detail[0])) {
      // Highlight colours in a detail window mark a search match, and a window opened from the
      // list has none.
      EXPECT_FALSE(IsHighlighted(record));
      shown.push_back(record.text);
    }
    // Whole lines, without their line ends.
    EXPECT_EQ(shown, c.lines);
  }
}

TEST_F(EntryListWindowTest, CloseFromItsSystemMenuClosesTheListingAndEveryWindow) {
  SendKey(list, VK_RETURN);
  ASSERT_NE(session.OpenResults("entry 1"), nullptr);
  // The list, the detail window and the results window are all open, so that closing has something
  // of each kind to take down.
  ASSERT_EQ(session.ChildCount(), 3u);
  // Sent to the list window alone, yet it must end the whole listing: the children, the frame's
  // pointer to the list, the stream and the index. From here on list is not used.
  SendMessage(list->HWindow, WM_SYSCOMMAND, SC_CLOSE, 0);
  ProcessPendingEvents();
  EXPECT_EQ(session.ChildCount(), 0u);
  EXPECT_EQ(session.Frame().EntryList, nullptr);
  EXPECT_FALSE(session.Frame().Listing.is_open());
  EXPECT_EQ(session.Frame().Index.GetCount(), 0);
}

TEST_F(EntryListWindowTest, OtherSystemCommandsGetTheDefaultProcessing) {
  // The list handles SC_CLOSE in its own way, and this shows that other WM_SYSCOMMAND values still
  // reach the default handling: the window really is maximized and the listing stays open.
  SendMessage(list->HWindow, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  ProcessPendingEvents();
  EXPECT_TRUE(IsZoomed(list->HWindow));
  EXPECT_EQ(session.ChildCount(), 1u);
  EXPECT_TRUE(session.Frame().Listing.is_open());
}

// A list window's double-click opens a detail window; a detail window's selects a word.
TEST_F(EntryListWindowTest, ListAndDetailWindowsAskForDoubleClicks) {
  WindowClassInfo listClass;
  list->GetWindowClass(listClass);
  EXPECT_STREQ(list->GetClassName(), "FylexViewer");
  // Windows sends double-click messages only to windows whose class has CS_DBLCLKS. Without the
  // style the second press arrives as another plain click, and nothing would open.
  EXPECT_NE(listClass.Style & CS_DBLCLKS, 0u);
  SendKey(list, VK_RETURN);
  TWindow* detail = session.ActiveChild();
  // If Enter had opened nothing, the active child would still be the list and the checks below
  // would look at the same class twice.
  ASSERT_NE(detail, list);
  WindowClassInfo detailClass;
  detail->GetWindowClass(detailClass);
  EXPECT_STREQ(detail->GetClassName(), "FylexDetail");
  EXPECT_NE(detailClass.Style & CS_DBLCLKS, 0u);
}

}  // namespace
}  // namespace fylex_windows_test
