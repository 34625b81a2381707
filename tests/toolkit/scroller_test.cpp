// The scroller: pages from the client size, clamping, and the scroll bars kept in step.
#include <memory>
#include <gtest/gtest.h>

#include "toolkit/qt/elements.h"
#include "toolkit/system.h"
#include "toolkit/testing.h"
#include "tests/toolkit/toolkit_test_support.h"

namespace {

// A client of 400 by 400 pixels with units of 8 by 16 gives pages of 401 / 8 - 1 = 49 columns and
// 401 / 16 - 1 = 24 rows. The scroller pointer is borrowed from the window, which owns it.
struct Fixture {
  TestApplication app;
  RecordingWindow* window;
  TScroller* scroller;
  Fixture() {
    window = new RecordingWindow(app.Frame(), "scrolled", true);
    app.MakeWindow(std::unique_ptr<TWindow>(window));
    window->HWindow->client->resize(400, 400);
    ProcessPendingEvents();
    scroller = window->Scroller.get();
  }
};

// Integer division decides the edges: height 47 gives 48 / 16 - 1 = 2, and 31 gives 32 / 16 - 1 =
// 1. Height 15 would give 0 and is raised to 1. A unit of 0 must not be divided by and also yields
// 1.
TEST(ScrollerTest, PageIsClientPlusOneOverTheUnitLessOneAndAtLeastOne) {
  Fixture fixture;
  const struct {
    int height;
    std::int32_t unit;
    std::int32_t page;
  } cases[] = {{400, 16, 24}, {399, 16, 24}, {15, 16, 1}, {31, 16, 1}, {47, 16, 2}, {400, 0, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.height) + " / " + std::to_string(c.unit));
    fixture.window->HWindow->client->resize(400, c.height);
    ProcessPendingEvents();
    fixture.scroller->SetUnits(8, c.unit);
    EXPECT_EQ(fixture.scroller->YPage, c.page);
  }
}

// Each axis is clamped by itself: (-5, 150) becomes (0, 100), and (90, 40) becomes (80, 40).
TEST(ScrollerTest, ScrollToClampsToTheRangeAndMovesTheBar) {
  Fixture fixture;
  fixture.scroller->SetRange(80, 100);
  fixture.scroller->ScrollTo(-5, 150);
  EXPECT_EQ(fixture.scroller->XPos, 0);
  EXPECT_EQ(fixture.scroller->YPos, 100);  // as far as the row count itself
  EXPECT_EQ(GetScrollPos(fixture.window->HWindow, SB_VERT), 100);
  fixture.scroller->ScrollTo(90, 40);
  EXPECT_EQ(fixture.scroller->XPos, 80);
  EXPECT_EQ(GetScrollPos(fixture.window->HWindow, SB_HORZ), 80);
  EXPECT_EQ(GetScrollPos(fixture.window->HWindow, SB_VERT), 40);
}

TEST(ScrollerTest, ShrinkingTheRangePullsThePositionIn) {
  Fixture fixture;
  // Row 90 is valid in the range of 100 that the window starts with, and falls outside only once
  // the range shrinks to 10.
  fixture.scroller->ScrollTo(0, 90);
  fixture.scroller->SetRange(80, 10);
  EXPECT_EQ(fixture.scroller->YPos, 10);
  EXPECT_EQ(GetScrollPos(fixture.window->HWindow, SB_VERT), 10);
}

TEST(ScrollerTest, ScrollBarMessagesMoveByLinesPagesAndThumb) {
  Fixture fixture;
  // Read from the scroller so that the steps below follow the client size; here it is 24.
  const std::int32_t page = fixture.scroller->YPage;
  HWND window = fixture.window->HWindow;
  SendMessage(window, WM_VSCROLL, SB_LINEDOWN, 0);
  EXPECT_EQ(fixture.scroller->YPos, 1);
  SendMessage(window, WM_VSCROLL, SB_PAGEDOWN, 0);
  EXPECT_EQ(fixture.scroller->YPos, 1 + page);
  // From 25 the page up leads to 1 and the first line up to 0. The second line up has nowhere to
  // go and must stay at 0.
  SendMessage(window, WM_VSCROLL, SB_PAGEUP, 0);
  SendMessage(window, WM_VSCROLL, SB_LINEUP, 0);
  SendMessage(window, WM_VSCROLL, SB_LINEUP, 0);
  EXPECT_EQ(fixture.scroller->YPos, 0);
  // The thumb position travels in lParam, not packed into wParam beside the code.
  SendMessage(window, WM_VSCROLL, SB_THUMBPOSITION, 60);
  EXPECT_EQ(fixture.scroller->YPos, 60);
  // The horizontal bar uses the same codes, so a line down moves one column to the right.
  SendMessage(window, WM_HSCROLL, SB_LINEDOWN, 0);
  EXPECT_EQ(fixture.scroller->XPos, 1);
}

TEST(ScrollerTest, WithoutTrackModeTheThumbMovesTheViewOnlyWhenReleased) {
  Fixture fixture;
  fixture.scroller->TrackMode = false;
  SendMessage(fixture.window->HWindow, WM_VSCROLL, SB_THUMBTRACK, 30);
  // The tracked position is ignored and not remembered; only the release below brings the view to
  // 30.
  EXPECT_EQ(fixture.scroller->YPos, 0);
  SendMessage(fixture.window->HWindow, WM_VSCROLL, SB_THUMBPOSITION, 30);
  EXPECT_EQ(fixture.scroller->YPos, 30);
  fixture.scroller->TrackMode = true;
  SendMessage(fixture.window->HWindow, WM_VSCROLL, SB_THUMBTRACK, 31);
  EXPECT_EQ(fixture.scroller->YPos, 31);
}

// Cut to 16 bits, 2,500,000 would come back as 9,632, so both the scroller and the bar must carry
// the full number.
TEST(ScrollerTest, PositionsBeyondSixteenBitsAreKept) {
  Fixture fixture;
  fixture.scroller->SetRange(80, 3'000'000);
  fixture.scroller->ScrollTo(0, 2'500'000);
  EXPECT_EQ(fixture.scroller->YPos, 2'500'000);
  EXPECT_EQ(GetScrollPos(fixture.window->HWindow, SB_VERT), 2'500'000);
}

}  // namespace

namespace {

// Counts the paints of a window and the height of the area each one covered.
class PaintCountingWindow : public RecordingWindow {
 public:
  explicit PaintCountingWindow(TWindow* parent) : RecordingWindow(parent, "painted", true) {}
  // Draws nothing; the rectangle to be repainted is all the test needs.
  void Paint(HDC, PAINTSTRUCT& paintInfo) override {
    ++paints;
    lastHeight = paintInfo.rcPaint.bottom - paintInfo.rcPaint.top;
  }
  int paints = 0;
  int lastHeight = 0;
};

TEST(ScrollerTest, AOneLineScrollPaintsOnlyTheUncoveredStripAndUpdateWindowNothingWhenClean) {
  TestApplication app;
  auto* window = new PaintCountingWindow(app.Frame());
  app.MakeWindow(std::unique_ptr<TWindow>(window));
  window->Scroller->AutoOrg = false;
  ProcessPendingEvents();
  // The paints caused by creating and showing the window are done by now, so counting starts from
  // a clean window.
  window->paints = 0;
  UpdateWindow(window->HWindow);
  EXPECT_EQ(window->paints, 0);
  window->Scroller->ScrollBy(0, 1);
  // No events are processed in between, so ScrollBy itself must have painted before returning.
  EXPECT_EQ(window->paints, 1);
  EXPECT_EQ(window->lastHeight, 16);  // one row of 16 pixels
  // 50 rows of 16 pixels are 800, more than the client is high, so no drawn row can be moved and
  // kept.
  window->Scroller->ScrollBy(0, 50);  // more than a page: the whole client
  EXPECT_EQ(window->paints, 2);
  RECT client;
  GetClientRect(window->HWindow, &client);
  // A client rectangle starts at 0, so its bottom is the full height.
  EXPECT_EQ(window->lastHeight, client.bottom);
}

}  // namespace
