// What a screen reader reads of the list, results and detail windows: each client area a list whose
// items are the rows or display lines it shows, named by their text exactly as drawn, the selected
// row selected and focused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/windows_test_support.h"
#include "toolkit/scroller.h"
#include "toolkit/system.h"
#include "toolkit/testing.h"
#include "ui/entry_detail_window.h"
#include "ui/entry_list_window.h"
#include "ui/search_results_window.h"

namespace fylex_windows_test {
namespace {

std::vector<std::string> Names(const std::vector<AccessibleItemForTesting>& items) {
  std::vector<std::string> names;
  for (const AccessibleItemForTesting& item : items) names.push_back(item.name);
  return names;
}

// The names the window's rows are drawn with, from its drawing.
std::vector<std::string> DrawnRows(TWindow* window) {
  TextOutLog log;
  Repaint(window);
  std::vector<std::string> rows;
  for (const TextOutRecord& record : log.Of(window)) {
    if (!IsHighlighted(record) || rows.empty()) rows.push_back(record.text);
  }
  return rows;
}

std::string ListingOf(int entries) {
  std::string listing;
  for (int entry = 0; entry < entries; ++entry) {
    listing += Entry("FILE" + std::to_string(1000 + entry) + ".ZIP\tentry " + std::to_string(entry) + " caf\x82");
  }
  return listing;
}

TEST(AccessibleRowsTest, TheEntryListIsAListOfItsVisibleRowsWithTheSelectedOneSelectedAndFocused) {
  ViewerSession session;
  EntryListWindow* list = session.OpenListing(ListingOf(60));
  ASSERT_NE(list, nullptr);
  session.Activate(list);
  Repaint(list);
  std::string role;
  std::vector<AccessibleItemForTesting> items = AccessibleItemsForTesting(list->HWindow, &role);
  EXPECT_EQ(role, "list");
  const std::int32_t shown = (ClientHeight(list) + list->LineHeight - 1) / list->LineHeight;
  ASSERT_EQ(static_cast<std::int32_t>(items.size()), shown);
  ASSERT_LT(shown, 60) << "the window shows only some of the rows";
  // Decoded, the tab widened to the next multiple of 8, exactly as the row is drawn.
  EXPECT_TRUE(items[0].name.starts_with("FILE1000.ZIP    entry 0 café")) << items[0].name;
  for (std::size_t i = 0; i < items.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(items[i].listItem);
    EXPECT_TRUE(items[i].indexed);
    EXPECT_EQ(items[i].name, Trimmed(list->ShownRowText(static_cast<std::int32_t>(i))));
    EXPECT_EQ(items[i].selected, i == 0);
    EXPECT_EQ(items[i].focused, i == 0);
  }
  // What is drawn, but for the blanks that pad the row to the selection bar's width.
  EXPECT_EQ(Names(items).front(), Trimmed(DrawnRows(list).front()));

  // The 80-column screen's rows are named as that screen draws them.
  session.UseEightyColumns();
  Repaint(list);
  items = AccessibleItemsForTesting(list->HWindow);
  ASSERT_FALSE(items.empty());
  EXPECT_EQ(items[0].name, "FILE1000.ZIP\u25CBentry 0 café");

  // After scrolling and moving the selection, the items are the rows then shown.
  SendKey(list, VK_NEXT);
  SendKey(list, VK_DOWN);
  ProcessPendingEvents();
  items = AccessibleItemsForTesting(list->HWindow);
  ASSERT_FALSE(items.empty());
  const std::int32_t top = list->Scroller->YPos;
  EXPECT_GT(top, 0);
  EXPECT_EQ(items[0].name, Trimmed(list->ShownRowText(top)));
  std::size_t selected = items.size();
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].selected) selected = i;
  }
  ASSERT_LT(selected, items.size());
  EXPECT_EQ(static_cast<std::int32_t>(selected) + top, list->Selection);
  EXPECT_TRUE(items[selected].name.starts_with("FILE" + std::to_string(1000 + list->Selection))) << items[selected].name;
}

TEST(AccessibleRowsTest, ResultsAndDetailWindowsListWhatTheyShow) {
  ViewerSession session;
  ASSERT_NE(session.OpenListing(Entry("ONE.TXT  first\tmodem") + Entry("TWO.TXT  no") +
                                Entry("THREE.TXT  modem here") + Entry("   and a second line")),
            nullptr);
  SearchResultsWindow* results = session.OpenResults("modem");
  ASSERT_NE(results, nullptr);
  Repaint(results);
  std::vector<AccessibleItemForTesting> items = AccessibleItemsForTesting(results->HWindow);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_TRUE(items[0].name.starts_with("ONE.TXT  first  modem")) << items[0].name;
  EXPECT_TRUE(items[1].name.starts_with("THREE.TXT  modem here")) << items[1].name;
  EXPECT_TRUE(items[0].selected);
  EXPECT_FALSE(items[1].selected);

  SendKey(results, VK_DOWN);
  SendKey(results, VK_RETURN);
  ProcessPendingEvents();
  auto* detail = dynamic_cast<EntryDetailWindow*>(session.ActiveChild());
  ASSERT_NE(detail, nullptr);
  Repaint(detail);
  std::string role;
  items = AccessibleItemsForTesting(detail->HWindow, &role);
  EXPECT_EQ(role, "list");
  ASSERT_EQ(static_cast<std::int32_t>(items.size()), detail->DisplayLineCount());
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].name, Trimmed(detail->ShownLineText(0)));
  EXPECT_TRUE(items[0].name.starts_with("THREE.TXT  modem here")) << items[0].name;
  EXPECT_TRUE(items[1].name.starts_with("   and a second line")) << items[1].name;
  for (const AccessibleItemForTesting& item : items) EXPECT_FALSE(item.selected);
}

}  // namespace
}  // namespace fylex_windows_test
