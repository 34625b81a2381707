// The View popup: "Wrap lines", "80 columns" and "PC screen colours" are checked as chosen, the choice lasts from one run
// to the next in the settings file, and every open window shows the listing the new way at once.
#include <gtest/gtest.h>

#include <string>

#include "tests/ui/shell_test_support.h"
#include "tests/ui/windows_test_support.h"
#include "toolkit/profile.h"
#include "toolkit/scroller.h"
#include "toolkit/system.h"
#include "ui/view_options.h"

namespace shell_test {
namespace {

using ViewPopupTest = ShellTest;

int StateOf(HMENU popup, UINT command) { return GetMenuState(popup, command, MF_BYCOMMAND); }

TEST_F(ViewPopupTest, ChoicesAreCheckedAndLastFromOneRunToTheNext) {
  ASSERT_NE(frame->ViewMenu, nullptr);
  EXPECT_EQ(StateOf(frame->ViewMenu, CM_WRAPLINES), static_cast<int>(MF_ENABLED | MF_CHECKED));
  EXPECT_EQ(StateOf(frame->ViewMenu, CM_EIGHTYCOLUMNS), static_cast<int>(MF_ENABLED));

  Command(CM_WRAPLINES);
  EXPECT_EQ(StateOf(frame->ViewMenu, CM_WRAPLINES), static_cast<int>(MF_ENABLED));
  EXPECT_FALSE(CurrentViewOptions().WrapLines);
  Command(CM_EIGHTYCOLUMNS);
  // The 80-column screen has pieces of its own: Wrap lines has no say while it is on.
  EXPECT_EQ(StateOf(frame->ViewMenu, CM_EIGHTYCOLUMNS), static_cast<int>(MF_ENABLED | MF_CHECKED));
  EXPECT_EQ(StateOf(frame->ViewMenu, CM_WRAPLINES), static_cast<int>(MF_GRAYED));
  EXPECT_EQ(GetProfileString("View", "Wrap lines", ""), "0");
  EXPECT_EQ(GetProfileString("View", "80 columns", ""), "1");

  EndRun();
  SetCurrentViewOptions(ViewOptions{});
  StartRun();
  EXPECT_FALSE(CurrentViewOptions().WrapLines);
  EXPECT_TRUE(CurrentViewOptions().EightyColumns);
  EXPECT_EQ(StateOf(frame->ViewMenu, CM_EIGHTYCOLUMNS), static_cast<int>(MF_ENABLED | MF_CHECKED));
  EXPECT_EQ(StateOf(frame->ViewMenu, CM_WRAPLINES), static_cast<int>(MF_GRAYED));

  Command(CM_EIGHTYCOLUMNS);
  Command(CM_WRAPLINES);
  EXPECT_EQ(StateOf(frame->ViewMenu, CM_WRAPLINES), static_cast<int>(MF_ENABLED | MF_CHECKED));
  EXPECT_EQ(StateOf(frame->ViewMenu, CM_EIGHTYCOLUMNS), static_cast<int>(MF_ENABLED));
}

TEST_F(ViewPopupTest, PcScreenColoursAreOnUntilTurnedOffAndStayOffFromOneRunToTheNext) {
  ASSERT_NE(frame->ViewMenu, nullptr);
  EXPECT_EQ(StateOf(frame->ViewMenu, CM_PCSCREENCOLOURS), static_cast<int>(MF_ENABLED | MF_CHECKED));
  EXPECT_TRUE(CurrentViewOptions().PcScreenColours);
  Command(CM_PCSCREENCOLOURS);
  EXPECT_EQ(StateOf(frame->ViewMenu, CM_PCSCREENCOLOURS), static_cast<int>(MF_ENABLED));
  EXPECT_FALSE(CurrentViewOptions().PcScreenColours);
  EXPECT_EQ(GetProfileString("View", "PC screen colours", ""), "0");
  // The 80-column screen shows the codes as characters on the window's colours: no say there.
  Command(CM_EIGHTYCOLUMNS);
  EXPECT_EQ(StateOf(frame->ViewMenu, CM_PCSCREENCOLOURS), static_cast<int>(MF_GRAYED));

  EndRun();
  SetCurrentViewOptions(ViewOptions{});
  StartRun();
  EXPECT_FALSE(CurrentViewOptions().PcScreenColours);
  EXPECT_EQ(StateOf(frame->ViewMenu, CM_PCSCREENCOLOURS), static_cast<int>(MF_GRAYED));
  Command(CM_EIGHTYCOLUMNS);
  Command(CM_PCSCREENCOLOURS);
  EXPECT_EQ(StateOf(frame->ViewMenu, CM_PCSCREENCOLOURS), static_cast<int>(MF_ENABLED | MF_CHECKED));
  EXPECT_EQ(GetProfileString("View", "PC screen colours", ""), "1");
}

}  // namespace
}  // namespace shell_test

namespace fylex_windows_test {
namespace {

TEST(ViewChoiceTest, OpenRowsAreShownTheNewWayAtOnce) {
  const std::string longLine = "LONG.TXT " + Letters(120);
  ViewerSession session;
  EntryListWindow* list = session.OpenListing(Entry(longLine) + Entry("NEXT.TXT  x"));
  ASSERT_NE(list, nullptr);
  Resize(list, 960, 300);
  const auto firstRow = [&] {
    TextOutLog log;
    Repaint(list);
    return log.Of(list).empty() ? std::string() : log.Of(list)[0].text;
  };
  // Whole lines: the row goes on past column 80 to the window's edge, and the view scrolls across
  // as far as the line's end.
  const std::string row = firstRow();
  EXPECT_GT(row.size(), 80u);
  EXPECT_EQ(row, longLine.substr(0, row.size()));
  EXPECT_EQ(list->Scroller->XRange, static_cast<std::int32_t>(longLine.size()) - list->Scroller->XPage);
  session.UseEightyColumns();
  EXPECT_EQ(list->Scroller->XRange, 80);
  EXPECT_EQ(firstRow(), longLine.substr(0, 79) + " ") << "the 80-column screen";
}

}  // namespace
}  // namespace fylex_windows_test
