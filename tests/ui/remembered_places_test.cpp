// Remembered places: the frame's place and maximised state from one run to the next, and the entry
// selected in a listing when it was last closed, selected again when it is reopened.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "resources/viewer_resources.h"
#include "tests/ui/shell_test_support.h"
#include "tests/ui/windows_test_support.h"
#include "toolkit/profile.h"
#include "toolkit/scroller.h"
#include "toolkit/system.h"
#include "ui/entry_list_window.h"

namespace shell_test {
namespace {

using fylex_windows_test::SendKey;

// Each test starts and ends its runs itself, with a fresh configuration folder; a run ends as the
// user ends it, with Exit.
class RememberedPlacesTest : public ShellTest {
 protected:
  void SetUp() override {
    RegisterViewerResources();
    StartRun();
  }
  void Restart() {
    Command(CM_EXIT);
    EndRun();
    StartRun();
  }
  RECT NormalPlace() {
    WINDOWPLACEMENT placement;
    EXPECT_TRUE(GetWindowPlacement(frame->HWindow, &placement));
    return placement.rcNormalPosition;
  }

  OwnSettings config;
};

// A rectangle as "(left, top) to (right, bottom)", to compare and show.
std::string Describe(const RECT& r) {
  return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ") to (" + std::to_string(r.right) + ", " +
         std::to_string(r.bottom) + ")";
}

TEST_F(RememberedPlacesTest, TheFramesPlaceAndSizeLastFromOneRunToTheNext) {
  MoveWindow(frame->HWindow, 40, 50, 700, 480, TRUE);
  ProcessPendingEvents();
  const RECT moved = NormalPlace();
  ASSERT_EQ(moved.right - moved.left, 700);
  Restart();
  EXPECT_EQ(Describe(NormalPlace()), Describe(moved));
  EXPECT_FALSE(IsZoomed(frame->HWindow));
}

TEST_F(RememberedPlacesTest, AMaximisedFrameOpensMaximisedAndRestoresToItsPlace) {
  MoveWindow(frame->HWindow, 30, 20, 640, 400, TRUE);
  ProcessPendingEvents();
  const RECT normal = NormalPlace();
  ShowWindow(frame->HWindow, SW_SHOWMAXIMIZED);
  ProcessPendingEvents();
  ASSERT_TRUE(IsZoomed(frame->HWindow));
  Restart();
  EXPECT_TRUE(IsZoomed(frame->HWindow));
  EXPECT_EQ(Describe(NormalPlace()), Describe(normal)) << "the place it goes back to when restored";
}

TEST_F(RememberedPlacesTest, APlaceOffTheScreenOrNoPlaceAtAllIsNotTaken) {
  // Where the frame is when no place was saved: where PlaceFrame puts it.
  const RECT first = NormalPlace();
  const FramePlacement placed = PlaceFrame(GetSystemMetrics(SM_CXFULLSCREEN), GetSystemMetrics(SM_CYFULLSCREEN));
  EXPECT_EQ(first.right - first.left, placed.W);
  EXPECT_EQ(first.bottom - first.top, placed.H);
  for (const char* saved : {"50000 40000 600 400 0", "-9000 10 600 400 0", "10 10 0 400 1", "not a place"}) {
    SCOPED_TRACE(saved);
    ASSERT_TRUE(WriteProfileString("Frame", "Place", saved));
    EndRun();
    StartRun();
    EXPECT_EQ(Describe(NormalPlace()), Describe(first));
    EXPECT_FALSE(IsZoomed(frame->HWindow));
  }
}

TEST_F(RememberedPlacesTest, AListingReopensWithTheEntrySelectedWhenItWasClosed) {
  const std::string path = WriteListing("places", ListingText(60), true);
  const std::string other = WriteListing("other", ListingText(10), true);
  struct Case {
    const char* how;
    std::function<void()> closeAndReopen;
  };
  const Case cases[] = {
      {"Close All, then File|Open", [&] { Command(CM_CLOSECHILDREN); OpenThroughMenu(path); }},
      {"another listing opened in between", [&] { OpenThroughMenu(other); OpenThroughMenu(path); }},
      {"Exit, then the next run", [&] { Restart(); OpenThroughMenu(path); }},
  };
  int entry = 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    OpenThroughMenu(path);
    ASSERT_NE(frame->EntryList, nullptr);
    frame->EntryList->GotoEntry(entry - 3);
    SendKey(frame->EntryList, VK_DOWN, 3);
    ASSERT_EQ(frame->EntryList->Selection, entry);
    c.closeAndReopen();
    ASSERT_NE(frame->EntryList, nullptr);
    EXPECT_EQ(frame->EntryList->Selection, entry);
    EXPECT_GE(entry, frame->EntryList->Scroller->YPos) << "scrolled into view";
    EXPECT_LT(entry, frame->EntryList->Scroller->YPos + frame->EntryList->Scroller->YPage);
    entry += 11;
  }
}

TEST_F(RememberedPlacesTest, AListingChangedSinceSelectsTheEntryByWhereItStartsOrNone) {
  const std::string path = WriteListing("changed", ListingText(40), true);
  OpenThroughMenu(path);
  frame->EntryList->GotoEntry(25);
  Command(CM_CLOSECHILDREN);
  // Five entries more in front: entry 25's text now starts elsewhere, and no entry starts where it did
  // except by chance, which this listing's lengths rule out.
  WriteListing("changed", "NEWFILE.ZIP  a new file in front of the others\r\n" + ListingText(40), true);
  OpenThroughMenu(path);
  ASSERT_NE(frame->EntryList, nullptr);
  EXPECT_EQ(frame->EntryList->Selection, 0);
}

}  // namespace
}  // namespace shell_test
