// Goto and Detail through the frame's commands, from windows opened the way a user opens them: the
// list, a results window, Enter on a hit, Goto back to the list.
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

// Sends CM_GOTO and CM_DETAIL to a frame that holds a 400-entry list and a results window for one
// search, both opened afresh in SetUp. The commands work on the active child, so a test first
// activates the window it is about and then sends the command. A detail window opened on the way
// becomes the active child and the source of the next Goto. The Goto cases end in ExpectListOn,
// which checks activation, selection, scroll position and painted highlight together.
constexpr std::int32_t kEntries = 400;
// ExpectListOn expects an unclamped middle position, so the entry needs half a page of rows on
// either side; 321 leaves 78 entries below it.
constexpr std::int32_t kNeedleEntry = 321;

std::string ListingWithNeedle() {
  std::string listing;
  for (std::int32_t n = 0; n < kEntries; ++n) {
    listing += Entry(NumberedFirstLine(n), {n == kNeedleEntry ? "  holds the Needle" : "  a description"});
  }
  return listing;
}

class GotoAndDetailTest : public ::testing::Test {
 protected:
  void SetUp() override {
    list = session.OpenListing(ListingWithNeedle());
    // A fatal failure in SetUp makes gtest skip the test body, so the tests use both window
    // pointers without checking them again.
    ASSERT_NE(list, nullptr);
    results = session.OpenResults("needle");
    ASSERT_NE(results, nullptr);
    ASSERT_EQ(results->Scroller->YRange, 1);
  }

  // The list shows `entry` selected in the middle of its view, highlighted, and is the active child.
  void ExpectListOn(std::int32_t entry) {
    EXPECT_EQ(session.ActiveChild(), list);
    EXPECT_EQ(list->Selection, entry);
    // The halving is integer division: with a YPage of 21, entry 321 is expected at YPos 321 - 10
    // = 311.
    EXPECT_EQ(list->Scroller->YPos, entry - list->Scroller->YPage / 2);
    TextOutLog log;
    Repaint(list);
    EXPECT_EQ(HighlightedRows(list, log.Of(list)), std::vector<std::int32_t>{entry});
  }

  ViewerSession session;
  EntryListWindow* list = nullptr;
  SearchResultsWindow* results = nullptr;
};

TEST_F(GotoAndDetailTest, GotoFromAResultsWindowSelectsTheHitsEntryInTheList) {
  session.Activate(results);
  session.Command(CM_GOTO);
  ExpectListOn(kNeedleEntry);
}

TEST_F(GotoAndDetailTest, GotoFromADetailWindowOpenedOnAHitSelectsItsEntryInTheList) {
  session.Activate(results);
  session.Command(CM_DETAIL);
  TWindow* detail = session.ActiveChild();
  // Comparing with a one-element vector proves two things: a single window has this title, and it
  // is the active one.
  ASSERT_EQ(session.ChildrenTitled("File Detail - F0000321.TXT"), std::vector<TWindow*>{detail});
  session.Command(CM_GOTO);
  ExpectListOn(kNeedleEntry);
}

TEST_F(GotoAndDetailTest, GotoFromADetailWindowOpenedFromTheListComesBackToItsEntry) {
  session.Activate(list);
  list->GotoEntry(77);
  session.Command(CM_DETAIL);
  ASSERT_EQ(session.ChildrenTitled("File Detail - F0000077.TXT").size(), 1u);
  // Home moves the list's selection off 77, so finding 77 selected at the end can only be the work
  // of Goto.
  SendKey(list, VK_HOME);
  session.Activate(session.ChildrenTitled("File Detail - F0000077.TXT")[0]);
  session.Command(CM_GOTO);
  ExpectListOn(77);
}

TEST_F(GotoAndDetailTest, DetailOpensTheSelectionOfEitherListAndNothingFromADetailWindow) {
  session.Activate(results);
  session.Command(CM_DETAIL);
  TWindow* fromHit = session.ActiveChild();
  ASSERT_EQ(session.ChildrenTitled("File Detail - F0000321.TXT"), std::vector<TWindow*>{fromHit});
  TextOutLog log;
  Repaint(fromHit);
  std::vector<std::string> highlighted;
  for (const TextOutRecord& record : log.Of(fromHit)) {
    if (IsHighlighted(record)) highlighted.push_back(record.bytes);
  }
  // The highlight covers just the matched word, in the listing's own spelling although the search
  // text was lower case.
  EXPECT_EQ(highlighted, std::vector<std::string>{"Needle"});

  const std::size_t children = session.ChildCount();
  session.Command(CM_DETAIL);
  EXPECT_EQ(session.ChildCount(), children) << "a detail window opens nothing";
  EXPECT_EQ(session.ActiveChild(), fromHit);

  session.Activate(list);
  // Five steps down from the first entry, index 0, select entry 5, hence F0000005.TXT below.
  SendKey(list, VK_DOWN, 5);
  session.Command(CM_DETAIL);
  EXPECT_EQ(session.ChildrenTitled("File Detail - F0000005.TXT").size(), 1u);
  EXPECT_EQ(session.ChildCount(), children + 1);
}

}  // namespace
}  // namespace fylex_windows_test
