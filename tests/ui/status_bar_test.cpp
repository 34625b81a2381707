// The status bar below the MDI area: which entry of how many is selected in the entry list, which hit
// of how many in a results window, a detail window's entry and the lines in view; it follows the
// active child. Driven by keys, as a user moves.
#include <gtest/gtest.h>

#include <string>

#include "tests/ui/shell_test_support.h"
#include "tests/ui/windows_test_support.h"
#include "toolkit/system.h"
#include "toolkit/testing.h"
#include "ui/entry_detail_window.h"
#include "ui/entry_list_window.h"
#include "ui/search_results_window.h"

namespace shell_test {
namespace {

using fylex_windows_test::SendKey;

// Each test opens a listing through the menu, moves with keys or commands and compares the whole
// status text, so the wording, the thousands separator and the numbers are all fixed here.
// Status() and Find() first let pending events run, because the text is read back from the frame's
// window and not from the child that was moved. Status() must therefore be called again after each
// step. Entry, hit, line and match numbers shown to the user count from 1.
class StatusBarTest : public ShellTest {
 protected:
  std::string Status() {
    ProcessPendingEvents();
    return GetStatusText(frame->HWindow);
  }
  // The text has to be queued before the command is sent: the script answers the Find box from
  // this queue while the command runs.
  void Find(const std::string& text) {
    script->textsToFind.push_back(text);
    Command(CM_FIND);
    ProcessPendingEvents();
  }
};

TEST_F(StatusBarTest, TheEntryListSaysWhichEntryOfHowMany) {
  EXPECT_EQ(Status(), "") << "nothing open";
  OpenThroughMenu(WriteListing("many", ListingText(1500), true));
  ASSERT_NE(frame->EntryList, nullptr);
  EXPECT_EQ(Status(), "Entry 1 of 1,500");
  struct Case {
    WPARAM key;
    WORD repeat;
    const char* status;
  };
  // The cases run in this order on one window, each starting where the last one stopped: 1 plus
  // three downs is 4, End is 1,500, one up is 1,499, Home is 1.
  for (const Case& c : {Case{VK_DOWN, 3, "Entry 4 of 1,500"}, Case{VK_END, 1, "Entry 1,500 of 1,500"},
                        Case{VK_UP, 1, "Entry 1,499 of 1,500"}, Case{VK_HOME, 1, "Entry 1 of 1,500"}}) {
    SCOPED_TRACE(c.status);
    SendKey(frame->EntryList, c.key, c.repeat);
    EXPECT_EQ(Status(), c.status);
  }
}

TEST_F(StatusBarTest, AResultsWindowSaysWhichHitOfHowManyForWhichText) {
  OpenThroughMenu(WriteListing("hits", ListingWithWord(30, {2, 5, 9, 11}, "modem"), true));
  Find("modem");
  auto* results = dynamic_cast<SearchResultsWindow*>(ActiveChild());
  ASSERT_NE(results, nullptr);
  EXPECT_EQ(Status(), "Hit 1 of 4 for \"modem\"");
  SendKey(results, VK_DOWN, 2);
  EXPECT_EQ(Status(), "Hit 3 of 4 for \"modem\"");
}

TEST_F(StatusBarTest, ADetailWindowSaysItsEntryAndTheLinesInView) {
  std::string text = ListingText(20);
  // Twenty entries come before this one, so it is entry 21. Its heading line and the 60
  // description lines below make 61 display lines.
  text += "LONG.ZIP     an entry of many lines\r\n";
  for (int line = 1; line <= 60; ++line) text += "             description line " + std::to_string(line) + "\r\n";
  OpenThroughMenu(WriteListing("detail", text, true));
  SendKey(frame->EntryList, VK_END);
  SendKey(frame->EntryList, VK_RETURN);
  auto* detail = dynamic_cast<EntryDetailWindow*>(ActiveChild());
  ASSERT_NE(detail, nullptr);
  ProcessPendingEvents();
  const std::string lines = std::to_string(detail->DisplayLineCount());
  ASSERT_EQ(lines, "61");
  const std::string first = Status();
  const std::string prefix = "Entry 21, lines 1-";
  ASSERT_EQ(first.substr(0, prefix.size()), prefix) << first;
  const std::string lastShown = first.substr(prefix.size(), first.find(' ', prefix.size()) - prefix.size());
  EXPECT_EQ(first, prefix + lastShown + " of 61");
  const int shown = std::stoi(lastShown);
  EXPECT_GT(shown, 1);
  // Some lines must be out of view, or the Down keys below would have nothing to scroll.
  EXPECT_LT(shown, 61);
  SendKey(detail, VK_DOWN, 2);
  // Two lines down moves both ends of the range by two: from 1 to 3, and from shown to shown + 2.
  EXPECT_EQ(Status(), "Entry 21, lines 3-" + std::to_string(shown + 2) + " of 61");
  SendKey(detail, VK_END);
  const std::string end = Status();
  EXPECT_EQ(end.substr(end.size() - 9), "-61 of 61") << end;
}

TEST_F(StatusBarTest, ADetailWindowOfAHitSaysWhichMatchOfHowMany) {
  // Entry 4 holds the word four times whatever its case: in KERMIT.ZIP, kermit, Kermit and KERMIT.
  const std::string text = ListingText(3) + "KERMIT.ZIP   kermit for the PC\r\n   Kermit docs, more KERMIT\r\n";
  OpenThroughMenu(WriteListing("matches", text, true));
  Find("kermit");
  auto* results = dynamic_cast<SearchResultsWindow*>(ActiveChild());
  ASSERT_NE(results, nullptr);
  SendKey(results, VK_RETURN);
  auto* detail = dynamic_cast<EntryDetailWindow*>(ActiveChild());
  ASSERT_NE(detail, nullptr);
  EXPECT_EQ(Status(), "Entry 4, lines 1-2 of 2; Match 1 of 4");
  // Starting at match 1, three presses reach match 4 and the fourth wraps round to 1.
  for (const char* said : {"Match 2 of 4", "Match 3 of 4", "Match 4 of 4", "Match 1 of 4"}) {
    SendKeyForTesting(detail->HWindow, VK_F3, 0);
    EXPECT_EQ(Status(), "Entry 4, lines 1-2 of 2; " + std::string(said));
  }
  SendKeyForTesting(detail->HWindow, VK_F3, FSHIFT);
  EXPECT_EQ(Status(), "Entry 4, lines 1-2 of 2; Match 4 of 4");
}

TEST_F(StatusBarTest, SearchFindNextAndPreviousAreOfferedInADetailWindowOnly) {
  const std::string text = ListingText(3) + "KERMIT.ZIP   kermit for the PC\r\n   Kermit docs\r\n";
  OpenThroughMenu(WriteListing("offered", text, true));
  for (UINT command : {CM_FINDNEXT, CM_FINDPREVIOUS}) EXPECT_EQ(ItemState(frame->SearchMenu, command), MF_GRAYED);
  Find("kermit");
  auto* results = dynamic_cast<SearchResultsWindow*>(ActiveChild());
  ASSERT_NE(results, nullptr);
  for (UINT command : {CM_FINDNEXT, CM_FINDPREVIOUS}) EXPECT_EQ(ItemState(frame->SearchMenu, command), MF_GRAYED);
  // F3 while its item is grayed does nothing.
  SendKeyForTesting(results->HWindow, VK_F3, 0);
  // The entry holds the word three times but is one hit: hits count entries, matches count places
  // in an entry.
  EXPECT_EQ(Status(), "Hit 1 of 1 for \"kermit\"");
  SendKey(results, VK_RETURN);
  auto* detail = dynamic_cast<EntryDetailWindow*>(ActiveChild());
  ASSERT_NE(detail, nullptr);
  for (UINT command : {CM_FINDNEXT, CM_FINDPREVIOUS}) EXPECT_EQ(ItemState(frame->SearchMenu, command), MF_ENABLED);
  Command(CM_FINDNEXT);
  EXPECT_EQ(Status(), "Entry 4, lines 1-2 of 2; Match 2 of 3");
  Command(CM_FINDPREVIOUS);
  // From match 2 the first step back reaches 1 and the second wraps to 3.
  Command(CM_FINDPREVIOUS);
  EXPECT_EQ(Status(), "Entry 4, lines 1-2 of 2; Match 3 of 3");
}

TEST_F(StatusBarTest, TheStatusFollowsTheActiveChild) {
  OpenThroughMenu(WriteListing("follow", ListingWithWord(30, {2, 5}, "kermit"), true));
  SendKey(frame->EntryList, VK_DOWN, 4);
  EXPECT_EQ(Status(), "Entry 5 of 30");
  Find("kermit");
  EXPECT_EQ(Status(), "Hit 1 of 2 for \"kermit\"");
  // Bringing the list forward leaves the results window open, and the list still has the selection
  // it had before the search.
  frame->ActivateChild(frame->EntryList);
  EXPECT_EQ(Status(), "Entry 5 of 30");
  Command(CM_NEXTCHILD);
  EXPECT_EQ(Status(), "Hit 1 of 2 for \"kermit\"");
  Command(CM_CLOSECHILDREN);
  EXPECT_EQ(Status(), "");
}

}  // namespace
}  // namespace shell_test
