// The header row: the text before the first entry, when it is not blank, is the entry list's first
// row, in a style of its own, opening "Listing Header" with all of it; entries, Goto and the search
// are as they were. A listing without entries shows its whole text there and says so once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/shell_test_support.h"
#include "tests/ui/windows_test_support.h"
#include "toolkit/gdi.h"
#include "toolkit/scroller.h"
#include "toolkit/system.h"

namespace fylex_windows_test {
namespace {

// The colours and text of each row a repaint of `list` draws, by row.
struct Row {
  std::string text;
  COLORREF textColor, bkColor;
};
std::vector<Row> PaintedRows(EntryListWindow* list) {
  TextOutLog log;
  Repaint(list);
  std::vector<Row> rows;
  for (const TextOutRecord& record : log.Of(list)) rows.push_back({record.text, record.textColor, record.bkColor});
  return rows;
}

TEST(HeaderRowTest, TextBeforeTheFirstEntryThatIsNotBlankIsTheFirstRow) {
  struct Case {
    const char* name;
    std::string before;  // the text before the entries
    bool header;
    std::string shown;   // the header row's text
  };
  const std::vector<Case> cases = {
      {"a title box after blank lines", "\r\n\r\n  \xC9\xCD\xBB Positronium\r\n  more\r\n", true,
       "  \xE2\x95\x94\xE2\x95\x90\xE2\x95\x97 Positronium"},
      {"a banner line", "Area 1: Games\r\n", true, "Area 1: Games"},
      {"a banner with a tab", "Area\t1\n", true, "Area    1"},
      {"only blanks and line ends", "\r\n   \r\n\t\r\n", false, ""},
      {"nothing", "", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ViewerSession session;
    EntryListWindow* list = session.OpenListing(c.before + NumberedEntries(3));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->HasHeader, c.header);
    EXPECT_EQ(list->Scroller->YRange, 3 + (c.header ? 1 : 0));
    EXPECT_EQ(list->Index->GetCount(), 3) << "the header is no entry";
    EXPECT_EQ(list->Selection, list->RowOfEntry(0)) << "the selection starts on the first entry";
    const std::vector<Row> rows = PaintedRows(list);
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(list->Scroller->YRange));
    const std::size_t firstEntry = c.header ? 1 : 0;
    EXPECT_EQ(Trimmed(rows[firstEntry].text), NumberedFirstLine(0));
    EXPECT_EQ(rows[firstEntry].bkColor, GetSysColor(COLOR_HIGHLIGHT));
    if (!c.header) continue;
    EXPECT_EQ(Trimmed(rows[0].text), c.shown);
    EXPECT_EQ(list->ShownRowText(0), Trimmed(rows[0].text));
    // A style of its own: neither an entry row's nor the selection's colours.
    EXPECT_EQ(rows[0].bkColor, GetSysColor(COLOR_BTNFACE));
    EXPECT_NE(rows[0].bkColor, rows[2].bkColor);
  }
}

TEST(HeaderRowTest, EnterOnTheHeaderRowOpensListingHeaderWithAllOfIt) {
  ViewerSession session;
  const std::string before = "\r\nWelcome to the board\r\n\r\n  Files of area 1\r\n";
  EntryListWindow* list = session.OpenListing(before + NumberedEntries(3));
  ASSERT_NE(list, nullptr);
  SendKey(list, VK_UP);
  ASSERT_EQ(list->Selection, 0);
  SendKey(list, VK_RETURN);
  const std::vector<TWindow*> header = session.ChildrenTitled("Listing Header");
  ASSERT_EQ(header.size(), 1u);
  auto* detail = dynamic_cast<EntryDetailWindow*>(header[0]);
  ASSERT_NE(detail, nullptr);
  Repaint(detail);
  std::vector<std::string> lines;
  for (std::int32_t n = 0; n < detail->DisplayLineCount(); ++n) lines.push_back(detail->ShownLineText(n));
  EXPECT_EQ(lines, (std::vector<std::string>{"", "Welcome to the board", "", "  Files of area 1"}));
  // It belongs to no entry: Goto from it only brings the list forward.
  EXPECT_EQ(detail->SelectedEntry(*list->Index), -1);
  session.Activate(list);
  SendKey(list, VK_DOWN);
  session.Activate(detail);
  session.Command(CM_GOTO);
  EXPECT_EQ(session.ActiveChild(), list);
  EXPECT_EQ(list->Selection, 1);
  SendKey(list, VK_UP);
  // Enter again brings the same window forward; Down and Enter open entry 0's.
  session.Activate(list);
  SendKey(list, VK_RETURN);
  EXPECT_EQ(session.ChildrenTitled("Listing Header").size(), 1u);
  session.Activate(list);
  SendKey(list, VK_DOWN);
  SendKey(list, VK_RETURN);
  EXPECT_EQ(session.ChildrenTitled("File Detail - F0000000.TXT").size(), 1u);
}

TEST(HeaderRowTest, GotoAndTheSearchCountEntriesAsBefore) {
  ViewerSession session;
  // "entry 1" is also in the header, which no hit comes from.
  EntryListWindow* list = session.OpenListing("Read entry 1 first\r\n" + NumberedEntries(30));
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(list->HasHeader);
  SearchResultsWindow* results = session.OpenResults("entry 12 ");
  ASSERT_NE(results, nullptr);
  ASSERT_EQ(results->Search->GetCount(), 1);
  EXPECT_EQ((*results->Search)[0].entry, 12);
  session.Activate(results);
  session.Command(CM_GOTO);
  EXPECT_EQ(session.ActiveChild(), list);
  EXPECT_EQ(list->Selection, list->RowOfEntry(12));
  EXPECT_EQ(Trimmed(list->ShownRowText(list->Selection)), NumberedFirstLine(12));
  // The status bar counts entries, not rows, and names the header row.
  EXPECT_EQ(list->StatusText(*list->Index), "Entry 13 of 30");
  // Home and Page Up land on the first entry; Up from it goes on to the header row.
  SendKey(list, VK_HOME);
  EXPECT_EQ(list->Selection, 1);
  SendKey(list, VK_DOWN, 3);
  SendKey(list, VK_PRIOR);
  EXPECT_EQ(list->Selection, 1);
  SendKey(list, VK_UP);
  EXPECT_EQ(list->Selection, 0);
  EXPECT_EQ(list->StatusText(*list->Index), "Listing Header");
  SendKey(list, VK_UP);
  EXPECT_EQ(list->Selection, 0);
}

TEST(HeaderRowTest, AListingWithoutEntriesShowsItsWholeTextInTheHeader) {
  struct Case {
    const char* name;
    std::string listing;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"a header only", "  Just a title\r\n", {"  Just a title"}},
      {"prose without file names", "no entries here\r\njust text\r\n\x1A\x1A", {"no entries here", "just text"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ViewerSession session;
    EntryListWindow* list = session.OpenListing(c.listing);
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->HasHeader);
    EXPECT_EQ(list->Scroller->YRange, 1);
    EXPECT_EQ(list->Selection, 0);
    EXPECT_EQ(Trimmed(list->ShownRowText(0)), c.lines[0]);
    session.Command(CM_DETAIL);
    const std::vector<TWindow*> header = session.ChildrenTitled("Listing Header");
    ASSERT_EQ(header.size(), 1u);
    auto* detail = dynamic_cast<EntryDetailWindow*>(header[0]);
    Repaint(detail);
    std::vector<std::string> lines;
    for (std::int32_t n = 0; n < detail->DisplayLineCount(); ++n) lines.push_back(detail->ShownLineText(n));
    EXPECT_EQ(lines, c.lines);
  }
}

}  // namespace
}  // namespace fylex_windows_test

namespace shell_test {
namespace {

using NoEntriesTest = ShellTest;

TEST_F(NoEntriesTest, TheUserIsToldOnceAtEachOpeningAndTheIndexIsNotAskedForAgain) {
  const std::string path = WriteListing("prose", "no entries here\r\njust text\r\n", false);
  const std::string told = "No file entries were found in prose.txt: no line begins with a file name such as README.TXT.";
  OpenThroughMenu(path, {IDOK});
  ASSERT_NE(frame->EntryList, nullptr);
  std::vector<std::string> texts;
  for (const MessageBoxRequest& box : script->boxes) texts.push_back(box.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"File is not indexed.  OK to proceed?", told}));
  EXPECT_TRUE(frame->EntryList->HasHeader);

  script->boxes.clear();
  OpenThroughMenu(path);
  ASSERT_NE(frame->EntryList, nullptr);
  texts.clear();
  for (const MessageBoxRequest& box : script->boxes) texts.push_back(box.text);
  EXPECT_EQ(texts, std::vector<std::string>{told}) << "no question: the index of no entries is valid";
}

}  // namespace
}  // namespace shell_test
