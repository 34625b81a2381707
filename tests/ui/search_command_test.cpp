// Find: the input box, the search under its progress dialog, and the results window it opens only
// when the search ended with hits.
#include <algorithm>
#include <array>
#include <cstdlib>

#include "engine/listing_index.h"
#include "engine/listing_search.h"
#include "engine/listing_stream.h"
#include "tests/ui/shell_test_support.h"
#include "toolkit/common_dialogs.h"
#include "toolkit/system.h"
#include "toolkit/testing.h"
#include "ui/entry_list_window.h"
#include "ui/search_results_window.h"

namespace shell_test {
namespace {

// Drives the Find command from the frame's menu to its outcome. A listing goes in with a ready
// index, a scripted answer goes to the input box, and the tests then read the figures the finished
// dialog showed and the results windows left among the frame's children. The script is the state
// they share: its records pile up until a test clears them, and its hooks act while the command is
// still running. The later tests compare the sliced search with the timed and threaded ones, and
// call the progress dialog directly to check its three columns.
class FindTest : public ShellTest {
 protected:
  // Opens a listing of `text` with a valid index, so that Find has an entry list to search.
  void OpenIndexed(const std::string& name, const std::string& text) {
    listing = WriteListing(name, text, true);
    OpenThroughMenu(listing);
    ASSERT_NE(frame->EntryList, nullptr);
    // Messages from opening are dropped, so the boxes a test counts later come from Find alone.
    script->boxes.clear();
  }
  // The answer is queued before the command, because the input box asks for it while Command is
  // still running. When Command returns, the search has ended and its results window, if it gets
  // one, is already open, so tests check straight away.
  void Find(const std::string& text) {
    script->textsToFind.push_back(text);
    Command(CM_FIND);
  }
  // Picks the results windows out of the frame's children and keeps the order Children gives.
  // Tests rely on the newest one coming last. The pointers hold only as long as the windows stay
  // open, so the list is fetched again after a close.
  std::vector<SearchResultsWindow*> ResultsWindows() {
    std::vector<SearchResultsWindow*> windows;
    for (TWindow* child : Children()) {
      if (auto* results = dynamic_cast<SearchResultsWindow*>(child)) windows.push_back(results);
    }
    return windows;
  }
  // Path of the listing opened last; the threaded test opens it a second time through its own
  // stream.
  std::string listing;
};

// Regression: with the focus gone when the progress dialog closes, the results window of a search
// made from a maximised list was not asked to open maximised.
TEST_F(FindTest, TheResultsWindowOpensMaximisedAfterAMaximisedListWhenNothingHasTheFocus) {
  OpenIndexed("maximised", ListingWithWord(20, {4, 9}, "Modem"));
  SendMessage(frame->EntryList->HWindow, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  ProcessPendingEvents();
  ASSERT_TRUE(IsZoomed(frame->EntryList->HWindow));
  Find("Modem");
  ASSERT_EQ(ResultsWindows().size(), 1u);
  // The style shows what was asked for at creation, the next check what the window became. A
  // window maximised by some later step would pass only the second.
  EXPECT_NE(ResultsWindows()[0]->Attr.Style & WS_MAXIMIZE, 0u);
  EXPECT_TRUE(IsZoomed(ResultsWindows()[0]->HWindow));

  // Not maximised: neither is the next results window.
  SendMessage(ResultsWindows()[0]->HWindow, WM_SYSCOMMAND, SC_RESTORE, 0);
  ProcessPendingEvents();
  // The second search starts from the active child, which is now the restored results window and
  // not the entry list.
  ASSERT_FALSE(IsZoomed(ActiveChild()->HWindow));
  Find("Modem");
  ASSERT_EQ(ResultsWindows().size(), 2u);
  EXPECT_EQ(ResultsWindows()[1]->Attr.Style & WS_MAXIMIZE, 0u);
}

TEST_F(FindTest, AsksWithItsCaptionPromptAndA79ByteBuffer) {
  OpenIndexed("asks", ListingText(5));
  // Cancelling ends the command at the input box, which is all that this test looks at.
  Find(DialogScript::kCancelInput);
  EXPECT_EQ(script->inputDialogs, 1);
  EXPECT_EQ(script->inputCaption, "Search");
  EXPECT_EQ(script->inputPrompt, "Enter text to search for.");
  // 79 bytes are 78 characters and the terminating zero.
  EXPECT_EQ(script->inputBufferSize, 79);
}

TEST_F(FindTest, TextInThreeEntriesGivesOneWindowWithThreeRows) {
  // Entry 12 holds the text twice: one row per entry.
  std::string text = ListingWithWord(40, {3, 12, 30}, "Modem");
  const std::string twice = "Sample file number 12 Modem";
  // The search ignores case, so MODEM is a second match within entry 12. Were the generated
  // wording to change, find would return npos and replace would throw, so the test cannot go on
  // without its doubled word.
  text.replace(text.find(twice), twice.size(), twice + " and MODEM again");
  OpenIndexed("three", text);
  // A window that repaints while the finished dialog waits may meet the end of the listing.
  script->onProgressIdle = [this](ProgressDialog& dialog) {
    // The figures are read before the click, since OK ends the dialog. This is the one record that
    // the size check below expects.
    script->progressShown.push_back(ReadProgress(dialog));
    // Leaves the shared stream as a read past its end would. With failbit set further reads fail,
    // so Find has to clear the flags before the results window reads its rows; the check on good()
    // below depends on this line.
    frame->Listing.setstate(std::ios::eofbit | std::ios::failbit);
    ClickButton(dialog, IDOK);
  };

  Find("modem");

  ASSERT_EQ(script->progressShown.size(), 1u);
  const ProgressShown& shown = script->progressShown[0];
  EXPECT_EQ(shown.caption, "Search for \"modem\"");
  EXPECT_EQ(shown.thirdLabel, "# of hits");
  EXPECT_EQ(shown.count, "40");
  EXPECT_EQ(shown.percent, "100%");
  EXPECT_EQ(shown.hits, "3");
  EXPECT_EQ(shown.buttonId, IDOK);
  EXPECT_FALSE(shown.hasCancelControl);

  const std::vector<SearchResultsWindow*> results = ResultsWindows();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(GetWindowText(results[0]->HWindow), "Search Results - modem");
  ASSERT_EQ(results[0]->Search->GetCount(), 3);
  std::vector<std::int32_t> entries;
  for (std::int32_t hit = 0; hit < 3; ++hit) {
    // Hits are packed records: the field is copied before it is handed on by reference.
    const std::int32_t entry = (*results[0]->Search)[hit].entry;
    entries.push_back(entry);
  }
  // Entry numbers count from zero, and 12 appears once although its line matches twice.
  EXPECT_EQ(entries, (std::vector<std::int32_t>{3, 12, 30}));
  EXPECT_EQ(ActiveChild(), results[0]);
  EXPECT_EQ(frame->SearchDialog, nullptr);
  EXPECT_TRUE(frame->Listing.good()) << "the stream's flags are reset for the windows";
  EXPECT_TRUE(script->boxes.empty());
}

TEST_F(FindTest, HitsThatCannotAllBeKeptAreToldAndThoseFoundShown) {
  // Each of the 2300 entries matches, so the number of hits outgrows the memory allowed below.
  std::vector<int> every;
  for (int entry = 0; entry < 2300; ++entry) every.push_back(entry);
  OpenIndexed("many", ListingWithWord(2300, every, "Modem"));
  {
    // The temporary search is made only to ask how large its hit block is. The limit lives in this
    // inner scope, so that opening the listing before it and reading the results after it are not
    // held to it.
    const HeapLimit limit(ListingSearch(nullptr).GetBlockBytes());
    Find("modem");
  }
  const std::vector<SearchResultsWindow*> results = ResultsWindows();
  ASSERT_EQ(results.size(), 1u) << "the hits found so far are shown";
  // 2000 of the 2300 hits are kept and the last 300 dropped; the message must name the same
  // number.
  EXPECT_EQ(results[0]->Search->GetCount(), 2000);
  ASSERT_EQ(script->boxes.size(), 1u);
  EXPECT_EQ(script->boxes[0].caption, "Fylex");
  EXPECT_NE(script->boxes[0].text.find("Not every hit could be kept in memory"), std::string::npos)
      << script->boxes[0].text;
  EXPECT_NE(script->boxes[0].text.find("first 2000"), std::string::npos) << script->boxes[0].text;
}

TEST_F(FindTest, EndsWithoutAWindowWhenNothingIsFoundOrTheSearchIsCancelled) {
  // The hits lie near the start, in the middle and near the end, so a cancelled search may already
  // hold some and must still open no window.
  OpenIndexed("nothing", ListingWithWord(1000, {5, 500, 995}, "Xylophone"));
  struct Case {
    const char* name;
    const char* text;
    bool cancel;
    // Null for the cancelled case, which never reaches the finished figures and so never compares
    // them.
    const char* hits;
  };
  for (const Case& c : {Case{"no hit", "absent words", false, "0"},
                        Case{"cancelled after a slice", "Xylophone", true, nullptr}}) {
    SCOPED_TRACE(c.name);
    script->progressShown.clear();
    std::int32_t searchedWhenCancelled = -1;
    script->onPump = [&](ProgressDialog& dialog, int pump) {
      // Waits for the second pump, by when the search has begun but not finished; the bounds
      // checked below, above 0 and under 1000, confirm it.
      if (!c.cancel || pump != 2) return;
      // The cast holds because this hook is set after the listing was opened with its index, so
      // the only progress dialog it meets is Find's. The position is read before the click that
      // ends the search.
      searchedWhenCancelled = static_cast<SearchProgressDialog&>(dialog).SearchObject->GetNextEntry();
      ClickButton(dialog, IDCANCEL);
    };

    Find(c.text);

    EXPECT_TRUE(ResultsWindows().empty());
    // The one child left is the entry list.
    EXPECT_EQ(Children().size(), 1u);
    EXPECT_TRUE(script->boxes.empty()) << "no message either way";
    EXPECT_EQ(frame->SearchDialog, nullptr);
    if (c.cancel) {
      EXPECT_GT(searchedWhenCancelled, 0);
      EXPECT_LT(searchedWhenCancelled, 1000);
      EXPECT_TRUE(script->progressShown.empty());
    } else {
      ASSERT_EQ(script->progressShown.size(), 1u);
      EXPECT_EQ(script->progressShown[0].count, "1000");
      EXPECT_EQ(script->progressShown[0].percent, "100%");
      EXPECT_EQ(script->progressShown[0].hits, c.hits);
    }
  }
  // The hook refers to the loop's case and counter, which are gone by now, so it must not be
  // called again.
  script->onPump = nullptr;
}

TEST_F(FindTest, CancelledOrEmptyInputStartsNoSearch) {
  OpenIndexed("input", ListingText(10));
  for (const char* answer : {DialogScript::kCancelInput, ""}) {
    SCOPED_TRACE(answer == DialogScript::kCancelInput ? "cancelled" : "empty text");
    Find(answer);
    EXPECT_TRUE(script->progressShown.empty());
    EXPECT_EQ(Children().size(), 1u);
  }
  // The count runs on over both cases: the box was shown once for each answer.
  EXPECT_EQ(script->inputDialogs, 2);
}

TEST_F(FindTest, WindowsThatCannotBeMadeLeaveNoResultsWindow) {
  OpenIndexed("unmade", ListingWithWord(30, {7, 8}, "Parrot"));
  // Two creations can fail, and the hooks below place the failure by the dialog that has just been
  // handled.
  struct Case {
    const char* name;
    bool progressDialogFails;
  };
  for (const Case& c : {Case{"the progress dialog", true}, Case{"the results window", false}}) {
    SCOPED_TRACE(c.name);
    script->boxes.clear();
    script->progressShown.clear();
    // Once the input box is answered the next window made is the progress dialog; once the
    // finished progress dialog goes idle, it is the results window.
    script->afterAnswer = [&](TDialog& dialog) {
      // The failure is armed only after the input box is done with; armed earlier, it could hit
      // the input box itself.
      if (c.progressDialogFails && dynamic_cast<TInputDialog*>(&dialog) != nullptr) FailNextWindowCreations(1);
    };
    script->beforeAnswer = [&](TDialog& dialog) {
      // Here the progress dialog already exists, so the single failure falls on the next window
      // made, the one for the results.
      if (!c.progressDialogFails && dynamic_cast<SearchProgressDialog*>(&dialog) != nullptr) {
        FailNextWindowCreations(1);
      }
    };

    Find("parrot");

    EXPECT_TRUE(ResultsWindows().empty());
    EXPECT_EQ(frame->SearchDialog, nullptr);
    ASSERT_EQ(script->boxes.size(), 1u) << "the toolkit's report";
    EXPECT_EQ(script->boxes[0].caption, "Fylex");
    // Without its dialog the search shows no figures; in the other case it ran to its end and
    // showed them once before the results window failed.
    EXPECT_EQ(script->progressShown.size(), c.progressDialogFails ? 0u : 1u);
  }
  // Both hooks refer to the loop's case, which no longer exists.
  script->beforeAnswer = nullptr;
  script->afterAnswer = nullptr;
}

TEST_F(FindTest, TwoFindsForOneTextGiveTwoWindowsTheSecondNumbered) {
  OpenIndexed("twice", ListingWithWord(20, {4}, "Gopher"));
  Find("Gopher");
  Find("Gopher");
  const std::vector<SearchResultsWindow*> results = ResultsWindows();
  ASSERT_EQ(results.size(), 2u);
  EXPECT_NE(results[0], results[1]);
  // Each window has a search object of its own, so neither depends on the other's hits.
  EXPECT_NE(results[0]->Search.get(), results[1]->Search.get());
  EXPECT_EQ(GetWindowText(results[0]->HWindow), "Search Results - Gopher");
  EXPECT_EQ(GetWindowText(results[1]->HWindow), "Search Results - Gopher (2)");
  EXPECT_EQ(ActiveChild(), results[1]);
}

TEST_F(FindTest, ANumberFreedByAClosedWindowIsTakenAgain) {
  OpenIndexed("thrice", ListingWithWord(20, {4}, "zmodem"));
  for (int n = 0; n < 3; ++n) Find("zmodem");
  std::vector<SearchResultsWindow*> results = ResultsWindows();
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(GetWindowText(results[2]->HWindow), "Search Results - zmodem (3)");
  // Closing the middle window leaves the plain caption and (3) in use, and frees 2.
  SystemClose(results[1]->HWindow);
  ProcessPendingEvents();
  Find("zmodem");
  // Read anew, since the old list still holds a pointer to the closed window.
  results = ResultsWindows();
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(GetWindowText(results.back()->HWindow), "Search Results - zmodem (2)");
  // Finds the same entry as before, yet gets no number: only captions spelled exactly alike count
  // as the same.
  Find("ZMODEM");
  EXPECT_EQ(GetWindowText(ResultsWindows().back()->HWindow), "Search Results - ZMODEM")
      << "captions are told apart as typed";
}

TEST_F(FindTest, TextIsTakenAsTypedUpTo78Characters) {
  std::string text78 = "A description that runs on and on, long enough to fill the whole input box";
  // The sentence has 74 characters, so four exclamation marks fill it up to 78.
  text78.resize(78, '!');
  std::string listingText = ListingText(8);
  // The Z stands where a 79th character would have to match. If the Q typed in the second case
  // were accepted, the text would be found nowhere, so one hit proves that it was refused.
  listingText += "LONGLINE.TXT  " + text78 + "Z\r\n";
  listingText += "BLANKS.TXT    three   blanks\r\n";
  OpenIndexed("typed", listingText);
  struct Case {
    const char* name;
    std::string typed;
    std::string searched;
    const char* hits;
    std::string number = "";  // the caption's number: the text was searched for before
  };
  const Case cases[] = {
      {"78 characters", text78, text78, "1"},
      {"a 79th is refused", text78 + "Q", text78, "1", " (2)"},
      {"mixed case, found in either case", "lOnGlInE", "lOnGlInE", "1"},
      // Three blanks stand in each generated entry (before the size) and in BLANKS.TXT.
      {"blanks alone", "   ", "   ", "9"},
      {"a leading blank is kept", " three", " three", "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared for each case, so that index 0 is this case's dialog. The results windows stay open,
    // which is why the second case gets the number 2.
    script->progressShown.clear();
    Find(c.typed);
    ASSERT_EQ(script->progressShown.size(), 1u);
    const std::string& caption = script->progressShown[0].caption;
    if (c.searched.size() < 20) {
      EXPECT_EQ(caption, "Search for \"" + c.searched + "\"");
    } else {
      // Too long for the dialog's title bar: shortened in the middle, both ends kept.
      EXPECT_EQ(caption.find("Search for \"" + c.searched.substr(0, 3)), 0u) << caption;
      EXPECT_NE(caption.find("\u2026"), std::string::npos) << caption;
      // The last three characters are the text's last two and the closing quote: for the
      // 78-character text, two exclamation marks and the quote.
      EXPECT_EQ(caption.substr(caption.size() - 3), c.searched.substr(c.searched.size() - 2) + "\"") << caption;
      EXPECT_LT(caption.size(), c.searched.size());
    }
    EXPECT_EQ(script->progressShown[0].hits, c.hits);
    ASSERT_FALSE(ResultsWindows().empty());
    // Unlike the dialog's caption, the results window's is expected with the whole text, even at
    // 78 characters.
    EXPECT_EQ(GetWindowText(ResultsWindows().back()->HWindow), "Search Results - " + c.searched + c.number);
  }
}

TEST_F(FindTest, CaptionNamesTheTextInDoubleQuotes) {
  OpenIndexed("disk", ListingWithWord(6, {2}, "disk"));
  Find("disk");
  ASSERT_EQ(script->progressShown.size(), 1u);
  EXPECT_EQ(script->progressShown[0].caption, "Search for \"disk\"");
}

TEST_F(FindTest, FirstNumberCountsTheEntriesSearched) {
  // The only hit is in entry 499, the last one, so finding it and counting 500 show that the
  // search went right to the end.
  OpenIndexed("fivehundred", ListingWithWord(500, {499}, "Lastone"));
  std::vector<std::string> countsDuringRun;
  script->onPump = [&](ProgressDialog& dialog, int) {
    countsDuringRun.push_back(GetWindowText(dialog.CountText->HWindow));
  };
  Find("lastone");
  ASSERT_EQ(script->progressShown.size(), 1u);
  EXPECT_EQ(script->progressShown[0].count, "500");
  EXPECT_EQ(script->progressShown[0].hits, "1");
  ASSERT_FALSE(countsDuringRun.empty());
  // The first pump comes before any entry has been counted.
  EXPECT_EQ(countsDuringRun.front(), "0");
}

TEST_F(FindTest, SearchWhileInactiveKeepsLargeSlices) {
  OpenIndexed("inactive", ListingWithWord(3000, {150, 2999}, "Halfway"));
  std::vector<std::int32_t> searchedAtPump;
  script->onPump = [&](ProgressDialog& dialog, int pump) {
    searchedAtPump.push_back(static_cast<SearchProgressDialog&>(dialog).SearchObject->GetNextEntry());
    // Tells the dialog that it is inactive without moving the focus, so the rest of the search
    // runs as it would behind another window.
    if (pump == 1) SendMessage(dialog.HWindow, WM_ACTIVATE, WA_INACTIVE, 0);
  };
  Find("halfway");
  // One slice a turn (the script's clock): each takes the entries within 32,767 bytes, hundreds of
  // them, whatever the focus.
  ASSERT_GE(searchedAtPump.size(), 3u);
  // Starts with the third value, so that each difference covers a turn taken after the dialog was
  // told it is inactive.
  for (std::size_t pump = 2; pump < searchedAtPump.size(); ++pump) {
    EXPECT_GT(searchedAtPump[pump] - searchedAtPump[pump - 1], 100);
  }
  ASSERT_EQ(script->progressShown.size(), 1u);
  EXPECT_EQ(script->progressShown[0].count, "3000");
  EXPECT_EQ(script->progressShown[0].hits, "2");
  EXPECT_EQ(ResultsWindows().size(), 1u);
}

TEST_F(FindTest, TimedTurnsFindTheSameHitsAsOneSlicePerTurn) {
  std::vector<int> withWord;
  // Takes entries 0, 3, 6 and so on up to 19998, which makes 6667 hits.
  for (int entry = 0; entry < 20000; entry += 3) withWord.push_back(entry);
  OpenIndexed("timed", ListingWithWord(20000, withWord, "Common"));
  std::vector<std::vector<SearchHit>> found(2);
  const auto findCommon = [&](int run) {
    Find("common");
    const std::vector<SearchResultsWindow*> results = ResultsWindows();
    // The window of the first run stays open, so run 0 sees one and run 1 sees two. A failed
    // ASSERT here leaves only the lambda; the ASSERT_NO_FATAL_FAILURE around the runs is what
    // stops the test.
    ASSERT_EQ(results.size(), static_cast<std::size_t>(run + 1));
    const ListingSearch& search = *results.back()->Search;
    for (std::int32_t hit = 0; hit < search.GetCount(); ++hit) found[run].push_back(search[hit]);
  };
  std::array<int, 2> pumps{};
  ASSERT_NO_FATAL_FAILURE(pumps = RunUnderBothClocks(findCommon));
  EXPECT_EQ(found[0].size(), withWord.size());
  EXPECT_TRUE(found[1] == found[0]) << "the same hits in the same order";
  EXPECT_GT(pumps[0], pumps[1]) << "the real clock runs several slices a turn";
}

// The hits of the single-threaded search that the windows' listing stream reads, slice by slice.
std::vector<SearchHit> SlicedHits(const std::string& path, const std::string& text) {
  // Uses a stream and an index of its own, so the frame's are left as they are. The index must
  // already be complete, since it is only loaded here and not built. The stream is declared before
  // the search that points to it, and so outlives it.
  ListingStream stream(path);
  ListingIndex index;
  EXPECT_EQ(index.Open(ListingIndex::IndexPathFor(path), &stream, path), Done);
  EXPECT_TRUE(index.Load());
  ListingSearch search(&stream);
  while (search.GetState() != Done) search.SearchSlice(index, text.c_str(), kLargeSlices);
  std::vector<SearchHit> hits;
  // The hits are copied out, because the search ends with this function.
  for (std::int32_t hit = 0; hit < search.GetCount(); ++hit) hits.push_back(search[hit]);
  return hits;
}

TEST_F(FindTest, ThreadedFindOfALongListingFindsTheSingleThreadedHitsWhateverTheFocus) {
  // Over 4 MB, so that the search runs on the engine's threads.
  OpenIndexed("threaded", ThreadedListingText(std::size_t{6} << 20));
  for (const char* text : {"common", "rarely"}) {
    SCOPED_TRACE(text);
    const std::vector<SearchHit> expected = SlicedHits(listing, text);
    ASSERT_FALSE(expected.empty());
    std::vector<std::vector<SearchHit>> found(2);
    // Windows from the first word stay open, so the count starts at 0 for the first word and at 2
    // for the second, and each run adds one.
    std::size_t windowsBefore = ResultsWindows().size();
    const auto find = [&](int run) {
      Find(text);
      const std::vector<SearchResultsWindow*> results = ResultsWindows();
      ASSERT_EQ(results.size(), windowsBefore + 1);
      ++windowsBefore;
      const ListingSearch& search = *results.back()->Search;
      for (std::int32_t hit = 0; hit < search.GetCount(); ++hit) found[run].push_back(search[hit]);
    };
    ASSERT_NO_FATAL_FAILURE(RunUnderBothClocks(find));
    EXPECT_EQ(found[0].size(), expected.size());
    EXPECT_TRUE(found[0] == expected) << "one step a turn";
    EXPECT_TRUE(found[1] == expected) << "the real clock, half of it inactive";
  }
}

TEST_F(FindTest, CancelInTheMiddleOfAThreadedFindStopsItsThreadsAndOpensNothing) {
  OpenIndexed("cancelled", ThreadedListingText(std::size_t{6} << 20));
  // A baseline, as the process may have threads that do not belong to the search.
  const int threadsBefore = WorkThreadsRunning();
  int threadsWhenCancelled = 0;
  std::int32_t searchedWhenCancelled = -1;
  std::int32_t entries = frame->Index.GetCount();
  script->onPump = [&](ProgressDialog& dialog, int pump) {
    if (pump != 2) return;
    threadsWhenCancelled = WorkThreadsRunning();
    // Read before the click, while the search is still part way; comparing it with the entry count
    // shows that the cancel did not come too late.
    searchedWhenCancelled = static_cast<SearchProgressDialog&>(dialog).SearchObject->GetNextEntry();
    ClickButton(dialog, IDCANCEL);
  };
  script->ResetPumps();
  script->progressShown.clear();

  Find("common");

  EXPECT_GT(threadsWhenCancelled, threadsBefore) << "the search was running on threads";
  EXPECT_LT(searchedWhenCancelled, entries);
  EXPECT_EQ(WorkThreadsLeftAfterJoin(threadsBefore), threadsBefore) << "the threads ended with the run";
  EXPECT_TRUE(script->progressShown.empty()) << "the dialog ended without waiting for OK";
  EXPECT_TRUE(ResultsWindows().empty()) << "no results window for a cancelled search";
  script->onPump = nullptr;
}

TEST_F(FindTest, EmptyIndexAfterACancelledReindexFinishesAtOnce) {
  listing = WriteListing("cancelled", ListingWithWord(1000, {1, 2, 3}, "Present"));
  // Set before the listing is opened, because it is the indexing that this hook cancels. That
  // leaves the stream open with an index of no entries, the state Find is tried in.
  script->onPump = [](ProgressDialog& dialog, int pump) {
    if (pump == 2) ClickButton(dialog, IDCANCEL);
  };
  OpenThroughMenu(listing);
  ASSERT_TRUE(frame->Listing.is_open());
  ASSERT_EQ(frame->Index.GetCount(), 0);
  // Left in place, the hook could cancel the search as well.
  script->onPump = nullptr;
  // Find needs an active window: the Read me window will do.
  Command(CM_README);
  script->boxes.clear();

  Find("present");

  ASSERT_EQ(script->progressShown.size(), 1u);
  EXPECT_EQ(script->progressShown[0].count, "0");
  // Nothing out of nothing counts as finished: the percentage must be 100, with no division by the
  // zero entries.
  EXPECT_EQ(script->progressShown[0].percent, "100%");
  EXPECT_EQ(script->progressShown[0].hits, "0");
  EXPECT_TRUE(ResultsWindows().empty());
}

TEST_F(FindTest, ShowProgressSetsEachOfTheThreeTextsOnlyWhenItsNumberChanges) {
  // The index and the stream are never opened and no search is run; they only give the dialog
  // something to refer to while ShowProgress is called by hand.
  ListingIndex spare;
  ListingStream closed;
  ListingSearch search(&closed);
  auto* dialog = new SearchProgressDialog(frame, &spare, &search, "word", "word");
  ASSERT_TRUE(dialog->Create());
  EXPECT_EQ(GetWindowText(dialog->HWindow), "Search for \"word\"");
  EXPECT_EQ(GetWindowText(dialog->ThirdLabel->HWindow), "# of hits");
  EXPECT_EQ(GetWindowText(dialog->HitsText->HWindow), "0");
  EXPECT_EQ(GetWindowText(dialog->CountText->HWindow), "0");
  EXPECT_EQ(GetWindowText(dialog->PercentText->HWindow), "0%");
  struct Step {
    std::int32_t count, percent, hits;
    const char* countShown;
    const char* percentShown;
    const char* hitsShown;
  };
  // Each step starts from the numbers of the step before, the first from the zeros shown at
  // creation. From 4, 0, 1 to 6, 33, 1 the count and the percentage are written again, while the
  // hits text keeps its mark.
  for (const Step& step : {Step{0, 0, 0, "mark", "mark", "mark"}, Step{4, 0, 0, "4", "mark", "mark"},
                           Step{4, 0, 1, "mark", "mark", "1"}, Step{6, 33, 1, "6", "33%", "mark"},
                           Step{6, 100, 2, "mark", "100%", "2"}}) {
    SCOPED_TRACE(std::to_string(step.count) + " " + std::to_string(step.percent) + " " +
                 std::to_string(step.hits));
    for (TBStatic* text : {dialog->CountText, dialog->PercentText, dialog->HitsText}) {
      // A text that still reads "mark" after the call was not written, which comparing numbers
      // alone could not show.
      SetWindowText(text->HWindow, "mark");
    }
    dialog->ShowProgress(step.count, step.percent, step.hits);
    EXPECT_EQ(GetWindowText(dialog->CountText->HWindow), step.countShown);
    EXPECT_EQ(GetWindowText(dialog->PercentText->HWindow), step.percentShown);
    EXPECT_EQ(GetWindowText(dialog->HitsText->HWindow), step.hitsShown);
    EXPECT_EQ(dialog->ShownHits, step.hits);
  }
  // The dialog is taken down while the index, stream and search it was given still exist.
  dialog->ShutDownWindow();
}

// Regression: counts of eight digits or more were cut off at both edges of their column.
TEST_F(FindTest, TenDigitNumbersShowInFullCentredInTheirColumns) {
  ListingIndex spare;
  ListingStream closed;
  ListingSearch search(&closed);
  auto* dialog = new SearchProgressDialog(frame, &spare, &search, "word", "word");
  ASSERT_TRUE(dialog->Create());
  ProcessPendingEvents();
  RECT area;
  ASSERT_TRUE(GetClientRect(dialog->HWindow, &area));
  // Gives a column's client area in the dialog's coordinates, so that columns can be compared with
  // each other and with the dialog's own edges.
  const auto placeOf = [&](TBStatic* text) {
    RECT client;
    GetClientRect(text->HWindow, &client);
    POINT corners[2] = {{client.left, client.top}, {client.right, client.bottom}};
    MapWindowPoints(text->HWindow, dialog->HWindow, corners, 2);
    return RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
  };
  TBStatic* const columns[] = {dialog->CountText, dialog->PercentText, dialog->HitsText};
  std::vector<RECT> before;
  for (TBStatic* text : columns) before.push_back(placeOf(text));

  // The largest counts a listing below 2 GiB can give.
  dialog->ShowProgress(2147483647, 100, 2147483647);
  ProcessPendingEvents();
  std::vector<RECT> after;
  for (std::size_t i = 0; i < 3; ++i) {
    TBStatic* text = columns[i];
    const std::string shown = GetWindowText(text->HWindow);
    SCOPED_TRACE(shown);
    const RECT place = placeOf(text);
    after.push_back(place);
    EXPECT_LE(TextWidthForTesting(text->HWindow, shown), place.right - place.left) << "the whole text shows";
    // The sum of the edges is twice the centre, so a difference of 1 is half a pixel. A column
    // from 10 to 50 has the sum 60; widened to 0 to 61 it has 61, as near as an odd width allows.
    EXPECT_LE(std::abs((place.left + place.right) - (before[i].left + before[i].right)), 1)
        << "centred where the column was";
    EXPECT_EQ(place.top, before[i].top);
    EXPECT_EQ(place.bottom, before[i].bottom);
    EXPECT_GE(place.left, area.left);
    EXPECT_LE(place.right, area.right);
  }
  EXPECT_EQ(GetWindowText(dialog->CountText->HWindow), "2147483647");
  EXPECT_EQ(GetWindowText(dialog->HitsText->HWindow), "2147483647");
  EXPECT_LE(after[0].right, after[1].left) << "the columns do not overlap";
  EXPECT_LE(after[1].right, after[2].left) << "the columns do not overlap";

  // Short numbers again: each column is back at its own place.
  dialog->ShowProgress(12, 3, 4);
  ProcessPendingEvents();
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const RECT place = placeOf(columns[i]);
    // Exact this time, with no pixel of tolerance: the place must come from the column's original
    // one, or each widening could leave it slightly shifted.
    EXPECT_EQ(place.left, before[i].left);
    EXPECT_EQ(place.right, before[i].right);
  }
  dialog->ShutDownWindow();
}

}  // namespace
}  // namespace shell_test
