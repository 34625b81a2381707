// The viewer when its listing changes on disk while it is open: the first read that finds it no
// longer as it was indexed (cut, emptied or grown) asks once whether to index it again; kept as it
// is, rows and details that can no longer be read show as blanks, a search finishes with what it
// can read, and nothing else is disturbed. A file renamed over the listing's path is not the one read.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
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

constexpr const char* kChangedQuestion = "CHANGING.txt has changed since it was indexed. Reindex file?";

// `entries` entries whose first lines start "NEWnnnnn.ZIP": none of ListingText's.
std::string OtherListingText(int entries) {
  std::string text;
  for (int entry = 0; entry < entries; ++entry) {
    char line[64];
    std::snprintf(line, sizeof line, "NEW%05d.ZIP  another file\r\n", entry);
    text += line;
  }
  return text;
}

class ListingFaultsTest : public ShellTest {
 protected:
  void OpenListingOf(int entries) { OpenListingText(ListingText(entries)); }
  // Writes CHANGING.txt of `text`, indexes and shows it; forgets the boxes of the opening.
  void OpenListingText(const std::string& text) {
    listingPath = dir.File("CHANGING.txt");
    WriteFile(listingPath, text);
    OpenThroughMenu(listingPath);
    ASSERT_NE(Frame().EntryList, nullptr);
    script->boxes.clear();
    script->progressShown.clear();
  }
  // The texts of the message boxes shown since the listing was opened.
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const MessageBoxRequest& box : script->boxes) texts.push_back(box.text);
    return texts;
  }
  // The number of times the change was asked about.
  int Questions() const {
    const std::vector<std::string> texts = BoxTexts();
    return static_cast<int>(std::count(texts.begin(), texts.end(), kChangedQuestion));
  }
  // Pages down the entry list with the key, `pages` times, and lets it paint.
  void PageDown(int pages) {
    for (int page = 0; page < pages; ++page) SendKeyForTesting(Frame().EntryList->HWindow, VK_NEXT, 0);
    ProcessPendingEvents();
  }
  // Enter on the selected row, and what follows.
  void OpenSelectedDetail() {
    SendKeyForTesting(Frame().EntryList->HWindow, VK_RETURN, 0);
    ProcessPendingEvents();
  }
  // Closes the listing and its windows, for the next case of a table.
  void CloseChildrenAndForget() {
    (void)Frame().CloseChildren();
    ProcessPendingEvents();
    script->boxes.clear();
    script->progressShown.clear();
  }
  std::string listingPath;
};

TEST_F(ListingFaultsTest, RowsBeyondATruncatedEndShowAsBlanksAndTheRestStays) {
  OpenListingOf(6);
  const std::vector<std::string> before = Repaint(*Frame().EntryList);
  ASSERT_EQ(before.size(), 6u);
  ASSERT_EQ(before[0].substr(0, 12), "FILE0000.ZIP");

  // Cut the listing in the middle of the third entry's first line; kept as it is.
  script->boxAnswers = {IDCANCEL};
  const std::int32_t third = Frame().Index[2];
  ASSERT_EQ(truncate(listingPath.c_str(), third + 4), 0);
  const std::vector<std::string> after = Repaint(*Frame().EntryList);
  ProcessPendingEvents();
  ASSERT_EQ(BoxTexts(), std::vector<std::string>{kChangedQuestion});
  EXPECT_EQ(script->boxes[0].caption, "Reindex File");
  EXPECT_EQ(script->boxes[0].style, static_cast<UINT>(MB_OKCANCEL | MB_ICONQUESTION));
  ASSERT_EQ(after.size(), 6u);
  EXPECT_EQ(after[0], before[0]);
  EXPECT_EQ(after[1], before[1]);
  EXPECT_EQ(after[2].substr(0, 3), "FIL");  // what is left of the line, its last character blanked
  for (std::size_t row = 3; row < after.size(); ++row) {
    SCOPED_TRACE(row);
    EXPECT_TRUE(Blank(after[row]));
  }
  // Painting again after the end of the file was met shows the rows that are there the same way,
  // and asks nothing more.
  EXPECT_EQ(Repaint(*Frame().EntryList), after);
  ProcessPendingEvents();
  EXPECT_EQ(script->boxes.size(), 1u);
}

TEST_F(ListingFaultsTest, ADeletedListingStaysReadableThroughTheOpenFile) {
  OpenListingOf(4);
  const std::vector<std::string> before = Repaint(*Frame().EntryList);
  ASSERT_EQ(unlink(listingPath.c_str()), 0);
  EXPECT_EQ(Repaint(*Frame().EntryList), before);
  ProcessPendingEvents();
  EXPECT_TRUE(script->boxes.empty()) << "the listing read is as it was indexed";
}

TEST_F(ListingFaultsTest, AGrownListingShowsTheEntriesOfItsIndexUnchanged) {
  OpenListingOf(3);
  const std::vector<std::string> before = Repaint(*Frame().EntryList);
  script->boxAnswers = {IDCANCEL};
  WriteFile(listingPath, ListingText(10));  // the same three entries and seven more
  EXPECT_EQ(Repaint(*Frame().EntryList), before);
  ProcessPendingEvents();
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{kChangedQuestion}) << "its length is no longer its index's";
  EXPECT_EQ(Repaint(*Frame().EntryList), before);
}

TEST_F(ListingFaultsTest, ADetailWindowOfATruncatedEntryShowsWhatIsLeftAndNoMore) {
  OpenListingOf(4);
  Frame().EntryList->GotoEntry(3);
  SendMessage(Frame().EntryList->HWindow, WM_KEYDOWN, VK_RETURN, MAKELPARAM(1, 0));
  TWindow* detail = ActiveChild();
  ASSERT_NE(detail, nullptr);
  ASSERT_EQ(KindOf(detail), kEntryDetailKind);
  script->boxAnswers = {IDCANCEL};
  ASSERT_EQ(truncate(listingPath.c_str(), Frame().Index[3]), 0);
  const std::vector<std::string> lines = Repaint(*detail);
  for (const std::string& line : lines) EXPECT_TRUE(Blank(line)) << line;
  ProcessPendingEvents();
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"CHANGING.txt has changed since it was indexed. Reindex file?"});
  EXPECT_EQ(ActiveChild(), detail) << "the window stays";
}

TEST_F(ListingFaultsTest, ASearchOfATruncatedListingFinishesWithTheHitsItCouldRead) {
  listingPath = dir.File("SEARCHED.txt");
  WriteFile(listingPath, ListingWithWord(8, {1, 6}, "Kermit"));
  OpenThroughMenu(listingPath);
  ASSERT_NE(Frame().EntryList, nullptr);
  script->boxes.clear();
  ASSERT_EQ(truncate(listingPath.c_str(), Frame().Index[4]), 0);

  // Asked before the search; kept as it is, the search reads what it can and says how far it got.
  script->boxAnswers = {IDCANCEL};
  script->textsToFind.push_back("kermit");
  Command(CM_FIND);
  ASSERT_EQ(BoxTexts(), std::vector<std::string>{"SEARCHED.txt has changed since it was indexed. Reindex file?"});
  ASSERT_FALSE(script->progressShown.empty());
  EXPECT_NE(script->progressShown.back().percent, "100%");
  EXPECT_EQ(script->progressShown.back().hits, "1");
  std::vector<std::string> titles = ChildTitles();
  EXPECT_NE(std::find(titles.begin(), titles.end(), "Search Results - kermit"), titles.end());
}

// Cut while shown, the listing is asked about at the first read that meets the cut, whichever
// window makes it; OK indexes it afresh and the list shows what it holds now.
TEST_F(ListingFaultsTest, ACutMetByScrollingOrADetailWindowIsAskedOnceAndOkShowsTheNewEntries) {
  struct Case {
    const char* name;
    bool byDetail;  // the read that meets the cut: a detail window's, or the rows paged to
  };
  for (const Case& c : {Case{"scrolled", false}, Case{"detail window", true}}) {
    SCOPED_TRACE(c.name);
    OpenListingOf(200);
    Frame().EntryList->GotoEntry(Frame().EntryList->RowOfEntry(150));
    ProcessPendingEvents();
    // What replaces it in place: fewer entries, none of them the old ones.
    WriteFile(listingPath, OtherListingText(7));
    script->boxAnswers = {IDOK};
    if (c.byDetail) {
      OpenSelectedDetail();
    } else {
      PageDown(3);
    }
    ASSERT_EQ(BoxTexts(), std::vector<std::string>{kChangedQuestion});
    ASSERT_NE(Frame().EntryList, nullptr);
    EXPECT_EQ(Frame().Index.GetCount(), 7);
    EXPECT_EQ(Frame().EntryList->ShownRowText(Frame().EntryList->RowOfEntry(0)).substr(0, 12), "NEW00000.ZIP");
    EXPECT_EQ(ReadFile(dir.File("CHANGING.zvx")), EngineIndexBytes(listingPath)) << "its index is written";
    EXPECT_EQ(ChildTitles().size(), 1u) << "the old listing's windows are closed";
    // The new opening is watched afresh: unchanged, it asks nothing; cut again, it asks again.
    PageDown(2);
    EXPECT_EQ(script->boxes.size(), 1u);
    script->boxAnswers = {IDCANCEL};
    ASSERT_EQ(truncate(listingPath.c_str(), 10), 0);
    (void)Repaint(*Frame().EntryList);
    ProcessPendingEvents();
    EXPECT_EQ(Questions(), 2);
    CloseChildrenAndForget();
  }
}

// Indexed again after it changed, the listing's windows are on the screen its new text asks for: the
// PC's black once it holds colour codes, the window's colours once it holds none.
TEST_F(ListingFaultsTest, AListingIndexedAgainTakesTheScreenOfWhatItHoldsNow) {
  const std::string coloured = "\x1b[1;33mCOLOUR.ZIP\x1b[0m  a coloured name\r\n" + OtherListingText(3);
  struct Case {
    const char* name;
    std::string before;
    std::string after;
  };
  const Case cases[] = {{"codes added", ListingText(40), coloured},
                        {"codes gone", coloured + ListingText(40), OtherListingText(5)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenListingText(c.before);
    const bool colouredBefore = c.before.find('\x1b') != std::string::npos;
    ASSERT_EQ(Frame().EntryList->DrawsOnPcScreen(), colouredBefore);
    WriteFile(listingPath, c.after);
    script->boxAnswers = {IDOK};
    PageDown(3);
    ASSERT_EQ(BoxTexts(), std::vector<std::string>{kChangedQuestion});
    ASSERT_NE(Frame().EntryList, nullptr);
    EXPECT_EQ(Frame().EntryList->DrawsOnPcScreen(), !colouredBefore);
    CloseChildrenAndForget();
  }
}

// Emptied, the listing is asked about; OK indexes it to no entries and says so.
TEST_F(ListingFaultsTest, AnEmptiedListingIsAskedAboutAndOkShowsNoEntries) {
  OpenListingOf(30);
  ASSERT_EQ(truncate(listingPath.c_str(), 0), 0);
  script->boxAnswers = {IDOK, IDOK};
  (void)Repaint(*Frame().EntryList);
  ProcessPendingEvents();
  const std::vector<std::string> texts = BoxTexts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], kChangedQuestion);
  EXPECT_EQ(texts[1].rfind("No file entries were found in CHANGING.txt", 0), 0u) << texts[1];
  ASSERT_NE(Frame().EntryList, nullptr);
  EXPECT_EQ(Frame().Index.GetCount(), 0);
}

// Cancel keeps the windows of the listing as they are, and nothing the user does with it afterwards
// (scrolling, detail windows, Find, the results' detail windows) asks again during that opening.
TEST_F(ListingFaultsTest, CancelKeepsShowingWhatCanBeReadAndIsNotAskedAgain) {
  OpenListingText(ListingWithWord(120, {3, 100}, "Kermit"));
  ASSERT_EQ(truncate(listingPath.c_str(), Frame().Index[50]), 0);
  script->boxAnswers = {IDCANCEL};
  PageDown(4);
  ASSERT_EQ(BoxTexts(), std::vector<std::string>{kChangedQuestion});
  EXPECT_EQ(Frame().Index.GetCount(), 120) << "the index is kept";

  OpenSelectedDetail();
  Frame().EntryList->GotoEntry(Frame().EntryList->RowOfEntry(3));
  OpenSelectedDetail();
  script->textsToFind.push_back("kermit");
  Command(CM_FIND);
  ProcessPendingEvents();
  EXPECT_EQ(script->boxes.size(), 1u);
  // The search reads what is left: entry 3's hit, in the 50 entries before the cut, and the
  // share of the listing they were.
  ASSERT_FALSE(script->progressShown.empty());
  EXPECT_EQ(script->progressShown.back().hits, "1");
  EXPECT_EQ(script->progressShown.back().count, "50");
  EXPECT_EQ(script->progressShown.back().percent,
            std::to_string(std::int64_t{Frame().Index[50]} * 100 / Frame().Index.GetListingLength()) + "%");
  const std::vector<std::string> titles = ChildTitles();
  EXPECT_NE(std::find(titles.begin(), titles.end(), "Search Results - kermit"), titles.end());
  EXPECT_EQ(Frame().EntryList->ShownRowText(Frame().EntryList->RowOfEntry(3)).substr(0, 12), "FILE0003.ZIP");
}

// A listing cut while Find searches it ends the search at once with the question, whether the
// engine's threads or the sliced search read it; OK indexes it again and shows no hits of the file
// that changed, Cancel lists the hits read before the cut.
TEST_F(ListingFaultsTest, ACutWhileFindSearchesEndsItWithTheQuestion) {
  struct Case {
    const char* name;
    bool threaded;
    int answer;
  };
  const Case cases[] = {{"threads, OK", true, IDOK},
                        {"threads, Cancel", true, IDCANCEL},
                        {"slices, OK", false, IDOK},
                        {"slices, Cancel", false, IDCANCEL}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text =
        c.threaded ? ThreadedListingText(std::size_t{12} << 20) : ListingWithWord(3000, {5, 2900}, "Common");
    OpenListingText(text);
    const std::int32_t entries = Frame().Index.GetCount();
    // Cut to a tenth at the search's second pump, once it has begun reading.
    bool cut = false;
    script->onPump = [&](ProgressDialog& dialog, int pump) {
      if (dynamic_cast<SearchProgressDialog*>(&dialog) != nullptr && pump == 2 && !cut) {
        ASSERT_EQ(truncate(listingPath.c_str(), static_cast<off_t>(text.size() / 10)), 0);
        cut = true;
      }
    };
    script->progressShown.clear();
    script->boxAnswers = {c.answer};
    script->textsToFind.push_back("common");
    Command(CM_FIND);
    script->onPump = nullptr;
    ASSERT_TRUE(cut);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{kChangedQuestion});
    const std::vector<std::string> titles = ChildTitles();
    const bool results = std::find(titles.begin(), titles.end(), "Search Results - common") != titles.end();
    if (c.answer == IDOK) {
      EXPECT_FALSE(results) << "no hits of the listing that changed";
      ASSERT_NE(Frame().EntryList, nullptr);
      EXPECT_LT(Frame().Index.GetCount(), entries / 5) << "indexed as it is now";
    } else {
      EXPECT_TRUE(results) << "the hits read before the cut";
      EXPECT_EQ(Frame().Index.GetCount(), entries);
    }
    // The search did not wait for OK: the question ended it.
    for (const ProgressShown& shown : script->progressShown) {
      EXPECT_EQ(shown.caption.find("Search"), std::string::npos) << shown.caption << " " << shown.percent;
    }
    CloseChildrenAndForget();
  }
}

// A question found while a dialog is up waits for it to end, and comes once.
TEST_F(ListingFaultsTest, AChangeFoundUnderADialogIsAskedWhenItEnds) {
  OpenListingOf(20);
  std::size_t boxesUnderTheDialog = 99;
  script->beforeAnswer = [&](TDialog&) {
    ASSERT_EQ(truncate(listingPath.c_str(), 100), 0);
    (void)Repaint(*Frame().EntryList);
    ProcessPendingEvents();
    boxesUnderTheDialog = script->boxes.size();
  };
  script->boxAnswers = {IDCANCEL};
  Command(CM_ABOUT);
  script->beforeAnswer = nullptr;
  ProcessPendingEvents();
  EXPECT_EQ(boxesUnderTheDialog, 0u);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{kChangedQuestion});
}

// Nothing is asked while the listing is as it was indexed, whatever is done with it; the same
// opening asks as soon as it is cut (the watch was there all along).
TEST_F(ListingFaultsTest, AnUnchangedListingIsNeverAskedAbout) {
  OpenListingText(ListingWithWord(400, {3, 390}, "Kermit"));
  PageDown(20);
  SendKeyForTesting(Frame().EntryList->HWindow, VK_END, 0);
  OpenSelectedDetail();
  script->textsToFind.push_back("kermit");
  Command(CM_FIND);
  ASSERT_FALSE(script->progressShown.empty());
  EXPECT_EQ(script->progressShown.back().percent, "100%");
  EXPECT_EQ(script->progressShown.back().hits, "2");
  TWindow* results = ActiveChild();
  ASSERT_EQ(KindOf(results), kSearchResultsKind);
  SendKeyForTesting(results->HWindow, VK_RETURN, 0);
  ProcessPendingEvents();
  EXPECT_EQ(KindOf(ActiveChild()), kEntryDetailKind);
  EXPECT_TRUE(script->boxes.empty());

  script->boxAnswers = {IDCANCEL};
  ASSERT_EQ(truncate(listingPath.c_str(), 1000), 0);
  (void)Repaint(*Frame().EntryList);
  ProcessPendingEvents();
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{kChangedQuestion});
}

// Another file renamed over the listing's path is not read: the windows go on reading the file that
// was opened, as it was indexed, and nothing is asked.
TEST_F(ListingFaultsTest, AFileRenamedOverTheListingIsNotAskedAboutAndTheOpenedOneIsShown) {
  OpenListingOf(40);
  const std::vector<std::string> before = Repaint(*Frame().EntryList);
  WriteFile(dir.File("other"), OtherListingText(3));
  std::filesystem::rename(dir.File("other"), listingPath);
  PageDown(2);
  OpenSelectedDetail();
  TWindow* detail = ActiveChild();
  ASSERT_EQ(KindOf(detail), kEntryDetailKind);
  EXPECT_EQ(GetWindowText(detail->HWindow).rfind("File Detail - FILE00", 0), 0u) << GetWindowText(detail->HWindow);
  Frame().EntryList->GotoEntry(0);
  EXPECT_EQ(Repaint(*Frame().EntryList), before);
  ProcessPendingEvents();
  EXPECT_TRUE(script->boxes.empty());
}

}  // namespace
}  // namespace shell_test
