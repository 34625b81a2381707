// Selecting text in a detail window with real mouse and key events: a drag selects from one place
// between two characters to another (across lines, either way, past a line's end), a double-click
// selects a word, Shift and the arrows move the selection's end; Ctrl+C copies the selection,
// decoded as the entry's copy is, tabs kept and colour codes left out, and the whole entry when
// nothing is selected. The selection outlasts a new wrap and the 80-column view, and shows over a
// match in a shade of its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "resources/viewer_ids.h"
#include "tests/ui/windows_test_support.h"
#include "toolkit/clipboard.h"
#include "toolkit/messages.h"
#include "toolkit/scroller.h"
#include "toolkit/system.h"
#include "toolkit/testing.h"

namespace fylex_windows_test {
namespace {

using namespace std::string_literals;

// Display line 0 holds a code page 437 letter and a tab (to column 24), line 1 a plain line and
// line 2 a colour code before and within its words.
const std::string kEntry = Entry("CAFE.ZIP  caf\x82 noir\tand tea", {"  second line here", "  \x1B[31mred\x1B[0m text"});
const std::string kListing = Entry("FIRST.TXT  x") + kEntry + Entry("LAST.TXT  y");
const std::string kEntryText = "CAFE.ZIP  caf\xC3\xA9 noir\tand tea\n  second line here\n  red text\n";

constexpr const char* kUntouched = "(the clipboard before the key)";

// A detail window of the second entry, opened as from the list, painted.
class TextSelectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(session.OpenListing(kListing), nullptr);
    const ListingIndex& index = session.Frame().Index;
    detail = session.OpenDetail("File Detail - CAFE.ZIP", index[1], index[2], 0, 0);
    ASSERT_NE(detail, nullptr);
    Resize(detail, 600, 300);
    Repaint(detail);
    ASSERT_GT(detail->Scroller->XUnit, 0);
    ASSERT_EQ(detail->DisplayLineCount(), 3);
  }

  // The client point at the left edge of `column` on display line `line`, halfway down the line.
  int X(int column) const { return column * detail->Scroller->XUnit; }
  int Y(int line) const { return line * detail->Scroller->YUnit + detail->Scroller->YUnit / 2; }

  void Drag(int fromX, int fromY, int toX, int toY) { fylex_windows_test::Drag(detail, fromX, fromY, toX, toY); }
  void Key(WPARAM key, UINT flags) {
    SendKeyForTesting(detail->HWindow, key, flags);
    ProcessPendingEvents();
  }
  std::string Copied() {
    SetClipboardText(kUntouched);
    Key('C', FCONTROL);
    return GetClipboardText();
  }
  // What the cells drawn in the highlight colours show, line after line.
  std::string Highlighted() {
    TextOutLog log;
    Repaint(detail);
    std::string text;
    for (const TextOutRecord& record : log.Of(detail)) {
      if (IsHighlighted(record)) text += record.text;
    }
    return text;
  }

  ViewerSession session;
  EntryDetailWindow* detail = nullptr;
};

TEST_F(TextSelectionTest, ADragSelectsAndCtrlCCopiesTheSelection) {
  struct Case {
    const char* name;
    int fromLine, fromColumn, toLine, toColumn;
    std::string copied;
    std::string shown;  // the highlighted cells
  };
  const std::vector<Case> cases = {
      {"within a line, a letter of the listing's set", 0, 10, 0, 14, "caf\xC3\xA9", "caf\xC3\xA9"},
      {"across lines, the tab kept", 0, 15, 1, 8, "noir\tand tea\n  second", "noir     and tea  second"},
      {"backward", 1, 8, 0, 15, "noir\tand tea\n  second", "noir     and tea  second"},
      {"past the line's end", 0, 24, 0, 70, "and tea", "and tea"},
      {"below the last line", 2, 2, 12, 3, "red text", "red text"},
      {"over colour codes", 2, 0, 2, 6, "  red ", "  red "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Drag(X(c.fromColumn), Y(c.fromLine), X(c.toColumn), Y(c.toLine));
    EXPECT_TRUE(detail->HasSelection());
    EXPECT_EQ(Copied(), c.copied);
    EXPECT_EQ(Highlighted(), c.shown);
  }
  // A click without a drag leaves nothing selected: the whole entry is copied.
  Drag(X(3), Y(1), X(3), Y(1));
  EXPECT_FALSE(detail->HasSelection());
  EXPECT_EQ(Highlighted(), "");
  EXPECT_EQ(Copied(), kEntryText);
}

TEST_F(TextSelectionTest, ADoubleClickSelectsAWord) {
  struct Case {
    int line, column;
    const char* word;
  };
  for (const Case& c : {Case{0, 2, "CAFE.ZIP"}, Case{0, 13, "caf\xC3\xA9"}, Case{0, 16, "noir"}, Case{0, 8, " "},
                        Case{0, 21, "\t"}, Case{1, 9, "line"}, Case{2, 3, "red"}}) {
    SCOPED_TRACE(c.word);
    const int x = X(c.column) + detail->Scroller->XUnit / 4;
    SendMouseForTesting(detail->HWindow, WM_LBUTTONDOWN, x, Y(c.line), 0);
    SendMouseForTesting(detail->HWindow, WM_LBUTTONUP, x, Y(c.line), 0);
    SendMouseForTesting(detail->HWindow, WM_LBUTTONDBLCLK, x, Y(c.line), 0);
    SendMouseForTesting(detail->HWindow, WM_LBUTTONUP, x, Y(c.line), 0);
    ProcessPendingEvents();
    EXPECT_EQ(Copied(), c.word);
  }
}

TEST_F(TextSelectionTest, ShiftAndTheArrowsMoveTheSelectionsEnd) {
  // From the keyboard alone: the end starts at the first character in view.
  Key(VK_RIGHT, FSHIFT);
  EXPECT_EQ(Copied(), "C");

  Drag(X(2), Y(1), X(2), Y(1));
  struct Step {
    WPARAM key;
    int times;
    const char* copied;
  };
  const std::vector<Step> steps = {
      {VK_RIGHT, 6, "second"},
      {VK_DOWN, 1, "second line here\n  red te"},
      {VK_UP, 1, "second"},
      {VK_LEFT, 7, " "},
      {VK_UP, 1, "AFE.ZIP  caf\xC3\xA9 noir\tand tea\n  "},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.copied);
    for (int i = 0; i < step.times; ++i) Key(step.key, FSHIFT);
    EXPECT_EQ(Copied(), step.copied);
  }

  // Left at a line's start takes in the line end before it.
  Drag(X(0), Y(1), X(0), Y(1));
  Key(VK_LEFT, FSHIFT);
  EXPECT_EQ(Copied(), "\n");
  // Plain arrows leave the selection as it is.
  Key(VK_DOWN, 0);
  Key(VK_RIGHT, 0);
  EXPECT_EQ(Copied(), "\n");
}

TEST_F(TextSelectionTest, TheSelectionOutlastsANewWrapAndThe80ColumnView) {
  Drag(X(2), Y(1), X(13), Y(1));
  ASSERT_EQ(Copied(), "second line");
  // Narrow enough that "second line here" wraps after "second ".
  Resize(detail, detail->Scroller->XUnit * 12 + 40, 300);
  Repaint(detail);
  ASSERT_GT(detail->DisplayLineCount(), 3);
  EXPECT_EQ(Highlighted(), "second line");
  EXPECT_EQ(Copied(), "second line");
  session.Command(CM_EIGHTYCOLUMNS);
  ProcessPendingEvents();
  EXPECT_EQ(Highlighted(), "second line");
  EXPECT_EQ(Copied(), "second line");
}

TEST(TextSelectionOverAMatchTest, ASelectedPlaceOfTheTextShowsInAShadeOfItsOwn) {
  ViewerSession session;
  ASSERT_NE(session.OpenListing(kListing), nullptr);
  EntryDetailWindow* detail = session.DetailOfFirstHit("noir");
  ASSERT_NE(detail, nullptr);
  Repaint(detail);
  // The entry's colour code puts the listing on the PC's black screen.
  ASSERT_TRUE(detail->DrawsOnPcScreen());
  const COLORREF screen = GetPcPaletteColor(0);
  const int w = detail->Scroller->XUnit;
  const int y = detail->Scroller->YUnit / 2;
  Drag(detail, 10 * w, y, 17 * w, y);

  TextOutLog log;
  Repaint(detail);
  std::string selected;
  std::string selectedMatch;
  COLORREF shade = 0;
  for (const TextOutRecord& record : log.Of(detail)) {
    if (IsHighlighted(record)) {
      selected += record.text;
    } else if (record.bkColor != screen) {
      selectedMatch += record.text;
      shade = record.bkColor;
    }
  }
  // The match first, then the selection over it, then the part of the match it covers.
  EXPECT_EQ(selected, "noircaf\xC3\xA9 no");
  EXPECT_EQ(selectedMatch, "no");
  EXPECT_NE(shade, GetSysColor(COLOR_HIGHLIGHT));
}

TEST(TextSelectionOverAMatchTest, TheMatchAndTheOtherPlacesUnderTheSelectionShowApart) {
  ViewerSession session;
  ASSERT_NE(session.OpenListing(kListing), nullptr);
  EntryDetailWindow* detail = session.DetailOfFirstHit("caf");
  ASSERT_NE(detail, nullptr);
  Repaint(detail);
  ASSERT_EQ(detail->MatchOffsets().size(), 2u) << "CAFE.ZIP and caf\x82";
  ASSERT_TRUE(detail->DrawsOnPcScreen());
  const COLORREF screen = GetPcPaletteColor(0);
  // From the line's start to the middle of the other place.
  const int w = detail->Scroller->XUnit;
  const int y = detail->Scroller->YUnit / 2;
  Drag(detail, 0, y, 12 * w, y);

  TextOutLog log;
  Repaint(detail);
  std::vector<std::pair<std::string, COLORREF>> shaded;
  for (const TextOutRecord& record : log.Of(detail)) {
    if (record.bkColor != screen && !IsHighlighted(record)) {
      shaded.emplace_back(record.text, record.bkColor);
    }
  }
  // The other place unselected, then the other place and the match under the selection.
  ASSERT_EQ(shaded.size(), 3u);
  EXPECT_EQ(shaded[0].first, "caf");
  EXPECT_EQ(shaded[1].first, "ca");
  EXPECT_EQ(shaded[2].first, "CAF");
  EXPECT_NE(shaded[1].second, shaded[2].second);
  EXPECT_NE(shaded[0].second, shaded[1].second);
  EXPECT_NE(shaded[1].second, GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_NE(shaded[2].second, GetSysColor(COLOR_HIGHLIGHT));
}

}  // namespace
}  // namespace fylex_windows_test
