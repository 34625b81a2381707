// The reindex question and run under the progress dialog: the questions, declining, the finished
// run and its index file, the OK button in the Cancel button's place, cancelling and closing before
// and after the end, activation and the turns of slices, and the numbers shown.
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>

#include "engine/listing_index.h"
#include "engine/listing_stream.h"
#include "tests/ui/shell_test_support.h"
#include "toolkit/gdi.h"
#include "toolkit/system.h"
#include "ui/entry_list_window.h"

namespace shell_test {
namespace {

class ReindexTest : public ShellTest {
 protected:
  std::string Listing(const std::string& name, const std::string& text) { return WriteListing(name, text); }
  std::string IndexOf(const std::string& listing) { return ListingIndex::IndexPathFor(listing); }
  // With the run's script cleared, the next opening of `listing`, declined, asks `question` alone.
  void ExpectNextOpeningAsks(const std::string& listing, const std::string& question) {
    script->onPump = nullptr;
    script->boxes.clear();
    OpenThroughMenu(listing, {IDCANCEL});
    ASSERT_EQ(script->boxes.size(), 1u);
    EXPECT_EQ(script->boxes[0].text, question);
  }
};

TEST_F(ReindexTest, AsksByIndexStateWithItsCaptionAndButtons) {
  struct Case {
    const char* name;
    // Runs after the listing is written and before it is opened, to put the index file into the
    // state the case is about.
    std::function<void(const std::string& listing)> prepare;
    const char* question;
  };
  const Case cases[] = {
      {"no index file", [](const std::string&) {}, "File is not indexed.  OK to proceed?"},
      {"an index of another listing",
       [&](const std::string& listing) {
         const std::string other = dir.File("other.txt");
         WriteFile(other, ListingText(3));
         // The index is well formed but describes a listing of 3 entries, while the one being
         // opened has 20.
         WriteFile(IndexOf(listing), EngineIndexBytes(other));
       },
       "Index is corrupted. Reindex file?"},
      {"a listing grown since it was indexed",
       [&](const std::string& listing) {
         // The order matters: the index is taken from the 20-entry listing, and only then is the
         // listing rewritten with 21 entries, which leaves the index out of date.
         WriteFile(IndexOf(listing), EngineIndexBytes(listing));
         WriteFile(listing, ListingText(21));
       },
       "Index is corrupted. Reindex file?"},
      {"a damaged index file",
       [&](const std::string& listing) { WriteFile(IndexOf(listing), std::string("\x01\x02\x03", 3)); },
       "Index is corrupted. Reindex file?"},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The running number gives each case a file name of its own, so an index file written for one
    // case cannot affect the next.
    const std::string listing = Listing("asked" + std::to_string(++number), ListingText(20));
    c.prepare(listing);
    // Taken after prepare and before the opening, so the comparison below shows that declining
    // neither creates, removes nor rewrites the index file.
    const bool hadIndex = FileExists(IndexOf(listing));
    const std::string indexBefore = hadIndex ? ReadFile(IndexOf(listing)) : "";
    script->boxes.clear();

    // Declined: the listing is closed and nothing is shown or written.
    OpenThroughMenu(listing, {IDCANCEL});

    ASSERT_EQ(script->boxes.size(), 1u);
    EXPECT_EQ(script->boxes[0].text, c.question);
    EXPECT_EQ(script->boxes[0].caption, "Reindex File");
    EXPECT_EQ(script->boxes[0].style, static_cast<UINT>(MB_OKCANCEL | MB_ICONQUESTION));
    // Pins the numeric value besides the names: MB_OKCANCEL is 1 and MB_ICONQUESTION is 32,
    // together 33.
    EXPECT_EQ(script->boxes[0].style, 33u);
    EXPECT_EQ(script->boxes[0].owner, frame->HWindow);
    EXPECT_TRUE(script->progressShown.empty());
    EXPECT_TRUE(Children().empty());
    EXPECT_FALSE(frame->Listing.is_open());
    EXPECT_EQ(frame->Index.GetCount(), 0);
    EXPECT_EQ(FileExists(IndexOf(listing)), hadIndex);
    if (hadIndex) {
      EXPECT_EQ(ReadFile(IndexOf(listing)), indexBefore);
    }
    // Find stays grayed, also with a window active.
    Command(CM_README);
    EXPECT_EQ(ItemState(frame->SearchMenu, CM_FIND), MF_GRAYED);
    // Closes the window opened just above, because the next case expects the frame to have no
    // children.
    Command(CM_CLOSECHILDREN);
  }
}

TEST_F(ReindexTest, FinishedRunSavesTheEnginesIndexAndShowsOkInCancelsPlace) {
  const std::string listing = Listing("finished", ListingText(1000));
  RECT cancelRect{};
  std::string cancelCaption;
  int cancelId = 0;
  // The button is sampled at the first pump, before any slice has run, while it is still Cancel.
  // The values are copied into locals because the dialog is gone by the time they are compared.
  script->onPump = [&](ProgressDialog& dialog, int pump) {
    if (pump != 1) return;
    cancelRect = ButtonRectIn(dialog);
    cancelId = dialog.Button->GetId();
    cancelCaption = GetWindowText(dialog.HWindow);
  };

  OpenThroughMenu(listing);

  // One record stands for one dialog that ran to its end; a run that is stopped leaves none, as
  // the next test checks.
  ASSERT_EQ(script->progressShown.size(), 1u);
  const ProgressShown& shown = script->progressShown[0];
  EXPECT_EQ(cancelId, IDCANCEL);
  EXPECT_EQ(cancelCaption, "Reindex File");
  EXPECT_EQ(shown.caption, "Reindex File");
  EXPECT_EQ(shown.count, "1000");
  EXPECT_EQ(shown.percent, "100%");
  EXPECT_EQ(shown.thirdLabel, "");
  EXPECT_EQ(shown.hits, "");
  EXPECT_EQ(shown.buttonId, IDOK);
  EXPECT_FALSE(shown.hasCancelControl) << "no control 2 once the run has ended";
  EXPECT_EQ(shown.buttonRect.left, cancelRect.left);
  EXPECT_EQ(shown.buttonRect.top, cancelRect.top);
  EXPECT_EQ(shown.buttonRect.right, cancelRect.right);
  EXPECT_EQ(shown.buttonRect.bottom, cancelRect.bottom);
  // Without this, the four comparisons above would also pass if both rectangles were all zeros,
  // which is how cancelRect starts.
  EXPECT_GT(cancelRect.right - cancelRect.left, 0);

  ASSERT_NE(frame->EntryList, nullptr);
  EXPECT_EQ(ChildTitles(), std::vector<std::string>{listing});
  EXPECT_EQ(frame->Index.GetCount(), 1000);
  EXPECT_EQ(frame->ReindexDialog, nullptr);
  EXPECT_FALSE(frame->Listing.eof()) << "the windows read from a clear stream";
  ASSERT_TRUE(FileExists(IndexOf(listing)));
  // The run is split into turns by the dialog, yet its file must equal the engine's byte for byte.
  EXPECT_EQ(ReadFile(IndexOf(listing)), EngineIndexBytes(listing));

  // The saved index is valid: the next opening asks nothing.
  script->boxes.clear();
  OpenThroughMenu(listing);
  EXPECT_TRUE(script->boxes.empty());
  EXPECT_EQ(frame->Index.GetCount(), 1000);
}

TEST_F(ReindexTest, StoppedDuringTheRunDropsTheIndexAndShowsNoList) {
  struct Case {
    const char* name;
    int atPump;
    std::function<void(ProgressDialog&)> stop;
    const char* nextQuestion;
  };
  const Case cases[] = {
      {"Cancel after a slice", 2, [](ProgressDialog& dialog) { ClickButton(dialog, IDCANCEL); },
       "Index is corrupted. Reindex file?"},
      {"system Close after a slice", 2, [](ProgressDialog& dialog) { SystemClose(dialog.HWindow); },
       "Index is corrupted. Reindex file?"},
      // Before the first slice the index file was never created.
      {"Cancel before the first slice", 1, [](ProgressDialog& dialog) { ClickButton(dialog, IDCANCEL); },
       "File is not indexed.  OK to proceed?"},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string listing = Listing("stopped" + std::to_string(++number), ListingText(1000));
    std::int32_t foundWhenStopped = -1;
    script->onPump = [&](ProgressDialog& dialog, int pump) {
      if (pump != c.atPump) return;
      foundWhenStopped = dialog.Job->GetCount();
      c.stop(dialog);
    };
    script->boxes.clear();
    script->progressShown.clear();

    OpenThroughMenu(listing);

    EXPECT_EQ(foundWhenStopped >= 0, true) << "the run was still going at pump " << c.atPump;
    EXPECT_LT(foundWhenStopped, 1000);
    EXPECT_TRUE(script->progressShown.empty()) << "the dialog ended without waiting for OK";
    EXPECT_EQ(script->boxes.size(), 1u) << "only the question";
    EXPECT_EQ(frame->EntryList, nullptr);
    EXPECT_TRUE(Children().empty());
    EXPECT_TRUE(frame->Listing.is_open()) << "the listing stays open, not shown";
    EXPECT_EQ(frame->Index.GetCount(), 0);
    EXPECT_EQ(frame->ReindexDialog, nullptr);

    ASSERT_NO_FATAL_FAILURE(ExpectNextOpeningAsks(listing, c.nextQuestion));
  }
}

// The run pumps once more between its last turn and writing the index: a Cancel met there drops the
// index as one met during the run does.
TEST_F(ReindexTest, CancelAfterTheLastTurnBeforeTheIndexIsWrittenSavesNothing) {
  const std::string listing = Listing("lastpump", ListingText(1000));
  bool cancelled = false;
  script->onPump = [&](ProgressDialog& dialog, int) {
    if (cancelled || dialog.Job->GetState() != Done) return;
    cancelled = true;
    EXPECT_EQ(dialog.Job->GetCount(), 1000) << "every entry found";
    ClickButton(dialog, IDCANCEL);
  };

  OpenThroughMenu(listing);

  EXPECT_TRUE(cancelled) << "a pump came after the last turn";
  EXPECT_TRUE(script->progressShown.empty()) << "the dialog ended without waiting for OK";
  EXPECT_EQ(frame->EntryList, nullptr);
  EXPECT_EQ(frame->Index.GetCount(), 0);
  ExpectNextOpeningAsks(listing, "Index is corrupted. Reindex file?");
}

// A listing cut during the run and written back before it ends is never saved short: the frame says
// it changed and offers to index it again; OK builds it afresh and shows it whole, Cancel shows
// nothing and leaves the index path as it was.
TEST_F(ReindexTest, ListingChangedDuringTheRunIsNotSavedAndIsOfferedForIndexingAgain) {
  struct Case {
    const char* name;
    int answer;  // to the question whether to index it again
  };
  const Case cases[] = {{"indexed again", IDOK}, {"not indexed again", IDCANCEL}};
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = ListingText(3000);
    const std::string listing = Listing("cut" + std::to_string(++number), text);
    // Cut within the second slice before it is read, and written back at the next pump (of the
    // second run, if there is one).
    bool cut = false;
    script->onPump = [&](ProgressDialog&, int pump) {
      if (pump == 2 && !cut) {
        ASSERT_EQ(truncate(listing.c_str(), 40000), 0);
        cut = true;
      } else if (cut) {
        WriteFile(listing, text);
      }
    };
    script->boxes.clear();
    script->progressShown.clear();

    OpenThroughMenu(listing, {IDOK, c.answer});

    ASSERT_TRUE(cut);
    ASSERT_EQ(script->boxes.size(), 2u);
    EXPECT_EQ(script->boxes[1].text, "cut" + std::to_string(number) + ".txt changed while it was indexed. Index it again?");
    EXPECT_EQ(script->boxes[1].caption, "Reindex File");
    EXPECT_EQ(script->boxes[1].style, static_cast<UINT>(MB_OKCANCEL | MB_ICONQUESTION));
    if (c.answer == IDOK) {
      ASSERT_NE(frame->EntryList, nullptr);
      EXPECT_EQ(frame->Index.GetCount(), 3000);
      EXPECT_EQ(ReadFile(IndexOf(listing)), EngineIndexBytes(listing));
      ASSERT_EQ(script->progressShown.size(), 1u) << "the second run waited for OK";
      EXPECT_EQ(script->progressShown[0].count, "3000");
    } else {
      EXPECT_EQ(frame->EntryList, nullptr);
      EXPECT_TRUE(Children().empty());
      EXPECT_EQ(frame->Index.GetCount(), 0);
      EXPECT_FALSE(FileExists(IndexOf(listing))) << "nothing is written";
      EXPECT_TRUE(script->progressShown.empty());
    }
    script->onPump = nullptr;
  }
}

TEST_F(ReindexTest, ProgressDialogThatCannotBeMadeRunsNoSliceAndShowsNothing) {
  const std::string listing = Listing("unmade", ListingText(50));
  std::vector<MessageBoxRequest> boxes;
  // Replaces the script's own answers for this test. The failure has to be armed from inside the
  // first answer, because the dialog is created right after it, within the same OpenThroughMenu
  // call. The size check keeps the second box, the report of the failure, from arming another one.
  SetMessageBoxResponder([&](const MessageBoxRequest& request) -> std::optional<int> {
    boxes.push_back(request);
    // Consent to the question; the dialog made next cannot be created.
    if (boxes.size() == 1) FailNextWindowCreations(1);
    return IDOK;
  });

  OpenThroughMenu(listing);

  ASSERT_EQ(boxes.size(), 2u) << "the question, then the toolkit's report";
  EXPECT_EQ(boxes[0].caption, "Reindex File");
  EXPECT_EQ(boxes[1].caption, "Fylex");
  EXPECT_TRUE(script->progressShown.empty());
  EXPECT_EQ(frame->EntryList, nullptr);
  EXPECT_EQ(frame->ReindexDialog, nullptr);
  EXPECT_EQ(frame->Index.GetCount(), 0);
  EXPECT_FALSE(FileExists(IndexOf(listing))) << "no slice ran";
}

TEST_F(ReindexTest, CloseAfterTheEndActsAsOk) {
  const std::string listing = Listing("closedafter", ListingText(300));
  int endedWith = 0;
  script->onProgressIdle = [&](ProgressDialog& dialog) {
    // Read before closing. The same system Close that cancels a running dialog is taken as OK
    // here, and the button's id shows which state the dialog was in; 0 would mean the hook was
    // never called.
    endedWith = dialog.Button->GetId();
    SystemClose(dialog.HWindow);
  };

  OpenThroughMenu(listing);

  EXPECT_EQ(endedWith, IDOK);
  ASSERT_NE(frame->EntryList, nullptr);
  EXPECT_EQ(frame->Index.GetCount(), 300);
  EXPECT_EQ(ReadFile(IndexOf(listing)), EngineIndexBytes(listing));
}

TEST_F(ReindexTest, FinishedDialogWaitsAndFurtherIdleRunsDoNothing) {
  const std::string listing = Listing("waits", ListingText(200));
  int idles = 0;
  std::vector<std::string> counts;
  script->onProgressIdle = [&](ProgressDialog& dialog) {
    // Each idle notice calls the run again; it must neither save again nor replace the button.
    counts.push_back(GetWindowText(dialog.CountText->HWindow));
    if (++idles < 3) {
      // The mark shows whether a further idle notice writes to the dialog again. The notice is
      // sent, not posted, so its whole effect is over when the checks after it run.
      SetWindowText(dialog.CountText->HWindow, "untouched");
      SendMessage(frame->HWindow, WM_ENTERIDLE, MSGF_DIALOGBOX, 0);
      EXPECT_EQ(GetWindowText(dialog.CountText->HWindow), "untouched");
      EXPECT_EQ(dialog.Button->GetId(), IDOK);
      // A new event, so that the dialog goes idle once more.
      PostMessage(dialog.HWindow, WM_NULL, 0, 0);
      return;
    }
    ClickButton(dialog, IDOK);
  };

  OpenThroughMenu(listing);

  EXPECT_EQ(idles, 3);
  ASSERT_FALSE(counts.empty());
  // Only the first text is the run's own. The test overwrites it in the first two idles, so the
  // counts collected are "200", "untouched", "untouched".
  EXPECT_EQ(counts[0], "200");
  ASSERT_NE(frame->EntryList, nullptr);
}

TEST_F(ReindexTest, EmptyListingEndsAtZeroAndHundredPercent) {
  const std::string listing = Listing("empty", "");
  std::vector<std::string> countsDuringRun;
  script->onPump = [&](ProgressDialog& dialog, int) {
    // Both texts are joined into one string, so a single comparison with "0 0%" covers them.
    countsDuringRun.push_back(GetWindowText(dialog.CountText->HWindow) + " " +
                              GetWindowText(dialog.PercentText->HWindow));
  };

  OpenThroughMenu(listing);

  ASSERT_EQ(script->progressShown.size(), 1u);
  EXPECT_EQ(script->progressShown[0].count, "0");
  EXPECT_EQ(script->progressShown[0].percent, "100%");
  // With no entries there is nothing to measure progress by, so the percentage must go from 0%
  // straight to 100% at the end.
  for (const std::string& shown : countsDuringRun) EXPECT_EQ(shown, "0 0%");
  // Eight bytes: the listing length and the entry count, both 0.
  EXPECT_EQ(ReadFile(IndexOf(listing)), std::string(8, '\0'));
  EXPECT_EQ(frame->Index.GetCount(), 0);
}

TEST_F(ReindexTest, NumbersStayAtZeroUntilTheFirstEntryIsFoundAndPercentStaysBelow100) {
  // 40,000 bytes of banner lines (no "." in the first nine characters) before the first entry.
  std::string banner;
  while (banner.size() < 40000) banner += " ---------- Area banner without a file name ----------\r\n";
  const std::string listing = Listing("banner", banner + ListingText(2000));
  std::vector<std::pair<std::string, std::string>> shownAtPump;
  std::vector<std::int32_t> foundAtPump;
  // The texts and the count are sampled at the same pump, between turns, so they must describe the
  // same state of the run.
  script->onPump = [&](ProgressDialog& dialog, int) {
    shownAtPump.emplace_back(GetWindowText(dialog.CountText->HWindow),
                             GetWindowText(dialog.PercentText->HWindow));
    foundAtPump.push_back(dialog.Job->GetCount());
  };

  OpenThroughMenu(listing);

  ASSERT_GE(shownAtPump.size(), 3u);
  bool sawEntries = false;
  for (std::size_t pump = 0; pump < shownAtPump.size(); ++pump) {
    SCOPED_TRACE("pump " + std::to_string(pump + 1));
    if (foundAtPump[pump] == 0) {
      EXPECT_EQ(shownAtPump[pump].first, "0");
      EXPECT_EQ(shownAtPump[pump].second, "0%");
    } else {
      sawEntries = true;
      EXPECT_EQ(shownAtPump[pump].first, std::to_string(foundAtPump[pump]));
      // stoi reads the leading digits and stops at the percent sign, so "37%" gives 37.
      const int percent = std::stoi(shownAtPump[pump].second);
      // At about 58 bytes an entry, 2000 entries add some 117,000 bytes to the 40,000 of banner,
      // which puts the first entry at roughly a quarter of the file, well above the limit of 1.
      EXPECT_GE(percent, 1) << "the first entry lies beyond 1% of the file";
      EXPECT_LE(percent, 99);
    }
  }
  // Makes sure the branch with entries was taken at least once; otherwise the loop could pass on
  // zeros alone.
  EXPECT_TRUE(sawEntries);
  ASSERT_EQ(script->progressShown.size(), 1u);
  EXPECT_EQ(script->progressShown[0].count, "2000");
  EXPECT_EQ(script->progressShown[0].percent, "100%");
}

TEST_F(ReindexTest, TurnsRunLargeSlicesForEightMillisecondsActiveAndTwoInactive) {
  // About 1.4 MB: some forty large slices.
  const std::string listing = Listing("slices", ListingText(24000));
  // Each reading of the clock a millisecond later: a turn reads it once at its start and once
  // after each slice, so an active turn runs eight slices and an inactive one two.
  script->clockStepMilliseconds = 1;
  std::vector<std::int32_t> lastOffsetAtPump;
  std::vector<std::int16_t> activeAtPump;
  script->onPump = [&](ProgressDialog& dialog, int pump) {
    const std::int32_t found = dialog.Job->GetCount();
    lastOffsetAtPump.push_back(found > 0 ? (*dialog.Job)[found - 1] : 0);
    activeAtPump.push_back(dialog.Active);
    if (pump == 2) SendMessage(dialog.HWindow, WM_ACTIVATE, WA_INACTIVE, 0);
    if (pump == 8) SendMessage(dialog.HWindow, WM_ACTIVATE, WA_CLICKACTIVE, 0);
  };

  OpenThroughMenu(listing);

  // A large slice reads 32,687 bytes and the rest of a line.
  constexpr std::int32_t kSlice = 32687;
  ASSERT_GT(lastOffsetAtPump.size(), 8u);
  EXPECT_EQ(activeAtPump[0], 1);
  // The last pump comes after the last turn, the one that reached the end, before the index is
  // saved: that turn is as long as the listing had left.
  for (std::size_t turn = 1; turn + 2 < lastOffsetAtPump.size(); ++turn) {
    SCOPED_TRACE("turn " + std::to_string(turn));
    // Deactivated at the second pump and activated again at the eighth, before those turns ran.
    const bool active = turn == 0 || turn >= 7;
    EXPECT_EQ(activeAtPump[turn], turn <= 1 || turn >= 8 ? 1 : 0);
    const std::int32_t slices = active ? 8 : 2;
    const std::int32_t advanced = lastOffsetAtPump[turn + 1] - lastOffsetAtPump[turn];
    EXPECT_GT(advanced, (slices - 1) * kSlice);
    EXPECT_LE(advanced, (slices + 1) * (kSlice + 80));
  }
  // The schedule never changes, so the index is the engine's with large slices.
  EXPECT_EQ(frame->Index.GetCount(), 24000);
  EXPECT_EQ(ReadFile(IndexOf(listing)), EngineIndexBytes(listing));
}

TEST_F(ReindexTest, TimedTurnsWriteTheSameIndexAsOneSlicePerTurn) {
  // Long lines that cross slice edges and are cut into pieces, so any change of where a slice starts
  // would show in the offsets.
  std::string text;
  for (int entry = 0; entry < 6000; ++entry) {
    char name[16];
    std::snprintf(name, sizeof name, "F%07d.ZIP", entry);
    // Every seventh entry gets 150 to 239 characters of text, for example 157 for entry 7, and the
    // others 30. The filler has no dot, so a piece cut from a long line is not taken for an entry
    // and the count stays 6000.
    text += name + std::string("  ") + std::string(entry % 7 == 0 ? 150 + entry % 90 : 30, 'x') + "\r\n";
    if (entry % 3 == 0) text += "      a second line of the description\r\n";
  }
  const std::string listing = Listing("timed", text);
  std::string indexBytes[2];
  const auto indexAfresh = [&](int run) {
    // Without this the second run would find the first one's valid index and build nothing.
    unlink(IndexOf(listing).c_str());
    OpenThroughMenu(listing);
    ASSERT_EQ(frame->Index.GetCount(), 6000);
    indexBytes[run] = ReadFile(IndexOf(listing));
  };
  std::array<int, 2> pumps{};
  // A fatal assertion inside the lambda only leaves the lambda. The wrapper ends the test as well,
  // so the comparisons below do not work on an index that was never read.
  ASSERT_NO_FATAL_FAILURE(pumps = RunUnderBothClocks(indexAfresh));
  EXPECT_EQ(indexBytes[1], indexBytes[0]);
  EXPECT_EQ(indexBytes[0], EngineIndexBytes(listing));
  // One slice per turn needs more turns for the same listing, so run 0 must have the larger count.
  EXPECT_GT(pumps[0], pumps[1]) << "the real clock runs several slices a turn";
}

TEST_F(ReindexTest, ThreadedReindexOfALongListingWritesTheSingleThreadedIndexWhateverTheFocus) {
  // Over 4 MB, so that the build runs on the engine's threads, with long lines cut into pieces.
  const std::string listing = Listing("threaded", ThreadedListingText(std::size_t{6} << 20));
  const std::string expected = EngineIndexBytes(listing);
  std::string indexBytes[2];
  std::int32_t entries[2] = {0, 0};
  const auto indexAfresh = [&](int run) {
    unlink(IndexOf(listing).c_str());
    OpenThroughMenu(listing);
    ASSERT_NE(frame->EntryList, nullptr);
    entries[run] = frame->Index.GetCount();
    indexBytes[run] = ReadFile(IndexOf(listing));
  };
  ASSERT_NO_FATAL_FAILURE(RunUnderBothClocks(indexAfresh));
  EXPECT_EQ(entries[0], static_cast<std::int32_t>((expected.size() - 8) / 4));
  EXPECT_EQ(entries[1], entries[0]);
  EXPECT_TRUE(indexBytes[0] == expected) << "one step a turn";
  EXPECT_TRUE(indexBytes[1] == expected) << "the real clock, half of it inactive";
}

TEST_F(ReindexTest, CancelInTheMiddleOfAThreadedReindexStopsItsThreadsAndDropsTheIndex) {
  // Longer than the batches the build's threads keep in hand (12 MB for six): none can be done before
  // the second pump, when nothing has been taken from them yet.
  const std::string listing = Listing("cancelled", ThreadedListingText(std::size_t{16} << 20));
  const std::int32_t allEntries = static_cast<std::int32_t>((EngineIndexBytes(listing).size() - 8) / 4);
  const int threadsBefore = WorkThreadsRunning();
  int threadsWhenCancelled = 0;
  std::int32_t foundWhenCancelled = -1;
  // The second pump comes after the first step, which ran the first slice and started the threads.
  script->onPump = [&](ProgressDialog& dialog, int pump) {
    if (pump != 2) return;
    threadsWhenCancelled = WorkThreadsRunning();
    foundWhenCancelled = dialog.Job->GetCount();
    ClickButton(dialog, IDCANCEL);
  };
  script->ResetPumps();
  script->boxes.clear();
  script->progressShown.clear();

  OpenThroughMenu(listing);

  EXPECT_GT(threadsWhenCancelled, threadsBefore) << "the build was running on threads";
  EXPECT_GT(foundWhenCancelled, 0);
  EXPECT_LT(foundWhenCancelled, allEntries);
  EXPECT_EQ(WorkThreadsLeftAfterJoin(threadsBefore), threadsBefore) << "the threads ended with the run";
  EXPECT_TRUE(script->progressShown.empty()) << "the dialog ended without waiting for OK";
  EXPECT_EQ(frame->EntryList, nullptr);
  EXPECT_EQ(frame->Index.GetCount(), 0);
  ExpectNextOpeningAsks(listing, "Index is corrupted. Reindex file?");
}

TEST_F(ReindexTest, ActivationRepaintsTheFrameAtOnce) {
  const std::string shown = Listing("repainted", ListingText(50));
  // With a valid index in place the listing opens without a question, which gives the frame a list
  // window to repaint.
  WriteFile(IndexOf(shown), EngineIndexBytes(shown));
  OpenThroughMenu(shown);
  ASSERT_NE(frame->EntryList, nullptr);
  ListingIndex spare;
  auto* dialog = new ReindexProgressDialog(frame, &spare);
  ASSERT_TRUE(dialog->Create());
  // Clears the painting still due from creating the windows, so that the rows counted below come
  // from the activation.
  ProcessPendingEvents();

  int rowsDrawn = 0;
  SetTextOutRecorder([&](const TextOutRecord& record) {
    if (record.window == frame->EntryList->HWindow) ++rowsDrawn;
  });
  // Marks the list as needing paint without painting it. The messages after it are sent directly
  // and no events are processed in between, so rows can be drawn only by the handling of
  // WM_ACTIVATE itself.
  InvalidateRect(frame->EntryList->HWindow, nullptr, FALSE);
  SendMessage(dialog->HWindow, WM_ACTIVATE, WA_INACTIVE, 0);
  EXPECT_EQ(rowsDrawn, 0) << "deactivation paints nothing";
  EXPECT_EQ(dialog->Active, 0);
  SendMessage(dialog->HWindow, WM_ACTIVATE, WA_ACTIVE, 0);
  // The recorder refers to the local rowsDrawn and must be removed before that goes out of scope.
  SetTextOutRecorder(nullptr);

  EXPECT_EQ(dialog->Active, 1);
  EXPECT_GT(rowsDrawn, 0) << "the frame's windows repainted before the next event";
  dialog->ShutDownWindow();
}

TEST_F(ReindexTest, ShowProgressSetsATextOnlyWhenItsNumberChanges) {
  ListingIndex spare;
  auto* dialog = new ReindexProgressDialog(frame, &spare);
  ASSERT_TRUE(dialog->Create());
  EXPECT_EQ(GetWindowText(dialog->HWindow), "Reindex File");
  EXPECT_EQ(GetWindowText(dialog->CountText->HWindow), "0");
  EXPECT_EQ(GetWindowText(dialog->PercentText->HWindow), "0%");

  // The steps build on each other, since one dialog takes them in order. {5, 12} comes after {5,
  // 0}, so its count is unchanged and keeps the mark while the percentage is written; the first
  // step, {0, 0}, equals what a new dialog shows and writes nothing.
  struct Step {
    std::int32_t count, percent;
    const char* countShown;
    const char* percentShown;
  };
  // Before each step both texts are overwritten with a mark: a text that keeps it was not set.
  for (const Step& step : {Step{0, 0, "mark", "mark"}, Step{5, 0, "5", "mark"}, Step{5, 12, "mark", "12%"},
                           Step{9, 40, "9", "40%"}, Step{9, 40, "mark", "mark"}, Step{9, 100, "mark", "100%"}}) {
    SCOPED_TRACE(std::to_string(step.count) + " " + std::to_string(step.percent));
    SetWindowText(dialog->CountText->HWindow, "mark");
    SetWindowText(dialog->PercentText->HWindow, "mark");
    dialog->ShowProgress(step.count, step.percent);
    EXPECT_EQ(GetWindowText(dialog->CountText->HWindow), step.countShown);
    EXPECT_EQ(GetWindowText(dialog->PercentText->HWindow), step.percentShown);
    // The dialog remembers the numbers it was last given, even when a text was left alone. Its
    // comparison rests on these and not on the window text, which is why the marks survive.
    EXPECT_EQ(dialog->ShownCount, step.count);
    EXPECT_EQ(dialog->ShownPercent, step.percent);
  }
  dialog->ShutDownWindow();
}

TEST_F(ReindexTest, PercentageOfOffsetsBeyond21MillionDoesNotOverflow) {
  // A sparse listing of two thousand million bytes: one slice measures its length.
  const std::string listing = dir.File("sparse");
  WriteFile(listing, "");
  ASSERT_EQ(truncate(listing.c_str(), 2000000000), 0);
  ListingStream stream(listing);
  ListingIndex index;
  ASSERT_EQ(index.Open(dir.File("sparseindex"), &stream), Pending);
  index.BuildSlice(kLargeSlices);
  ASSERT_EQ(index.GetListingLength(), 2000000000);
  // The dialog shows the index's own percentage, PercentOfListing of its last entry.
  struct Case {
    std::int32_t offset, percent;
  };
  for (const Case& c : {Case{0, 0}, Case{21474836, 1}, Case{21474837, 1}, Case{1000000000, 50},
                        Case{1999999999, 99}, Case{2000000000, 100}}) {
    SCOPED_TRACE(c.offset);
    EXPECT_EQ(PercentOfListing(c.offset, index.GetListingLength()), c.percent);
  }
}

}  // namespace
}  // namespace shell_test
