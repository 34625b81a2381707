// The mouse wheel in the list, results and detail windows, the detail window's reading keys, and the
// MDI workspace that neither keys nor the wheel move, all through Qt's own input events.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "resources/viewer_ids.h"
#include "toolkit/common_dialogs.h"
#include "toolkit/messages.h"
#include "toolkit/scroller.h"
#include "toolkit/system.h"
#include "toolkit/testing.h"
#include "tests/ui/windows_test_support.h"

namespace fylex_windows_test {
namespace {

// Turns the wheel and presses keys in the windows of one listing, then compares the scrollers, the
// scroll bars and the drawn text with fixed positions. Each test makes its own Windows over
// TallListing, activates a window and sends it input; positions are read only after
// ProcessPendingEvents. The expected numbers hang on the fixture: entries numbered from 0, and one
// entry whose first line and 59 description lines give the detail window 60 display lines. The
// last test turns the question round and checks that the workspace behind the windows stays at 0.
constexpr std::int32_t kDescriptionLines = 59;

// A listing of 200 numbered entries, then one whose description runs to 60 display lines.
std::string TallListing() {
  std::vector<std::string> more;
  for (int i = 0; i < kDescriptionLines; ++i) {
    more.push_back("  line " + std::to_string(i + 1) + " of the description");
  }
  // NEXT.TXT has to follow MANY.TXT directly, since its offset serves as the end of the MANY.TXT
  // entry in the detail window.
  return NumberedEntries(200) + Entry("MANY.TXT  sixty lines", more) + Entry("NEXT.TXT  x");
}

// The three kinds of window a listing shows, made in one session.
struct Windows : ListingWindows {
  Windows() : ListingWindows(TallListing(), "MANY.TXT", "NEXT.TXT") {}
};

// Angles are in Qt's units, 120 to a notch, and a negative angleY turns the wheel down. Pending
// events are worked off here, so a caller may read the position at once.
void Wheel(TWindow* window, int angleX, int angleY, UINT flags = 0) {
  SendWheelForTesting(window->HWindow, 40, 40, angleX, angleY, flags);
  ProcessPendingEvents();
}

TEST(WheelInWindowsTest, ANotchScrollsThreeRowsAndShiftOrAHorizontalWheelScrollsAcross) {
  Windows windows;
  windows.session.UseEightyColumns();
  ASSERT_NE(windows.list, nullptr);
  ASSERT_NE(windows.results, nullptr);
  ASSERT_NE(windows.detail, nullptr);
  // A notch is three rows or columns, so from 10 one notch down gives 13, two give 16 and one up
  // gives 7. Two halves of 60 must add up to a single notch. The turns in each case sum to whole
  // notches, so no fraction is left over for the next case.
  const struct Case {
    const char* name;
    int angleX, angleY;
    UINT flags;
    int times;
    std::int32_t x, y;  // the position after them, from (10, 10)
  } cases[] = {
      {"a notch down", 0, -120, 0, 1, 10, 13},
      {"two notches down", 0, -120, 0, 2, 10, 16},
      {"a notch up", 0, 120, 0, 1, 10, 7},
      {"Shift and a notch down scroll right", 0, -120, FSHIFT, 1, 13, 10},
      {"Shift and a notch up scroll left", 0, 120, FSHIFT, 1, 7, 10},
      {"a horizontal wheel to the right", -120, 0, 0, 1, 13, 10},
      {"a horizontal wheel to the left", 120, 0, 0, 1, 7, 10},
      {"half a notch twice is one notch", 0, -60, 0, 2, 10, 13},
      {"half a notch up twice", 0, 60, 0, 2, 10, 7},
  };
  for (ViewWindow* window : windows.All()) {
    SCOPED_TRACE(window->Title);
    Resize(window, 300, 200);
    windows.session.Activate(window);
    TScroller& scroller = *window->Scroller;
    // The largest expected positions are 16 down and 13 across. With less room than this the view
    // could stop at its edge and the cases would measure that instead of the step.
    ASSERT_GT(scroller.LastPageY(), 20);
    ASSERT_GT(scroller.LastPageX(), 20);
    auto* listWindow = dynamic_cast<ListWindow*>(window);
    // A window that is not a ListWindow gives null here and has no Selection to compare.
    if (listWindow != nullptr) listWindow->Selection = 12;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      // Starting again from (10, 10) keeps a failed case from shifting the positions the next one
      // expects.
      scroller.ScrollTo(10, 10);
      for (int i = 0; i < c.times; ++i) Wheel(window, c.angleX, c.angleY, c.flags);
      EXPECT_EQ(scroller.XPos, c.x);
      EXPECT_EQ(scroller.YPos, c.y);
      EXPECT_EQ(GetScrollPos(window->HWindow, SB_VERT), c.y);
      EXPECT_EQ(GetScrollPos(window->HWindow, SB_HORZ), c.x);
      if (listWindow != nullptr) {
        EXPECT_EQ(listWindow->Selection, 12) << "the wheel moves the view only";
      }
    }
  }
}

TEST(WheelInWindowsTest, TheListShowsTheRowsTheWheelScrolledTo) {
  Windows windows;
  ASSERT_NE(windows.list, nullptr);
  windows.session.Activate(windows.list);
  TextOutLog log;
  Wheel(windows.list, 0, -120);
  Wheel(windows.list, 0, -120);
  ASSERT_EQ(windows.list->Scroller->YPos, 6);
  // Drops what was drawn while scrolling, so that drawn[0] below is the top row of one full
  // repaint.
  log.Clear();
  Repaint(windows.list);
  const std::vector<TextOutRecord> drawn = log.Of(windows.list);
  ASSERT_FALSE(drawn.empty());
  EXPECT_EQ(drawn[0].y, 0);
  // Two notches of three rows put row 6 on top, which is entry 6 as numbering starts at 0. Twelve
  // characters cover the whole file name, "F0000006.TXT".
  EXPECT_EQ(Shown(drawn[0].bytes).substr(0, 12), NumberedFirstLine(6).substr(0, 12));
}

TEST(DetailKeysTest, ArrowsPageKeysHomeAndEndScrollTheTextAsATextViewerDoes) {
  Windows windows;
  // Columns to scroll across: the 80-column screen's range.
  windows.session.UseEightyColumns();
  Repaint(windows.detail);
  EntryDetailWindow* detail = windows.detail;
  ASSERT_NE(detail, nullptr);
  Resize(detail, 300, 200);
  windows.session.Activate(detail);
  TScroller& scroller = *detail->Scroller;
  // The range equals the entry's line count only while no line wraps; the check of the drawn text
  // below needs that one-to-one match.
  ASSERT_EQ(scroller.YRange, kDescriptionLines + 1);
  const std::int32_t page = scroller.YPage;
  const std::int32_t lastPage = scroller.YRange - 1 - page;
  const std::int32_t lastColumn = scroller.XRange - 1 - scroller.XPage;
  // The Page Up case starts at page + 2 and the Left case at column 3. Both need room beyond their
  // start, or they would begin from a position other than the one written in the table.
  ASSERT_GT(lastPage, page + 3);
  ASSERT_GT(lastColumn, 3);
  // Keys stop at lastPage, yet a view can start below it: End from lastPage + 4 comes back four
  // lines, and Page Down from lastPage - 2 moves only two. The vertical keys leave the column
  // alone, as Home does from column 5.
  const struct Case {
    const char* name;
    std::int32_t fromX, fromY;
    WPARAM key;
    std::int32_t x, y;
  } cases[] = {
      {"Down scrolls one line", 0, 10, VK_DOWN, 0, 11},
      {"Up scrolls one line back", 0, 10, VK_UP, 0, 9},
      {"Up at the top stays", 0, 0, VK_UP, 0, 0},
      {"Page Down scrolls a page", 0, 0, VK_NEXT, 0, page},
      {"Page Up scrolls a page back", 2, page + 2, VK_PRIOR, 2, 2},
      {"Page Up near the top stops there", 0, 2, VK_PRIOR, 0, 0},
      {"Home goes to the top", 5, 30, VK_HOME, 5, 0},
      {"End shows the last line at the bottom", 0, 0, VK_END, 0, lastPage},
      {"End pulls back a view the thumb took past the last line", 0, lastPage + 4, VK_END, 0, lastPage},
      {"Page Down near the end stops at the last page", 0, lastPage - 2, VK_NEXT, 0, lastPage},
      {"Down on the last page stays", 0, lastPage, VK_DOWN, 0, lastPage},
      {"Right scrolls a column across", 0, 4, VK_RIGHT, 1, 4},
      {"Left scrolls a column back", 3, 4, VK_LEFT, 2, 4},
      {"Left at the first column stays", 0, 4, VK_LEFT, 0, 4},
      {"Right at the last columns stays", lastColumn, 4, VK_RIGHT, lastColumn, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scroller.ScrollTo(c.fromX, c.fromY);
    SendKeyForTesting(detail->HWindow, c.key, 0);
    ProcessPendingEvents();
    EXPECT_EQ(scroller.XPos, c.x);
    EXPECT_EQ(scroller.YPos, c.y);
    EXPECT_EQ(GetScrollPos(detail->HWindow, SB_VERT), c.y) << "the bar follows";
    EXPECT_EQ(GetScrollPos(detail->HWindow, SB_HORZ), c.x) << "the bar follows";
    // The text drawn is the one the position names: display line y at the top.
    TextOutLog log;
    Repaint(detail);
    const std::vector<TextOutRecord> drawn = log.Of(detail);
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(drawn[0].y, 0);
    const std::string top = c.y == 0 ? "MANY.TXT  sixty lines" : "  line " + std::to_string(c.y) + " of";
    EXPECT_EQ(Shown(drawn[0].bytes).substr(0, top.size()), top);
  }
}

TEST(DetailKeysTest, TheWheelAndTheKeysAgreeInTheDetailWindow) {
  Windows windows;
  EntryDetailWindow* detail = windows.detail;
  ASSERT_NE(detail, nullptr);
  Resize(detail, 300, 200);
  windows.session.Activate(detail);
  for (int i = 0; i < 3; ++i) SendKeyForTesting(detail->HWindow, VK_DOWN, 0);
  ProcessPendingEvents();
  EXPECT_EQ(detail->Scroller->YPos, 3);
  Wheel(detail, 0, 120);
  EXPECT_EQ(detail->Scroller->YPos, 0) << "a notch up takes back three Down keys";
}

// Keys the windows do not take (the detail window's Insert, F-keys; every list key at its end) and
// the wheel anywhere: the MDI workspace stays where it is, however far its children reach.
TEST(WorkspaceStaysTest, NoKeyAndNoWheelMovesTheWorkspaceWhenChildrenReachBelowTheFrame) {
  Windows windows;
  ASSERT_NE(windows.detail, nullptr);
  std::vector<ViewWindow*> children = windows.All();
  for (int i = 0; i < 2; ++i) {
    // An entry ends where the next one starts, so the first line of entry i + 1 marks the end of
    // entry i.
    children.push_back(windows.session.OpenDetail("File Detail - F" + std::to_string(i),
                                                  OffsetOf(windows.listing, NumberedFirstLine(i)),
                                                  OffsetOf(windows.listing, NumberedFirstLine(i + 1)), 0, 0));
    ASSERT_NE(children.back(), nullptr);
  }
  for (std::size_t i = 0; i < children.size(); ++i) {
    const int step = static_cast<int>(i);
    // The session's frame is 1000 by 700. Child 3 starts at (750, 540) and reaches (1170, 860),
    // past both edges, while the corner left of 150 and above 120 stays empty.
    MoveWindow(children[i]->HWindow, 150 + 200 * step, 120 + 140 * step, 420, 320, TRUE);
  }
  ProcessPendingEvents();
  HWND workspace = windows.session.Frame().ClientWnd->HWindow;
  int verticalMax = 0;
  int horizontalMax = 0;
  ASSERT_TRUE(GetScrollRange(workspace, SB_VERT, nullptr, &verticalMax));
  ASSERT_TRUE(GetScrollRange(workspace, SB_HORZ, nullptr, &horizontalMax));
  // Without a range the workspace would stay at 0 whatever reached it, and the checks below would
  // prove nothing.
  ASSERT_GT(verticalMax, 0) << "the children reach below the frame";
  ASSERT_GT(horizontalMax, 0) << "the children reach beyond the frame's right edge";
  const auto expectStill = [&](const std::string& what) {
    EXPECT_EQ(GetScrollPos(workspace, SB_VERT), 0) << what;
    EXPECT_EQ(GetScrollPos(workspace, SB_HORZ), 0) << what;
  };
  for (ViewWindow* child : children) {
    SCOPED_TRACE(child->Title);
    windows.session.Activate(child);
    // The order brings a window to its ends and keeps pressing: after VK_HOME the further VK_UP,
    // VK_PRIOR and VK_LEFT find nothing left to scroll, which is when a key might be passed on to
    // the workspace.
    for (WPARAM key : {VK_NEXT, VK_NEXT, VK_NEXT, VK_NEXT, VK_NEXT, VK_DOWN, VK_RIGHT, VK_END, VK_PRIOR,
                       VK_UP, VK_LEFT, VK_HOME, VK_UP, VK_PRIOR, VK_LEFT, VK_INSERT, VK_F1 + 1}) {
      SendKeyForTesting(child->HWindow, key, 0);
      ProcessPendingEvents();
      expectStill("key " + std::to_string(key));
    }
    for (int turn = 0; turn < 4; ++turn) {
      // All three turns point down or right, the directions in which a workspace standing at 0 has
      // room to move.
      Wheel(child, 0, -120);
      Wheel(child, 0, -120, FSHIFT);
      Wheel(child, -120, 0);
      expectStill("the wheel over the window");
    }
  }
  // The Read me window's text takes its own keys and wheel; what it leaves at its ends stops there.
  windows.session.Command(CM_README);
  TFileWindow* readme = windows.session.Frame().ReadmeWindow;
  ASSERT_NE(readme, nullptr);
  // Placed at x = 120, the window stays clear of the point (20, 20) used below.
  MoveWindow(readme->HWindow, 120, 300, 420, 320, TRUE);
  windows.session.Activate(readme);
  // One check after the loop is enough: nothing sent here points up or left, so a workspace that
  // had moved would still be away from 0.
  for (int turn = 0; turn < 30; ++turn) {
    SendKeyForTesting(readme->HWindow, VK_NEXT, 0);
    SendKeyForTesting(readme->HWindow, VK_DOWN, 0);
    SendWheelForTesting(readme->HWindow, 40, 40, 0, -120, 0);
    SendWheelForTesting(readme->HWindow, 40, 40, -120, 0, 0);
  }
  ProcessPendingEvents();
  expectStill("keys and the wheel at the end of the Read me text");
  // Over the workspace's empty top left, left of every child.
  for (int turn = 0; turn < 4; ++turn) {
    SendWheelForTesting(workspace, 20, 20, 0, -120, 0);
    SendWheelForTesting(workspace, 20, 20, -120, 0, 0);
    ProcessPendingEvents();
    expectStill("the wheel over the empty workspace");
  }
}

}  // namespace
}  // namespace fylex_windows_test
