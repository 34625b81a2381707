// The search results window: one row of 81 cells per hit, detail windows with the match highlighted
// (or the one already open on the entry, given the new match), several results windows at once,
// closing one alone.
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

// SearchHit is packed: its fields are copied (std::int32_t{...}) before an assertion binds a
// reference to them.

const std::string kListing = Entry("ALPHA.ZIP  nothing to see", {"  still nothing"}) +
                             Entry("BETA.ZIP   a Modem driver", {"  for any modem"}) +
                             Entry("GAMMA.ZIP  two hits: MODEM", {"  and modem again"}) +
                             Entry("DELTA.ZIP  none here") + Entry("EPSILON.ZIP the modeM line");

// The log has to exist before the repaint, because it records the text output that follows its
// creation. Each logged call gives one string, so a row counts as one string as long as the window
// draws it with one call. Pass `records` to get the same calls with their attributes, as
// HighlightedRows needs them.
std::vector<std::string> DrawnRows(TWindow* window, std::vector<TextOutRecord>* records = nullptr) {
  TextOutLog log;
  Repaint(window);
  std::vector<std::string> rows;
  for (const TextOutRecord& record : log.Of(window)) rows.push_back(record.bytes);
  if (records != nullptr) *records = log.Of(window);
  return rows;
}

// Repaints and keeps the highlighted runs in drawing order. A match drawn as one run gives one
// string, and a window showing no match gives an empty vector. It takes the record's `text`, not
// its `bytes`, so expected strings with characters beyond ASCII must go through Cp437ToUtf8.
std::vector<std::string> Highlighted(TWindow* window) {
  TextOutLog log;
  Repaint(window);
  std::vector<std::string> runs;
  for (const TextOutRecord& record : log.Of(window)) {
    if (IsHighlighted(record)) runs.push_back(record.text);
  }
  return runs;
}

// Starts each test from a listing of five entries, numbered 0 to 4, searched for "modem". The hits
// are entries 1, 2 and 4, so result rows 0, 1 and 2 stand for BETA, GAMMA and EPSILON.
class SearchResultsWindowTest : public ::testing::Test {
 protected:
  // A failed assertion here is fatal, so gtest skips the test body and neither pointer is used
  // while null.
  void SetUp() override {
    list = session.OpenListing(kListing);
    ASSERT_NE(list, nullptr);
    results = session.OpenResults("modem");
    ASSERT_NE(results, nullptr);
  }

  ViewerSession session;
  EntryListWindow* list = nullptr;
  SearchResultsWindow* results = nullptr;
};

// GAMMA.ZIP holds the word on both of its lines and still gives one row, which is why the vertical
// range is 3 and not 4. BETA's second line likewise adds nothing.
TEST_F(SearchResultsWindowTest, OneRowPerEntryHoldingTheTextInListingOrder) {
  session.UseEightyColumns();
  EXPECT_EQ(results->GetKind(), kSearchResultsKind);
  EXPECT_EQ(GetWindowText(results->HWindow), "Search Results - modem");
  EXPECT_EQ(results->Scroller->YRange, 3);
  EXPECT_EQ(results->Scroller->XRange, 80);
  std::vector<TextOutRecord> records;
  const std::vector<std::string> rows = DrawnRows(results, &records);
  EXPECT_EQ(rows, (std::vector<std::string>{Padded("BETA.ZIP   a Modem driver", 81),
                                            Padded("GAMMA.ZIP  two hits: MODEM", 81),
                                            Padded("EPSILON.ZIP the modeM line", 81)}));
  // The newly opened window has its first hit selected, and that is the row drawn highlighted.
  EXPECT_EQ(HighlightedRows(results, records), std::vector<std::int32_t>{0});
}

TEST(SearchResultsRowsTest, ResultRowsShowUpTo80CharactersOfTheLineIn81Cells) {
  // "LONG.TXT find " is 14 characters, so 86 letters make a line of 100, of which 80 are shown.
  // With 65 letters the other line is 79 characters long and fits whole.
  const std::string over79 = "LONG.TXT find " + Letters(86);
  const std::string exactly79 = "FULL.TXT find " + Letters(65);
  struct Case {
    const char* name;
    std::string listing;
    std::string shown;
  };
  // The third listing is written out by hand because its lines must end in a line feed alone, and
  // the fourth appends bare text so that the listing stops without a line end.
  const std::vector<Case> cases = {
      {"a first line longer than 80 characters shows its first 80", Entry(over79) + Entry("NEXT.TXT  x"),
       over79.substr(0, 80)},
      {"79 characters and CR LF show in full", Entry(exactly79) + Entry("NEXT.TXT  x"), exactly79},
      {"a line ending in a line feed alone shows in full", "LF.TXT find it\nNEXT.TXT  x\n", "LF.TXT find it"},
      {"the last line without a line end shows in full", Entry("NEXT.TXT  x") + "LAST.TXT find",
       "LAST.TXT find"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own session, so windows of an earlier listing cannot be mistaken for this
    // one's.
    ViewerSession session;
    session.UseEightyColumns();
    ASSERT_NE(session.OpenListing(c.listing), nullptr);
    SearchResultsWindow* results = session.OpenResults("find");
    ASSERT_NE(results, nullptr);
    ASSERT_EQ(results->Scroller->YRange, 1);
    EXPECT_EQ(DrawnRows(results), std::vector<std::string>{Padded(c.shown, 81)});

    // At column 80 a result row still has its 81st cell to show.
    SendKey(results, VK_RIGHT, 80);
    ASSERT_EQ(results->Scroller->XPos, 80);
    EXPECT_EQ(DrawnRows(results), std::vector<std::string>{" "});
  }
}

// Down moves from hit 0 to hit 1, which is entry 2, GAMMA.ZIP. That entry holds "MODEM" on its
// first line and "modem" on its second, and the single highlighted run shows that just the first
// is marked.
TEST_F(SearchResultsWindowTest, EnterOpensTheHitsDetailWindowWithTheMatchHighlightedOnce) {
  SendKey(results, VK_DOWN);
  EXPECT_EQ(std::int32_t{results->SelectedHit().entry}, 2);
  SendKey(results, VK_RETURN);
  const std::vector<TWindow*> detail = session.ChildrenTitled("File Detail - GAMMA.ZIP");
  ASSERT_EQ(detail.size(), 1u);
  EXPECT_EQ(session.ActiveChild(), detail[0]);
  // The first occurrence in the entry, in the listing's own case.
  EXPECT_EQ(Highlighted(detail[0]), std::vector<std::string>{"MODEM"});
  auto* shown = dynamic_cast<EntryDetailWindow*>(detail[0]);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->EntryStart, std::int32_t{results->SelectedHit().entryStart});
  EXPECT_EQ(shown->EntryEnd, std::int32_t{results->SelectedHit().entryEnd});

  // The detail window took the activation, so the results window is made active again before the
  // second Enter. The child count is taken beforehand: an unchanged count proves that the open
  // window was brought forward instead of a second one being made.
  session.Activate(results);
  const std::size_t children = session.ChildCount();
  SendKey(results, VK_RETURN);
  EXPECT_EQ(session.ChildCount(), children);
  EXPECT_EQ(session.ActiveChild(), detail[0]);
}

// Entry 1 is BETA.ZIP, the same entry as the hit selected when the results window opens. Comparing
// the vectors of window pointers, and not just their sizes, shows that the list and the results
// share one window.
TEST_F(SearchResultsWindowTest, AHitWhoseEntryIsShownFromTheListBringsThatWindowForwardWithTheMatch) {
  session.Activate(list);
  list->GotoEntry(1);
  SendKey(list, VK_RETURN);
  const std::vector<TWindow*> fromList = session.ChildrenTitled("File Detail - BETA.ZIP");
  ASSERT_EQ(fromList.size(), 1u);

  session.Activate(results);
  SendKey(results, VK_RETURN);
  EXPECT_EQ(session.ChildrenTitled("File Detail - BETA.ZIP"), fromList);
  EXPECT_EQ(session.ActiveChild(), fromList[0]);
  EXPECT_EQ(Highlighted(fromList[0]), std::vector<std::string>{"Modem"});

  // Asked for again from the list, it shows the entry without a match.
  session.Activate(list);
  SendKey(list, VK_RETURN);
  EXPECT_EQ(session.ChildrenTitled("File Detail - BETA.ZIP"), fromList);
  EXPECT_TRUE(Highlighted(fromList[0]).empty());
}

// Regression: the window of CAFE.ZIP opened on a hit of "caf" came forward still highlighting
// "CAF" when the hit of another search in the same entry was opened.
TEST(SearchResultsDetailTest, TheDetailWindowOfAnEntryTakesTheMatchOfTheLatestHitOpened) {
  // The two searches match at different places in one line. "caf" first matches the "CAF" of the
  // file name. "caf\x82" cannot match there, since an E follows, and so finds the later word. The
  // space after \x82 in the listing also ends the hex escape.
  ViewerSession session;
  ASSERT_NE(session.OpenListing(Entry("MENU.TXT  the bill") + Entry("CAFE.ZIP  Caf\x82 Paris", {"  menus"})),
            nullptr);
  SearchResultsWindow* caf = session.OpenResults("caf");
  ASSERT_NE(caf, nullptr);
  SendKey(caf, VK_RETURN);
  const std::vector<TWindow*> detail = session.ChildrenTitled("File Detail - CAFE.ZIP");
  ASSERT_EQ(detail.size(), 1u);
  EXPECT_EQ(Highlighted(detail[0]), std::vector<std::string>{"CAF"});

  SearchResultsWindow* accented = session.OpenResults("caf\x82");
  ASSERT_NE(accented, nullptr);
  SendKey(accented, VK_RETURN);
  EXPECT_EQ(session.ChildrenTitled("File Detail - CAFE.ZIP"), detail) << "one window per entry";
  EXPECT_EQ(session.ActiveChild(), detail[0]);
  EXPECT_EQ(Highlighted(detail[0]), std::vector<std::string>{Cp437ToUtf8("Caf\x82")});
}

TEST_F(SearchResultsWindowTest, ADoubleClickOpensTheClickedHitsDetailWindow) {
  // Rows are LineHeight tall and counted from 0, so a point two pixels below 2 * LineHeight lies
  // in row 2, the hit in EPSILON.ZIP.
  DoubleClick(results, 3, 2 * results->LineHeight + 2);
  EXPECT_EQ(results->Selection, 2);
  const std::vector<TWindow*> detail = session.ChildrenTitled("File Detail - EPSILON.ZIP");
  ASSERT_EQ(detail.size(), 1u);
  EXPECT_EQ(Highlighted(detail[0]), std::vector<std::string>{"modeM"});
}

TEST_F(SearchResultsWindowTest, TwoSearchesForTheSameTextGiveTwoWindows) {
  SearchResultsWindow* again = session.OpenResults("modem");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(session.ChildrenTitled("Search Results - modem"),
            (std::vector<TWindow*>{results, again}));
}

// Three children are open before the close: the list, the results and BETA's detail window. The
// listing and its index of 5 entries belong to the frame and must outlast the results window.
TEST_F(SearchResultsWindowTest, ClosingAResultsWindowLeavesTheListAndTheDetailWindowsOpen) {
  SendKey(results, VK_RETURN);
  ASSERT_EQ(session.ChildCount(), 3u);
  SendMessage(results->HWindow, WM_SYSCOMMAND, SC_CLOSE, 0);
  ProcessPendingEvents();
  EXPECT_TRUE(session.ChildrenTitled("Search Results - modem").empty());
  EXPECT_EQ(session.ChildrenTitled("File Detail - BETA.ZIP").size(), 1u);
  EXPECT_EQ(session.Frame().EntryList, list);
  EXPECT_EQ(session.ChildCount(), 2u);
  EXPECT_TRUE(session.Frame().Listing.is_open());
  EXPECT_EQ(session.Frame().Index.GetCount(), 5);
}

TEST(SearchResultsKeysTest, TheListKeysAndClicksWorkOnHits) {
  ViewerSession session;
  session.UseEightyColumns();
  ASSERT_NE(session.OpenListing(NumberedEntries(300)), nullptr);
  // "entry 1" is in entries 1, 10-19 and 100-199: 111 hits.
  SearchResultsWindow* results = session.OpenResults("entry 1");
  ASSERT_NE(results, nullptr);
  ASSERT_EQ(results->Scroller->YRange, 111);
  const std::int32_t page = results->Scroller->YPage;

  // The log is opened before End is sent, so it catches the drawing that the key causes. With 111
  // hits the last row is 110, and the last text drawn is that of entry 199.
  TextOutLog log;
  SendKey(results, VK_END);
  EXPECT_EQ(results->Selection, 110);
  EXPECT_EQ(results->Scroller->YPos, 110 - page);
  EXPECT_EQ(std::int32_t{results->SelectedHit().entry}, 199);
  EXPECT_EQ(HighlightedRows(results, log.Of(results)), std::vector<std::int32_t>{110});
  ASSERT_FALSE(log.Of(results).empty());
  EXPECT_EQ(log.Of(results).back().bytes, Padded(NumberedFirstLine(199), 81));

  // Home scrolls back to the top, so the click at 3 * LineHeight falls on hit 3. The hits run 1,
  // 10, 11, 12, which makes it entry 12.
  SendKey(results, VK_HOME);
  Click(results, 1, 3 * results->LineHeight);
  EXPECT_EQ(results->Selection, 3);
  EXPECT_EQ(std::int32_t{results->SelectedHit().entry}, 12);
}

TEST(SearchResultsMaximisedTest, OpensMaximisedWhenTheFocusedWindowIsMaximised) {
  ViewerSession session;
  EntryListWindow* list = session.OpenListing(kListing);
  ASSERT_NE(list, nullptr);
  SetFocus(list->HWindow);
  ProcessPendingEvents();
  SearchResultsWindow* normal = session.OpenResults("modem");
  ASSERT_NE(normal, nullptr);
  EXPECT_FALSE(IsZoomed(normal->HWindow));

  // The first results window took the activation, so the list is activated, maximised and given
  // the focus again. The assertion on GetFocus makes sure the second search really starts from a
  // maximised focused window.
  session.Activate(list);
  SendMessage(list->HWindow, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  SetFocus(list->HWindow);
  ProcessPendingEvents();
  ASSERT_EQ(GetFocus(), list->HWindow);
  SearchResultsWindow* maximised = session.OpenResults("modem");
  ASSERT_NE(maximised, nullptr);
  EXPECT_TRUE(IsZoomed(maximised->HWindow));
}

}  // namespace
}  // namespace fylex_windows_test
