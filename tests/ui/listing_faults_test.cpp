// The viewer when its listing changes on disk while it is open: rows and details that can no longer
// be read show as blanks, a search finishes with what it can read, and nothing else is disturbed.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/ui/shell_test_support.h"
#include "toolkit/gdi.h"
#include "toolkit/system.h"
#include "toolkit/testing.h"
#include "ui/entry_list_window.h"
#include "ui/search_results_window.h"

namespace shell_test {
namespace {

// Collects what TextOut drew into one window while it is alive.
class DrawnRows {
 public:
  explicit DrawnRows(HWND painted) : window(painted) {
    SetTextOutRecorder([this](const TextOutRecord& record) {
      if (record.window == this->window) rows.push_back(record.bytes);
    });
  }
  ~DrawnRows() { SetTextOutRecorder({}); }
  std::vector<std::string> rows;

 private:
  HWND window;
};

std::vector<std::string> Repaint(TWindow& window) {
  DrawnRows drawn(window.HWindow);
  InvalidateRect(window.HWindow, nullptr, TRUE);
  UpdateWindow(window.HWindow);
  return drawn.rows;
}

bool Blank(const std::string& row) {
  return std::all_of(row.begin(), row.end(), [](char c) { return c == ' ' || c == '\0'; });
}

class ListingFaultsTest : public ShellTest {
 protected:
  void OpenListingOf(int entries) {
    listingPath = dir.File("CHANGING.txt");
    WriteFile(listingPath, ListingText(entries));
    OpenThroughMenu(listingPath);
    ASSERT_NE(Frame().EntryList, nullptr);
  }
  std::string listingPath;
};

TEST_F(ListingFaultsTest, RowsBeyondATruncatedEndShowAsBlanksAndTheRestStays) {
  OpenListingOf(6);
  const std::vector<std::string> before = Repaint(*Frame().EntryList);
  ASSERT_EQ(before.size(), 6u);
  ASSERT_EQ(before[0].substr(0, 12), "FILE0000.ZIP");

  // Cut the listing in the middle of the third entry's first line.
  const std::int32_t third = Frame().Index[2];
  ASSERT_EQ(truncate(listingPath.c_str(), third + 4), 0);
  const std::vector<std::string> after = Repaint(*Frame().EntryList);
  ASSERT_EQ(after.size(), 6u);
  EXPECT_EQ(after[0], before[0]);
  EXPECT_EQ(after[1], before[1]);
  EXPECT_EQ(after[2].substr(0, 3), "FIL");  // what is left of the line, its last character blanked
  for (std::size_t row = 3; row < after.size(); ++row) {
    SCOPED_TRACE(row);
    EXPECT_TRUE(Blank(after[row]));
  }
  // Painting again after the end of the file was met shows the rows that are there the same way.
  EXPECT_EQ(Repaint(*Frame().EntryList), after);
}

TEST_F(ListingFaultsTest, ADeletedListingStaysReadableThroughTheOpenFile) {
  OpenListingOf(4);
  const std::vector<std::string> before = Repaint(*Frame().EntryList);
  ASSERT_EQ(unlink(listingPath.c_str()), 0);
  EXPECT_EQ(Repaint(*Frame().EntryList), before);
}

TEST_F(ListingFaultsTest, AGrownListingShowsTheEntriesOfItsIndexUnchanged) {
  OpenListingOf(3);
  const std::vector<std::string> before = Repaint(*Frame().EntryList);
  WriteFile(listingPath, ListingText(10));  // the same three entries and seven more
  EXPECT_EQ(Repaint(*Frame().EntryList), before);
}

TEST_F(ListingFaultsTest, ADetailWindowOfATruncatedEntryShowsWhatIsLeftAndNoMore) {
  OpenListingOf(4);
  Frame().EntryList->GotoEntry(3);
  SendMessage(Frame().EntryList->HWindow, WM_KEYDOWN, VK_RETURN, MAKELPARAM(1, 0));
  TWindow* detail = ActiveChild();
  ASSERT_NE(detail, nullptr);
  ASSERT_EQ(KindOf(detail), kEntryDetailKind);
  ASSERT_EQ(truncate(listingPath.c_str(), Frame().Index[3]), 0);
  const std::vector<std::string> lines = Repaint(*detail);
  for (const std::string& line : lines) EXPECT_TRUE(Blank(line)) << line;
}

TEST_F(ListingFaultsTest, ASearchOfATruncatedListingFinishesWithTheHitsItCouldRead) {
  listingPath = dir.File("SEARCHED.txt");
  WriteFile(listingPath, ListingWithWord(8, {1, 6}, "Kermit"));
  OpenThroughMenu(listingPath);
  ASSERT_NE(Frame().EntryList, nullptr);
  ASSERT_EQ(truncate(listingPath.c_str(), Frame().Index[4]), 0);

  script->textsToFind.push_back("kermit");
  Command(CM_FIND);
  ASSERT_FALSE(script->progressShown.empty());
  EXPECT_EQ(script->progressShown.back().percent, "100%");
  EXPECT_EQ(script->progressShown.back().hits, "1");
  std::vector<std::string> titles = ChildTitles();
  EXPECT_NE(std::find(titles.begin(), titles.end(), "Search Results - kermit"), titles.end());
}

}  // namespace
}  // namespace shell_test
