// The frame: placement, menu enabling, File|Open and the index check, the listing that cannot be
// opened, Goto and Detail routing, Read me, Tile, Cascade, the idle notice and About.
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "engine/listing_index.h"
#include "engine/text_check.h"
#include "tests/ui/shell_test_support.h"
#include "toolkit/accelerators.h"
#include "toolkit/common_dialogs.h"
#include "toolkit/drop_files.h"
#include "toolkit/dialog.h"
#include "toolkit/gdi.h"
#include "toolkit/scroller.h"
#include "toolkit/system.h"
#include "toolkit/testing.h"
#include "ui/entry_detail_window.h"
#include "ui/entry_list_window.h"
#include "ui/search_results_window.h"

namespace shell_test {
namespace {

// Puts the frame through menu commands, keys, dropped files and raw messages, then checks what is
// left: the child windows and which is active, menu states, message boxes, the open listing, its
// index and the files on disk. The first two tests check placement and the Read me path without
// the shell fixture. The others share FrameTest, where `script` answers dialogs and records boxes,
// so an answer must be queued before the command that asks for it. Where a key or message may
// leave work behind, ProcessPendingEvents runs before the children are looked at.
TEST(FramePlacementTest, SpansFullWidthFromOneEighthDownSixEighthsTall) {
  struct Case {
    int cy, y, h;
  };
  // The eighth is rounded down first and the height is six of those: 460 / 8 gives 57 and 6 * 57
  // gives 342, not the 345 that six eighths of 460 would be. A height of 7 gives an eighth of 0,
  // so both values are 0.
  for (const Case& c : {Case{460, 57, 342}, Case{456, 57, 342}, Case{464, 58, 348}, Case{7, 0, 0}}) {
    SCOPED_TRACE("cy = " + std::to_string(c.cy));
    // The size has to be set before the frame is constructed: Attr is read straight after
    // construction, with no window made.
    SetFullScreenSizeForTesting(1000, c.cy);
    ViewerFrame frame(kApplicationName, kFrameMenuId);
    EXPECT_EQ(frame.Attr.X, 0);
    EXPECT_EQ(frame.Attr.Y, c.y);
    EXPECT_EQ(frame.Attr.W, 1000);
    EXPECT_EQ(frame.Attr.H, c.h);
    // The same numbers must come from the plain function, so that the frame's attributes and
    // PlaceFrame cannot drift apart.
    const FramePlacement placement = PlaceFrame(1000, c.cy);
    EXPECT_EQ(placement.Y, c.y);
    EXPECT_EQ(placement.H, c.h);
  }
  // The size was set through a free function and not on a frame, so it would otherwise stay in
  // force for tests that run later.
  SetFullScreenSizeForTesting(0, 0);
}

TEST(ReadmePathTest, ReplacesTheProgramNameOrStandsAlone) {
  struct Case {
    const char* module;
    const char* readme;
  };
  // What follows the last slash is replaced. Without a slash, or with an empty path, the bare name
  // is left; a path ending in a slash keeps all of its folders, and the dot in "fy.lex" plays no
  // part.
  for (const Case& c : {Case{"/usr/local/bin/fylex", "/usr/local/bin/README.TXT"},
                        Case{"/fylex", "/README.TXT"}, Case{"build/ui/fylex", "build/ui/README.TXT"},
                        Case{"fylex", "README.TXT"}, Case{"", "README.TXT"},
                        Case{"/opt/fy.lex/bin/", "/opt/fy.lex/bin/README.TXT"}}) {
    SCOPED_TRACE(c.module);
    EXPECT_EQ(ReadmePathFor(c.module), c.readme);
  }
}

// The choice of listing decides what an opening asks. An indexed one loads without a box, so tests
// about something else use it; an unindexed one brings up the reindex question and then a build
// with its progress dialog.
class FrameTest : public ShellTest {
 protected:
  // A listing "name.txt" of `entries` entries with a valid index file beside it, built by the
  // engine. (The file dialog adds ".txt" to a name typed without an extension.)
  std::string IndexedListing(const std::string& name, int entries) {
    return WriteListing(name, ListingText(entries), true);
  }
  std::string UnindexedListing(const std::string& name, int entries) { return WriteListing(name, ListingText(entries)); }
  // The children's kinds as the frame sees them: 0 for the Read me window.
  std::vector<int> ChildKinds() {
    // Kinds come in the order of Children(). A child that is not a ViewWindow fails the cast and
    // is recorded as 0, so an exact comparison of the result also shows that no extra window was
    // opened.
    std::vector<int> kinds;
    for (TWindow* child : Children()) {
      auto* view = dynamic_cast<ViewWindow*>(child);
      kinds.push_back(view != nullptr ? view->GetKind() : 0);
    }
    return kinds;
  }
  // Opens the Read me window, answering the box of a README.TXT that cannot be read.
  void OpenReadme() { Command(CM_README); }
};

TEST_F(FrameTest, IsCaptionedWithTheProgramNameAndTakesItsPopupsByPosition) {
  EXPECT_EQ(GetWindowText(frame->HWindow), "Fylex");
  // Positions on the menu bar count from 0: File is 0, Search 1, Window 2 and Help 4. A popup put
  // in before Window would move this number and the GetSubMenu calls below with it.
  EXPECT_EQ(frame->ChildMenuPos, 2);
  EXPECT_TRUE(frame->IsKBHandlerEnabled());
  const HMENU menuBar = GetMenu(frame->HWindow);
  // Both popups are checked for null first, because a null member would compare equal to a null
  // answer of GetSubMenu.
  ASSERT_NE(frame->SearchMenu, nullptr);
  ASSERT_NE(frame->WindowMenu, nullptr);
  EXPECT_EQ(frame->SearchMenu, GetSubMenu(menuBar, 1));
  EXPECT_EQ(frame->WindowMenu, GetSubMenu(menuBar, 2));
  EXPECT_EQ(GetMenuString(frame->SearchMenu, CM_FIND, MF_BYCOMMAND), "&Find...");
  EXPECT_EQ(GetMenuString(frame->WindowMenu, CM_DETAIL, MF_BYCOMMAND), "&Detail");
  EXPECT_EQ(frame->EntryList, nullptr);
  EXPECT_EQ(frame->ReadmeWindow, nullptr);
  EXPECT_FALSE(frame->Listing.is_open());
}

// Each step leaves a different window active; the three items follow the enabling table.
TEST_F(FrameTest, MenuItemsFollowTheActiveChildRowByRow) {
  const std::string listing = IndexedListing("rows", 12);
  struct Expected {
    int find, gotoEntry, detail;
  };
  // The row's name is put in the trace, since the same three checks run for each row and a failure
  // would otherwise not tell which window was active.
  const auto check = [&](const char* row, Expected expected) {
    SCOPED_TRACE(row);
    EXPECT_EQ(ItemState(frame->SearchMenu, CM_FIND), expected.find);
    EXPECT_EQ(ItemState(frame->SearchMenu, CM_GOTO), expected.gotoEntry);
    EXPECT_EQ(ItemState(frame->WindowMenu, CM_DETAIL), expected.detail);
  };
  constexpr int on = MF_ENABLED;
  constexpr int off = MF_GRAYED;

  check("no child", {off, off, off});

  OpenThroughMenu(listing);
  ASSERT_NE(frame->EntryList, nullptr);
  ASSERT_EQ(ActiveChild(), frame->EntryList);
  // Goto leads to the entry list, so it is grayed while the list itself is active and enabled in
  // the results and detail windows.
  check("entry list window", {on, off, on});

  script->textsToFind = {"Sample"};
  Command(CM_FIND);
  ASSERT_EQ(KindOf(ActiveChild()), kSearchResultsKind);
  check("search results window", {on, on, on});

  Command(CM_DETAIL);
  ASSERT_EQ(KindOf(ActiveChild()), kEntryDetailKind);
  check("entry detail window", {on, on, off});

  OpenReadme();
  ASSERT_EQ(ActiveChild(), frame->ReadmeWindow);
  // Find follows the open listing here, not the Read me window. Detail is enabled although the
  // command does nothing for this window, as DetailGoesToTheActiveListAndDoesNothingForReadme
  // shows.
  check("Read me window, listing open", {on, off, on});

  // Closing the list from its system menu closes the listing and every window with it.
  SystemClose(frame->EntryList->HWindow);
  ProcessPendingEvents();
  EXPECT_TRUE(Children().empty());
  check("no child after the list was closed", {off, off, off});
  OpenReadme();
  ASSERT_NE(frame->ReadmeWindow, nullptr);
  // The only difference from the earlier Read me row is the closed listing, and the only item that
  // changes is Find.
  check("Read me window after the list was closed", {off, off, on});
}

// The keys beside the menu items: each acts exactly when its item is enabled, in the same rows as
// the menu table above.
TEST_F(FrameTest, ShortcutsActExactlyWhenTheirMenuItemsAreEnabled) {
  const std::string listing = IndexedListing("keys", 12);
  struct Key {
    const char* name;
    WPARAM key;
    UINT flags;
    HMENU popup;
    UINT command;
  };
  const Key keys[] = {
      {"Ctrl+F", 'F', FCONTROL, frame->SearchMenu, CM_FIND},
      {"Ctrl+G", 'G', FCONTROL, frame->SearchMenu, CM_GOTO},
      {"Ctrl+O", 'O', FCONTROL, GetSubMenu(GetMenu(frame->HWindow), 0), CM_FILEOPEN},
  };
  // What each key did: an input box asked (Find), the list brought forward (Goto), a file dialog
  // shown (Open). The script cancels the dialogs.
  const auto acted = [&](const Key& key) {
    // The window active beforehand is kept for two uses: the key goes to it, or to the frame when
    // there is no child, and it is made active again afterwards.
    TWindow* before = ActiveChild();
    // The script's counts run on through the whole test, so a key is judged by how far it moves
    // them and not by their value.
    const int inputs = script->inputDialogs;
    const int files = script->fileDialogs;
    SendKeyForTesting(before != nullptr ? before->HWindow : frame->HWindow, key.key, key.flags);
    ProcessPendingEvents();
    bool didAct = false;
    if (key.command == CM_FIND) didAct = script->inputDialogs == inputs + 1;
    // With the list already active this is false even if the key is handled, which agrees with
    // Goto being grayed in that row.
    if (key.command == CM_GOTO) didAct = before != frame->EntryList && ActiveChild() == frame->EntryList;
    if (key.command == CM_FILEOPEN) didAct = script->fileDialogs == files + 1;
    // Ctrl+G may have brought the list forward. Without going back, the next key would be tried in
    // a different row from the one named in the trace.
    if (before != nullptr && ActiveChild() != before) {
      SendMessage(frame->ClientWnd->HWindow, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(before->HWindow), 0);
    }
    return didAct;
  };
  const auto check = [&](const char* row) {
    SCOPED_TRACE(row);
    for (const Key& key : keys) {
      SCOPED_TRACE(key.name);
      // The item's state is read before the key is sent, because the key can change the active
      // window and with it the state.
      const bool enabled = ItemState(key.popup, key.command) == MF_ENABLED;
      EXPECT_EQ(acted(key), enabled);
    }
  };

  check("no child");
  OpenThroughMenu(listing);
  ASSERT_EQ(ActiveChild(), frame->EntryList);
  check("entry list window");
  // This one text is used up by the command below. The Ctrl+F that check() sends afterwards finds
  // no text queued and is cancelled, so it opens no further results window.
  script->textsToFind = {"Sample"};
  Command(CM_FIND);
  ASSERT_EQ(KindOf(ActiveChild()), kSearchResultsKind);
  check("search results window");
  Command(CM_DETAIL);
  ASSERT_EQ(KindOf(ActiveChild()), kEntryDetailKind);
  check("entry detail window");
  OpenReadme();
  ASSERT_EQ(ActiveChild(), frame->ReadmeWindow);
  check("Read me window, listing open");
  SystemClose(frame->EntryList->HWindow);
  ProcessPendingEvents();
  check("no child after the list was closed");
}

TEST_F(FrameTest, MenuItemsShowTheirKeys) {
  const HMENU menuBar = GetMenu(frame->HWindow);
  struct Case {
    UINT command;
    const char* key;
  };
  // An empty text stands for an item with no key, so adding a shortcut to Detail, Tile or About
  // fails here as well. The lookup is by command from the menu bar, which reaches into the popups.
  for (const Case& c : {Case{CM_FILEOPEN, "Ctrl+O"}, Case{CM_EXIT, "Ctrl+Q"}, Case{CM_FIND, "Ctrl+F"},
                        Case{CM_GOTO, "Ctrl+G"}, Case{CM_CLOSECHILD, "Ctrl+F4"}, Case{CM_NEXTCHILD, "Ctrl+F6"},
                        Case{CM_PREVCHILD, "Ctrl+Shift+Tab"}, Case{CM_README, "F1"},
                        Case{CM_DETAIL, ""}, Case{CM_TILECHILDREN, ""}, Case{CM_ABOUT, ""}}) {
    SCOPED_TRACE(GetMenuString(menuBar, c.command, MF_BYCOMMAND));
    EXPECT_EQ(GetMenuAcceleratorText(menuBar, c.command), c.key);
  }
  // The new items follow menu 1001's own, which keep their places.
  const std::vector<UINT> windowItems = {CM_CASCADECHILDREN, CM_TILECHILDREN, CM_ARRANGEICONS, CM_DETAIL,
                                         CM_CLOSECHILDREN,   0,               CM_CLOSECHILD,   CM_NEXTCHILD,
                                         CM_PREVCHILD};
  // Items are compared by position, so a moved item fails even when its command still works. The 0
  // in the list is the separator, which has no command of its own.
  for (std::size_t position = 0; position < windowItems.size(); ++position) {
    EXPECT_EQ(GetMenuItemID(frame->WindowMenu, static_cast<int>(position)), windowItems[position]);
  }
}

TEST_F(FrameTest, MdiKeysStepThroughTheChildrenAndCloseTheActiveOneAsItsSystemMenuDoes) {
  OpenThroughMenu(IndexedListing("mdikeys", 20));
  script->textsToFind = {"Sample"};
  Command(CM_FIND);
  Command(CM_DETAIL);
  const std::vector<TWindow*> children = Children();
  ASSERT_EQ(children.size(), 3u);
  // Children come in the order they were made: list, results, detail. The newest is active, and
  // the steps below count from index 2.
  ASSERT_EQ(ActiveChild(), children[2]);
  struct Step {
    const char* name;
    WPARAM key;
    UINT flags;
    std::size_t active;
  };
  // From index 2 the first step wraps to 0 and the second goes to 1; with Shift the third goes
  // back to 0 and the fourth wraps to 2. Both ends of the ring are crossed, and the detail window
  // is active again for Ctrl+F4.
  for (const Step& step : {Step{"Ctrl+F6", VK_F6, FCONTROL, 0}, Step{"Ctrl+Tab", VK_TAB, FCONTROL, 1},
                           Step{"Ctrl+Shift+Tab", VK_TAB, FCONTROL | FSHIFT, 0},
                           Step{"Ctrl+Shift+Tab again", VK_TAB, FCONTROL | FSHIFT, 2}}) {
    SCOPED_TRACE(step.name);
    // The Shift bit tells which of the two menu items belongs to the key. The item must be
    // enabled, as the key acts only while it is.
    EXPECT_EQ(ItemState(frame->WindowMenu, step.flags & FSHIFT ? CM_PREVCHILD : CM_NEXTCHILD), MF_ENABLED);
    SendKeyForTesting(ActiveChild()->HWindow, step.key, step.flags);
    ProcessPendingEvents();
    EXPECT_EQ(ActiveChild(), children[step.active]);
  }

  // Ctrl+F4 on the detail window closes it alone; on the list it closes the whole listing.
  SendKeyForTesting(ActiveChild()->HWindow, VK_F4, FCONTROL);
  ProcessPendingEvents();
  EXPECT_EQ(Children(), (std::vector<TWindow*>{children[0], children[1]}));
  ASSERT_NE(ActiveChild(), nullptr);
  // The test does not fix which of the two remaining windows becomes active. If it is the results
  // window, one step to the next child reaches the list.
  if (ActiveChild() != frame->EntryList) {
    SendKeyForTesting(ActiveChild()->HWindow, VK_F6, FCONTROL);
    ProcessPendingEvents();
  }
  ASSERT_EQ(ActiveChild(), frame->EntryList);
  SendKeyForTesting(frame->EntryList->HWindow, VK_F4, FCONTROL);
  ProcessPendingEvents();
  // The results window was still open, so an empty list of children shows that closing the entry
  // list took it along.
  EXPECT_TRUE(Children().empty());
  EXPECT_FALSE(frame->Listing.is_open());
  for (UINT command : {CM_CLOSECHILD, CM_NEXTCHILD, CM_PREVCHILD}) {
    EXPECT_EQ(ItemState(frame->WindowMenu, command), MF_GRAYED);
  }
}

TEST_F(FrameTest, F1ShowsTheReadMeAndCtrlQEnds) {
  SendKeyForTesting(frame->HWindow, VK_F1, 0);
  ProcessPendingEvents();
  ASSERT_NE(frame->ReadmeWindow, nullptr);
  EXPECT_EQ(ActiveChild(), frame->ReadmeWindow);
  // The Read me window's text has the keyboard: the frame's keys still work there.
  SendKeyForTesting(frame->ReadmeWindow->HWindow, 'Q', FCONTROL);
  ProcessPendingEvents();
  // HWindow turns null once the window is destroyed, while the frame object itself can still be
  // read.
  EXPECT_EQ(frame->HWindow, nullptr);
}

TEST_F(FrameTest, ADroppedFileOpensAsFileOpenWouldWithItsQuestion) {
  // The two listings differ in length and in having an index, so both the count of 14 and the
  // single reindex question show that the first file was opened.
  const std::string first = UnindexedListing("dropfirst", 14);
  const std::string second = IndexedListing("dropsecond", 5);
  OpenThroughMenu(second);
  ASSERT_NE(frame->EntryList, nullptr);
  script->boxes.clear();
  // The answer is queued before the drop, since the question comes up while the dropped file is
  // being opened.
  script->boxAnswers = {IDOK};

  DropFilesForTesting(frame->HWindow, {first, second});
  ProcessPendingEvents();

  ASSERT_EQ(script->boxes.size(), 1u) << "the reindex question of the first file only";
  EXPECT_EQ(script->boxes[0].caption, "Reindex File");
  // The listing open before is gone, and the second dropped file has not opened a list of its own.
  EXPECT_EQ(ChildTitles(), std::vector<std::string>{first});
  EXPECT_EQ(frame->Index.GetCount(), 14);
  // The file did not exist before the drop: agreeing to the question built the index and wrote it
  // beside the listing.
  EXPECT_TRUE(FileExists(ListingIndex::IndexPathFor(first)));
  EXPECT_EQ(frame->Recent.Paths().front(), first);
}

TEST_F(FrameTest, ADroppedFolderIsRefusedAsFileOpenRefusesIt) {
  OpenThroughMenu(IndexedListing("beforefolder", 5));
  const std::string folder = dir.File("droppedfolder");
  std::filesystem::create_directory(folder);
  script->boxes.clear();
  // A copy is taken because the refused folder must leave the recent listings exactly as they
  // were, in contents and in order.
  const std::vector<std::string> recentBefore = frame->Recent.Paths();

  DropFilesForTesting(frame->HWindow, {folder});
  ProcessPendingEvents();

  ASSERT_EQ(script->boxes.size(), 1u);
  EXPECT_EQ(script->boxes[0].caption, "Fylex");
  EXPECT_EQ(script->boxes[0].text, "The listing " + FileNameOf(folder) + " cannot be opened: it is a directory.");
  // The old listing's windows are closed even though the new one is refused, and the old listing
  // is not opened again.
  EXPECT_TRUE(Children().empty());
  EXPECT_FALSE(frame->Listing.is_open());
  EXPECT_EQ(frame->Recent.Paths(), recentBefore);
}

TEST_F(FrameTest, MenuItemsOfOtherPopupsAreLeftAlone) {
  OpenThroughMenu(IndexedListing("popups", 3));
  ASSERT_NE(frame->EntryList, nullptr);
  // Only the Search popup is opened: Detail keeps its grayed start state.
  SendMessage(frame->HWindow, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(frame->SearchMenu), 0);
  // The active list would allow Detail, so the gray state shows that the message for the Search
  // popup did not touch the Window popup. Find being enabled below shows that the message did
  // arrive.
  EXPECT_EQ(GetMenuState(frame->WindowMenu, CM_DETAIL, MF_BYCOMMAND), MF_GRAYED);
  EXPECT_EQ(GetMenuState(frame->SearchMenu, CM_FIND, MF_BYCOMMAND), MF_ENABLED);
  // The File and Help popups: nothing there is ever grayed.
  const HMENU menuBar = GetMenu(frame->HWindow);
  // File is at 0 and Help at 4. Both get the same message as the Search popup, and each of their
  // items must come through it enabled.
  for (int position : {0, 4}) {
    const HMENU popup = GetSubMenu(menuBar, position);
    SendMessage(frame->HWindow, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), 0);
    for (int item = 0; item < GetMenuItemCount(popup); ++item) {
      if (GetMenuItemID(popup, item) == 0) continue;  // the separator before the recent listings
      SCOPED_TRACE(GetMenuString(popup, GetMenuItemID(popup, item), MF_BYCOMMAND));
      EXPECT_EQ(GetMenuState(popup, GetMenuItemID(popup, item), MF_BYCOMMAND), MF_ENABLED);
    }
  }
}

TEST_F(FrameTest, FindStaysOfferedWhileTheListingIsOpenButNotShown) {
  const std::string listing = UnindexedListing("unshown", 400);
  // Cancel is pressed on the second pump, while the build is still under way. 400 entries keep it
  // running that long.
  script->onPump = [](ProgressDialog& dialog, int pump) {
    if (pump == 2) ClickButton(dialog, IDCANCEL);
  };
  OpenThroughMenu(listing);
  ASSERT_TRUE(frame->Listing.is_open());
  // A cancelled build leaves this state: the listing's stream is open, but there is no list
  // window. Code that needs both has to check both.
  ASSERT_EQ(frame->EntryList, nullptr);
  OpenReadme();
  // Find goes by the open listing and not by a list window, so it is offered here. The Read me
  // window only provides an active child.
  EXPECT_EQ(ItemState(frame->SearchMenu, CM_FIND), MF_ENABLED);
  EXPECT_EQ(ItemState(frame->SearchMenu, CM_GOTO), MF_GRAYED);
}

TEST_F(FrameTest, CancelledFileDialogChangesNothing) {
  const std::string listing = IndexedListing("kept", 20);
  OpenThroughMenu(listing);
  Command(CM_DETAIL);
  const std::vector<std::string> titlesBefore = ChildTitles();
  ASSERT_EQ(titlesBefore.size(), 2u);
  EntryListWindow* listBefore = frame->EntryList;

  // An empty name stands for Cancel in the file dialog.
  script->filesToOpen = {""};
  Command(CM_FILEOPEN);

  // The first dialog was the opening above, the second is the cancelled one.
  EXPECT_EQ(script->fileDialogs, 2);
  EXPECT_EQ(script->fileDialogPattern, "*.txt");
  EXPECT_EQ(ChildTitles(), titlesBefore);
  EXPECT_EQ(frame->EntryList, listBefore);
  EXPECT_TRUE(frame->Listing.is_open());
  EXPECT_EQ(frame->Index.GetCount(), 20);
  // The cancelled dialog leaves the pattern in FileName although the listing is still open.
  // FileName can therefore not be relied on as the path of the listing shown.
  EXPECT_EQ(frame->FileName, "*.txt");
}

TEST_F(FrameTest, ValidIndexLoadsWithoutAQuestion) {
  const std::string listing = IndexedListing("valid", 37);
  // The bytes are kept to show that loading a valid index does not write the file again.
  const std::string indexBefore = ReadFile(ListingIndex::IndexPathFor(listing));

  OpenThroughMenu(listing);

  EXPECT_TRUE(script->boxes.empty());
  EXPECT_TRUE(script->progressShown.empty());
  ASSERT_NE(frame->EntryList, nullptr);
  EXPECT_EQ(ChildTitles(), std::vector<std::string>{listing});
  EXPECT_EQ(frame->FileName, listing);
  EXPECT_EQ(frame->Index.GetCount(), 37);
  EXPECT_EQ(frame->Index.GetFileName(), nullptr) << "the index file is closed after the check";
  EXPECT_EQ(ReadFile(ListingIndex::IndexPathFor(listing)), indexBefore);
}

TEST_F(FrameTest, OpeningClosesEveryChildBeforeTheNewListingIsRead) {
  const std::string first = IndexedListing("first", 15);
  const std::string second = UnindexedListing("second", 9);
  OpenThroughMenu(first);
  Command(CM_DETAIL);
  script->textsToFind = {"Sample"};
  Command(CM_FIND);
  OpenReadme();
  // The list, the detail window, the results window and the Read me window.
  ASSERT_EQ(Children().size(), 4u);
  ASSERT_NE(frame->ReadmeWindow, nullptr);

  // The reindex question of the second listing comes after its stream was opened: by then every
  // window of the first must be gone.
  std::vector<std::string> titlesAtQuestion = {"(no question)"};
  SetMessageBoxResponder([&](const MessageBoxRequest&) -> std::optional<int> {
    titlesAtQuestion = ChildTitles();
    return IDOK;
  });
  OpenThroughMenu(second);

  EXPECT_TRUE(titlesAtQuestion.empty());
  EXPECT_EQ(ChildTitles(), std::vector<std::string>{second});
  EXPECT_EQ(frame->ReadmeWindow, nullptr);
  EXPECT_EQ(frame->Index.GetCount(), 9);
}

TEST_F(FrameTest, ListingThatCannotBeOpenedIsReportedAndLeavesNoListingOpen) {
  const std::string shown = IndexedListing("shown", 5);
  const std::string folder = dir.File("folder.txt");
  std::filesystem::create_directory(folder);
  const std::string fifo = dir.File("pipe.txt");
  // Opening a pipe for reading waits until something writes to it, and nothing does here. If the
  // kind of file were not looked at first, the test would hang instead of failing.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // A device reached through a link: endless zero bytes, never a listing.
  const std::string device = dir.File("device.txt");
  // The link itself has an ordinary name; the kind that matters is that of the file it leads to,
  // so the check has to follow links.
  ASSERT_EQ(symlink("/dev/zero", device.c_str()), 0);
  struct Case {
    std::string path;
    std::string reason;
  };
  for (const Case& c : {Case{dir.File("missing.txt"), "No such file or directory"},
                        Case{folder, "it is a directory"}, Case{fifo, "not a regular file"},
                        Case{device, "not a regular file"}}) {
    SCOPED_TRACE(c.path);
    // A listing with a valid index is open first: its Done state must not carry over.
    OpenThroughMenu(shown);
    ASSERT_NE(frame->EntryList, nullptr);
    // Boxes are counted for the refused path alone, so the record is cleared after the good
    // listing has been opened.
    script->boxes.clear();

    OpenThroughMenu(c.path);

    ASSERT_EQ(script->boxes.size(), 1u);
    EXPECT_EQ(script->boxes[0].caption, "Fylex");
    EXPECT_EQ(script->boxes[0].text.find("The listing " + FileNameOf(c.path) + " cannot be opened"), 0u)
        << script->boxes[0].text;
    // Both sides are true or false together: the folder's path must appear for the missing file
    // and must be absent in the other three cases.
    EXPECT_EQ(script->boxes[0].text.find(dir.Path()) != std::string::npos, c.reason == "No such file or directory")
        << "the folder only where the file is missing: " << script->boxes[0].text;
    EXPECT_NE(script->boxes[0].text.find(c.reason), std::string::npos) << script->boxes[0].text;
    EXPECT_EQ(script->boxes[0].owner, frame->HWindow);
    EXPECT_TRUE(Children().empty());
    EXPECT_EQ(frame->EntryList, nullptr);
    EXPECT_FALSE(frame->Listing.is_open());
    // The five entries of the listing opened before must not remain in the index.
    EXPECT_EQ(frame->Index.GetCount(), 0);
    EXPECT_FALSE(FileExists(ListingIndex::IndexPathFor(c.path)));
    EXPECT_EQ(ItemState(frame->SearchMenu, CM_FIND), MF_GRAYED);
  }
}

TEST_F(FrameTest, ListingOf2GiBIsRefusedWithoutWritingAnIndex) {
  const std::string listing = dir.File("huge.txt");
  // Text throughout the part looked at for zero bytes, so that only the size is in question.
  WriteFile(listing, ListingText(3) + std::string(kTextCheckBytes, ' '));
  // 2^31 bytes is one more than a signed 32-bit offset can hold, 2,147,483,647. The shift is done
  // in 64 bits, as the value does not fit a 32-bit int. Truncating upwards adds zero bytes after
  // the spaces, beyond the part checked for text.
  ASSERT_EQ(truncate(listing.c_str(), std::int64_t{1} << 31), 0);

  OpenThroughMenu(listing);

  ASSERT_EQ(script->boxes.size(), 1u) << "no reindex question, only the refusal";
  EXPECT_EQ(script->boxes[0].caption, "Fylex");
  EXPECT_NE(script->boxes[0].text.find("2 GiB"), std::string::npos) << script->boxes[0].text;
  EXPECT_EQ(script->boxes[0].text.find("The listing huge.txt "), 0u) << script->boxes[0].text;
  // The size is refused before any build starts, so no progress dialog appears.
  EXPECT_TRUE(script->progressShown.empty());
  EXPECT_TRUE(Children().empty());
  EXPECT_FALSE(frame->Listing.is_open());
  EXPECT_FALSE(FileExists(ListingIndex::IndexPathFor(listing)));
}

// Regression: a listing that reached 2 GiB once its build had begun ended as a cancelled build with
// the listing left open.
TEST_F(FrameTest, ListingGrownTo2GiBDuringTheBuildIsClosedAndNothingShown) {
  const std::string listing = UnindexedListing("growing", 40);
  // The first pump comes after the question was answered, when the size check of the opening has
  // already passed with a small file. The growth can then be noticed only by the build itself.
  script->onPump = [&](ProgressDialog&, int pump) {
    if (pump == 1) {
      // A failed assertion here leaves the callback, not the test, so the opening would still run
      // on.
      ASSERT_EQ(truncate(listing.c_str(), std::int64_t{1} << 31), 0);
    }
  };

  OpenThroughMenu(listing);

  ASSERT_EQ(script->boxes.size(), 2u) << "the reindex question, then the refusal";
  EXPECT_EQ(script->boxes[0].caption, "Reindex File");
  EXPECT_EQ(script->boxes[1].caption, "Fylex");
  EXPECT_EQ(script->boxes[1].text, "The listing " + FileNameOf(listing) +
                                       " is 2 GiB or larger. Listings must be smaller than 2 GiB to be "
                                       "indexed; it was not opened.");
  EXPECT_TRUE(Children().empty());
  EXPECT_EQ(frame->EntryList, nullptr);
  EXPECT_FALSE(frame->Listing.is_open());
  EXPECT_EQ(frame->Index.GetCount(), 0);
  // The Read me window gives the frame an active child, so Find being grayed comes from the
  // listing having been closed.
  OpenReadme();
  EXPECT_EQ(ItemState(frame->SearchMenu, CM_FIND), MF_GRAYED) << "no listing to search";
}

// Regression: the wait cursor set for the opening stayed over the reindex question, the progress
// dialog and the message boxes.
TEST_F(FrameTest, NoQuestionBoxOrDialogWaitsUnderTheWaitCursor) {
  const std::string unindexed = UnindexedListing("waits", 30);
  const std::string blocked = UnindexedListing("blocked", 30);
  // A folder in the index file's place lets the listing be read and its index built, but keeps the
  // index from being written.
  std::filesystem::create_directory(ListingIndex::IndexPathFor(blocked));
  const std::string huge = dir.File("huge.txt");
  WriteFile(huge, ListingText(3) + std::string(kTextCheckBytes, ' '));
  ASSERT_EQ(truncate(huge.c_str(), std::int64_t{1} << 31), 0);

  OpenThroughMenu(unindexed);
  ASSERT_NE(frame->EntryList, nullptr);
  OpenThroughMenu(blocked);
  ASSERT_NE(frame->EntryList, nullptr);
  OpenThroughMenu(dir.File("missing.txt"));
  OpenThroughMenu(huge);
  // The first opening saved this listing's index, so this one loads it without a question or a
  // build.
  OpenThroughMenu(unindexed);
  script->textsToFind = {"Sample"};
  Command(CM_FIND);

  // The question and progress of each build, the index that could not be written, the listing
  // that cannot be opened and the one too large.
  ASSERT_EQ(script->boxes.size(), 5u);
  // Two builds, of the unindexed and the blocked listing, and the search for "Sample". The missing
  // file and the one too large get no progress dialog.
  EXPECT_EQ(script->progressShown.size(), 3u);
  EXPECT_EQ(script->underWaitCursor, std::vector<std::string>{});
  // With the opening and the search over, the arrow must be back, not just hidden behind the last
  // dialog.
  EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_ARROW));
}

// Regression: an existing listing without an extension (ALLFILES) was opened as ALLFILES.txt.
TEST_F(FrameTest, AnExistingListingWithoutExtensionOpensAsItIsAndANewNameTypedGetsOne) {
  const std::string folder = dir.File("lists");
  std::filesystem::create_directory(folder);
  const std::string allFiles = folder + "/ALLFILES";
  WriteFile(allFiles, ListingText(6));
  // The index is written beforehand so that the opening asks nothing. The counts of 6 and 4 then
  // tell which listing was loaded.
  WriteFile(ListingIndex::IndexPathFor(allFiles), EngineIndexBytes(allFiles));
  const std::string other = folder + "/other.txt";
  WriteFile(other, ListingText(4));
  WriteFile(ListingIndex::IndexPathFor(other), EngineIndexBytes(other));

  OpenThroughMenu(allFiles);
  EXPECT_EQ(script->fileDialogPattern, "*.txt");
  EXPECT_EQ(frame->FileName, allFiles);
  ASSERT_NE(frame->EntryList, nullptr);
  EXPECT_EQ(frame->Index.GetCount(), 6);

  // A name typed in the next dialog is taken in the folder of the listing opened last.
  OpenThroughMenu("other");
  EXPECT_EQ(script->fileDialogPattern, "*.txt");
  // "other" as typed names no file in that folder, so the pattern's extension is added and
  // other.txt is found.
  EXPECT_EQ(frame->FileName, other);
  ASSERT_NE(frame->EntryList, nullptr);
  EXPECT_EQ(frame->Index.GetCount(), 4);

  // A name typed without an extension that names no file gets the pattern's.
  script->boxes.clear();
  OpenThroughMenu("NEWNAME");
  // The extension is added even though NEWNAME.txt does not exist either; the refusal below is
  // about the completed name.
  EXPECT_EQ(frame->FileName, folder + "/NEWNAME.txt");
  ASSERT_EQ(script->boxes.size(), 1u);
  EXPECT_NE(script->boxes[0].text.find("cannot be opened"), std::string::npos) << script->boxes[0].text;
}

TEST_F(FrameTest, IndexThatCannotBeWrittenIsToldOnceAndTheListingStillShown) {
  struct Case {
    const char* name;
    // Makes the listing and what keeps its index from being written; answers the listing's path.
    std::function<std::string(int number)> make;
  };
  const Case cases[] = {
      {"a listing named *.zvx, its own index path",
       [&](int number) {
         // For this name the index path is the listing's own path, so writing an index would
         // overwrite the listing. The byte comparison below guards against that.
         const std::string path = dir.File("blocked" + std::to_string(number) + ".zvx");
         WriteFile(path, ListingText(30));
         return path;
       }},
      {"a folder at the index path",
       [&](int number) {
         const std::string path = UnindexedListing("blocked" + std::to_string(number), 30);
         std::filesystem::create_directory(ListingIndex::IndexPathFor(path));
         return path;
       }},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The number gives each case names of its own, blocked1 and blocked2, so that neither meets
    // files left by the other.
    const std::string listing = c.make(++number);
    const std::string listingBytes = ReadFile(listing);
    const std::string indexPath = ListingIndex::IndexPathFor(listing);
    script->boxes.clear();

    OpenThroughMenu(listing);

    ASSERT_NE(frame->EntryList, nullptr);
    EXPECT_EQ(frame->Index.GetCount(), 30);
    // The build itself succeeds, so the message comes on top of a complete list of 30 rows and
    // does not replace it.
    ASSERT_EQ(script->boxes.size(), 2u) << "the question, then one message";
    EXPECT_EQ(script->boxes[1].caption, "Fylex");
    EXPECT_NE(script->boxes[1].text.find(indexPath), std::string::npos) << script->boxes[1].text;
    EXPECT_NE(script->boxes[1].text.find("could not be written"), std::string::npos);
    EXPECT_EQ(ReadFile(listing), listingBytes) << "the listing is never written";

    // Nothing was saved, so the next opening asks again.
    script->boxes.clear();
    OpenThroughMenu(listing);
    ASSERT_FALSE(script->boxes.empty());
    EXPECT_EQ(script->boxes[0].caption, "Reindex File");
    EXPECT_EQ(ReadFile(listing), listingBytes);
  }
}

TEST_F(FrameTest, IndexThatCannotGrowIsToldOnceAndItsRowsShown) {
  struct Case {
    const char* name;
    bool indexed;  // a valid index file is loaded; otherwise the listing is indexed
  };
  const Case cases[] = {{"a reindex", false}, {"a valid index loaded", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An index grows in blocks of 2000 entries, so 2500 need a second block. That is the one the
    // limit below refuses.
    const std::string listing = c.indexed ? IndexedListing("loaded", 2500) : UnindexedListing("indexed", 2500);
    const std::string indexBefore = ReadFile(ListingIndex::IndexPathFor(listing));
    script->boxes.clear();
    frame->Index.Flush(kReleaseBlock);  // back to the block of 2000 entries an earlier opening grew
    {
      // There is room for about one block. The limit lasts to the closing brace, so the second
      // opening further down has memory again.
      const HeapLimit limit(frame->Index.GetBlockBytes());
      OpenThroughMenu(listing);
    }
    ASSERT_NE(frame->EntryList, nullptr) << "the rows the index holds are shown";
    EXPECT_EQ(frame->Index.GetCount(), 2000);
    // A reindex gives the question and then the message; a loaded index gives the message alone.
    ASSERT_EQ(script->boxes.size(), c.indexed ? 1u : 2u) << "one message, after the question of a reindex";
    const std::string& told = script->boxes.back().text;
    EXPECT_EQ(script->boxes.back().caption, "Fylex");
    EXPECT_NE(told.find("could be kept in memory"), std::string::npos) << told;
    EXPECT_NE(told.find("first 2000 entries"), std::string::npos) << told;
    // Saving the 2000 entries would leave a file that passes for the whole listing at the next
    // opening. The loaded index must keep its 2500, and the reindexed listing must still have
    // none.
    EXPECT_EQ(ReadFile(ListingIndex::IndexPathFor(listing)), indexBefore) << "no short index is written";

    // With room again the listing opens whole: a reindex is asked for again, a valid index loads.
    script->boxes.clear();
    OpenThroughMenu(listing);
    EXPECT_EQ(frame->Index.GetCount(), 2500);
    // The reindexed listing is asked about again because nothing was saved for it. The full index
    // file of the other one is still valid.
    EXPECT_EQ(script->boxes.size(), c.indexed ? 0u : 1u);
  }
}

TEST_F(FrameTest, EntryListWindowThatCannotBeMadeIsReportedAndNothingIsShown) {
  // The listing has an index so that no question or progress dialog comes between the file dialog
  // and the list window and takes the arranged failure.
  const std::string listing = IndexedListing("unmade", 8);
  // The file dialog exists by now: the next window made is the entry list window.
  script->beforeAnswer = [](TDialog& dialog) {
    if (dynamic_cast<TFileDialog*>(&dialog) != nullptr) FailNextWindowCreations(1);
  };

  OpenThroughMenu(listing);

  ASSERT_EQ(script->boxes.size(), 1u);
  EXPECT_EQ(script->boxes[0].caption, "Fylex");
  EXPECT_NE(script->boxes[0].text.find(listing), std::string::npos) << script->boxes[0].text;
  EXPECT_EQ(frame->EntryList, nullptr);
  EXPECT_TRUE(Children().empty());
}

TEST_F(FrameTest, GotoFromResultsSelectsTheHitsEntryAndBringsTheListForward) {
  const std::string listing = dir.File("gotohit.txt");
  // The word is put in entry 41 counted from 0, the same way Selection counts, so Goto must give
  // 41. It is searched for in lower case, as Find ignores case.
  WriteFile(listing, ListingWithWord(60, {41}, "Needle"));
  WriteFile(ListingIndex::IndexPathFor(listing), EngineIndexBytes(listing));
  OpenThroughMenu(listing);
  script->textsToFind = {"needle"};
  Command(CM_FIND);
  ASSERT_EQ(KindOf(ActiveChild()), kSearchResultsKind);
  // The search leaves the list's selection alone, so the change to 41 must come from Goto.
  ASSERT_EQ(frame->EntryList->Selection, 0);

  Command(CM_GOTO);

  EXPECT_EQ(frame->EntryList->Selection, 41);
  EXPECT_EQ(ActiveChild(), frame->EntryList);
}

TEST_F(FrameTest, GotoFromDetailSelectsItsEntryOrOnlyBringsTheListForward) {
  const std::string listing = IndexedListing("gotodetail", 40);
  OpenThroughMenu(listing);
  EntryListWindow* list = frame->EntryList;
  struct Case {
    const char* name;
    std::int32_t entryStart;
    std::int32_t selection;
  };
  // The cases share one list, and each starts with the selection the last one left: 25 is already
  // selected when the offset inside entry 25 is tried, and the third case moves it back to 7.
  for (const Case& c : {Case{"start of entry 25", frame->Index[25], 25},
                        Case{"an offset inside entry 25", frame->Index[25] + 3, 25},
                        Case{"start of entry 7", frame->Index[7], 7}}) {
    SCOPED_TRACE(c.name);
    // The window is made directly because the Detail command would not give an offset in the
    // middle of an entry. The plain pointer is kept for comparing; ownership passes to MakeWindow
    // two lines down.
    auto* detail = new EntryDetailWindow(frame, std::string("File Detail - ") + c.name, &frame->Listing,
                                         c.entryStart, c.entryStart + 10, 0, 0);
    ASSERT_NE(application->MakeWindow(std::unique_ptr<TWindow>(detail)), nullptr);
    SendMessage(frame->ClientWnd->HWindow, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(detail->HWindow), 0);
    ASSERT_EQ(ActiveChild(), detail);

    Command(CM_GOTO);

    EXPECT_EQ(list->Selection, c.selection);
    EXPECT_EQ(ActiveChild(), list);
  }
}

TEST_F(FrameTest, GotoWithoutAnEntryListWindowDoesNothing) {
  const std::string listing = IndexedListing("nolist", 25);
  OpenThroughMenu(listing);
  script->textsToFind = {"Sample"};
  Command(CM_FIND);
  TWindow* results = ActiveChild();
  ASSERT_EQ(KindOf(results), kSearchResultsKind);
  // The list goes alone: the frame must forget it.
  frame->EntryList->ShutDownWindow();
  ProcessPendingEvents();
  // Closing the list from its system menu would take the listing and the other windows along.
  // ShutDownWindow removes this window alone, and the frame's pointer must be cleared, or Goto
  // would use a window that is gone.
  ASSERT_EQ(frame->EntryList, nullptr);
  SendMessage(frame->ClientWnd->HWindow, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(results->HWindow), 0);

  Command(CM_GOTO);

  EXPECT_EQ(ActiveChild(), results);
  EXPECT_EQ(ChildKinds(), std::vector<int>{kSearchResultsKind});
}

TEST_F(FrameTest, DetailGoesToTheActiveListAndDoesNothingForReadme) {
  OpenThroughMenu(IndexedListing("detail", 10));
  Command(CM_DETAIL);
  // Detail opened one window for the selected entry, the first, whose name FILE0000.ZIP is
  // numbered from 0.
  EXPECT_EQ(ChildKinds(), (std::vector<int>{kEntryListKind, kEntryDetailKind}));
  EXPECT_EQ(GetWindowText(ActiveChild()->HWindow), "File Detail - FILE0000.ZIP");

  OpenReadme();
  const std::vector<std::string> titles = ChildTitles();
  // The command is sent although the Read me window has no entry to show; no window may be added
  // and the active one must stay.
  Command(CM_DETAIL);
  EXPECT_EQ(ChildTitles(), titles);
  EXPECT_EQ(ActiveChild(), frame->ReadmeWindow);
}

TEST_F(FrameTest, ReadmeOpensOneReadOnlyWindowAndAgainOnceItWasClosed) {
  const std::string path = ReadmePathFor(GetModuleFileName());
  ASSERT_NE(path.find('/'), std::string::npos);
  EXPECT_EQ(path.substr(path.rfind('/') + 1), "README.TXT");

  OpenReadme();
  ASSERT_NE(frame->ReadmeWindow, nullptr);
  TFileWindow* first = frame->ReadmeWindow;
  EXPECT_EQ(first->FileName, path);
  // Whether a README.TXT lies beside the test program depends on how it was built and placed, so
  // both outcomes are accepted.
  if (FileExists(path)) {
    EXPECT_EQ(GetWindowText(first->HWindow), path);
  } else {
    // The file window reports the file it cannot read and stays open, empty.
    ASSERT_EQ(script->boxes.size(), 1u);
    EXPECT_NE(script->boxes[0].text.find(path), std::string::npos);
    EXPECT_EQ(script->boxes[0].caption, "Fylex");
  }

  OpenThroughMenu(IndexedListing("beside", 4));
  EXPECT_EQ(frame->ReadmeWindow, nullptr) << "opening the listing closed it";
  OpenReadme();
  ASSERT_NE(frame->ReadmeWindow, nullptr);
  TWindow* second = frame->ReadmeWindow;
  // The list is put in front first, so that the Read me window becoming active again can be seen.
  SendMessage(frame->ClientWnd->HWindow, WM_MDIACTIVATE,
              reinterpret_cast<WPARAM>(frame->EntryList->HWindow), 0);
  OpenReadme();
  EXPECT_EQ(frame->ReadmeWindow, second) << "the second Read me only brings it forward";
  EXPECT_EQ(ActiveChild(), second);
  EXPECT_EQ(ChildKinds(), (std::vector<int>{kEntryListKind, 0}));

  // Closed by the user: the frame forgets it and the next Read me opens a new one.
  SystemClose(second->HWindow);
  ProcessPendingEvents();
  // The pointer must be cleared when the user closes the window. Otherwise the next Read me would
  // try to bring forward one that no longer exists.
  EXPECT_EQ(frame->ReadmeWindow, nullptr);
  OpenReadme();
  EXPECT_NE(frame->ReadmeWindow, nullptr);
  EXPECT_EQ(ChildKinds(), (std::vector<int>{kEntryListKind, 0}));

  // After Close All as well.
  Command(CM_CLOSECHILDREN);
  EXPECT_EQ(frame->ReadmeWindow, nullptr);
  EXPECT_TRUE(Children().empty());
  OpenReadme();
  EXPECT_NE(frame->ReadmeWindow, nullptr);
}

TEST_F(FrameTest, CloseAllClosesTheListingAndEveryWindow) {
  OpenThroughMenu(IndexedListing("closeall", 10));
  Command(CM_DETAIL);
  OpenReadme();
  ASSERT_EQ(Children().size(), 3u);

  // The listing and its index go as well, not just the windows, so the frame ends as it does when
  // the entry list is closed.
  Command(CM_CLOSECHILDREN);

  EXPECT_TRUE(Children().empty());
  EXPECT_EQ(frame->EntryList, nullptr);
  EXPECT_EQ(frame->ReadmeWindow, nullptr);
  EXPECT_FALSE(frame->Listing.is_open());
  EXPECT_EQ(frame->Index.GetCount(), 0);
  EXPECT_EQ(ItemState(frame->SearchMenu, CM_FIND), MF_GRAYED);
}

TEST_F(FrameTest, TileStacksFullWidthWindowsTopToBottom) {
  OpenThroughMenu(IndexedListing("tile", 10));
  Command(CM_DETAIL);
  OpenReadme();
  const std::vector<TWindow*> children = Children();
  ASSERT_EQ(children.size(), 3u);

  Command(CM_TILECHILDREN);

  RECT client;
  GetClientRect(frame->ClientWnd->HWindow, &client);
  std::vector<RECT> placed;
  // Each child's client area is turned into coordinates of the MDI client, where the children can
  // be compared. Title bars and frames are left out of it, which is why the width below is held to
  // nine tenths and not to the full width.
  for (TWindow* child : children) {
    RECT area;
    GetClientRect(child->HWindow, &area);
    POINT corners[2] = {{area.left, area.top}, {area.right, area.bottom}};
    MapWindowPoints(child->HWindow, frame->ClientWnd->HWindow, corners, 2);
    placed.push_back(RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y});
  }
  for (std::size_t i = 0; i < placed.size(); ++i) {
    SCOPED_TRACE("child " + std::to_string(i));
    // Each as wide as the client area, apart from its frame and scroll bar.
    EXPECT_GT(placed[i].right - placed[i].left, (client.right - client.left) * 9 / 10);
    if (i > 0) {
      // Children are in the order they were made, so this checks both that the first is on top and
      // that none overlaps the next. Touching edges are allowed.
      EXPECT_GE(placed[i].top, placed[i - 1].bottom);
    }
  }
}

// Regression: Cascade shrank every window to its title and one row.
TEST_F(FrameTest, CascadeOffsetsWindowsByATitleBarAndEachShowsItsRows) {
  OpenThroughMenu(IndexedListing("cascade", 60));
  Command(CM_DETAIL);
  OpenReadme();
  const std::vector<TWindow*> children = Children();
  ASSERT_EQ(children.size(), 3u);
  TWindow* active = children[1];  // not the one made last
  SendMessage(frame->ClientWnd->HWindow, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(active->HWindow), 0);
  ASSERT_EQ(ActiveChild(), active);

  Command(CM_CASCADECHILDREN);

  EXPECT_EQ(ActiveChild(), active);
  RECT client;
  GetClientRect(frame->ClientWnd->HWindow, &client);
  std::vector<POINT> corners;
  for (TWindow* child : children) {
    SCOPED_TRACE(child->Title);
    RECT area;
    GetClientRect(child->HWindow, &area);
    POINT corner = {0, 0};
    MapWindowPoints(child->HWindow, frame->ClientWnd->HWindow, &corner, 1);
    corners.push_back(corner);
    // Two thirds of the client, apart from the window's title bar, frame and scroll bars.
    EXPECT_GT(area.right, client.right * 2 / 3 - 40);
    EXPECT_GT(area.bottom, client.bottom * 2 / 3 - 60);
    if (auto* list = dynamic_cast<EntryListWindow*>(child)) {
      EXPECT_GE(list->Scroller->YPage, 10);
    }
  }
  // Each one a title bar further down and right than another: no two windows share a place.
  std::sort(corners.begin(), corners.end(), [](POINT a, POINT b) { return a.y < b.y; });
  for (std::size_t i = 1; i < corners.size(); ++i) {
    // The step right equals the step down, and the 18 below makes it large enough that two windows
    // cannot share a place.
    EXPECT_EQ(corners[i].x - corners[i - 1].x, corners[i].y - corners[i - 1].y);
    EXPECT_GE(corners[i].y - corners[i - 1].y, 18);
  }
}

// Detail windows opened one after another with Enter from the list, and results windows of Find,
// each take a place of their own: none lies exactly over another, whose title bar it would hide.
TEST_F(FrameTest, ManyDetailAndResultsWindowsNeverLandOnTopOfEachOther) {
  OpenThroughMenu(IndexedListing("many", 60));
  TWindow* list = frame->EntryList;
  ASSERT_NE(list, nullptr);
  for (int i = 0; i < 14; ++i) {
    SCOPED_TRACE("detail " + std::to_string(i + 1));
    // The selection moves on before each Enter, so the fourteen detail windows belong to fourteen
    // different entries.
    SendKeyForTesting(list->HWindow, VK_DOWN, 0);
    SendKeyForTesting(list->HWindow, VK_RETURN, 0);
    ProcessPendingEvents();
    ASSERT_NE(dynamic_cast<EntryDetailWindow*>(ActiveChild()), nullptr);
    // Ctrl+Tab from the newest child comes round to the list, the first made.
    SendKeyForTesting(ActiveChild()->HWindow, VK_TAB, FCONTROL);
    ProcessPendingEvents();
    ASSERT_EQ(ActiveChild(), list);
  }
  // One text for each of the three searches. They are the same text, and each search must still
  // open a window of its own.
  script->textsToFind = {"Sample", "Sample", "Sample"};
  for (int i = 0; i < 3; ++i) {
    SendKeyForTesting(list->HWindow, 'F', FCONTROL);
    ProcessPendingEvents();
    ASSERT_NE(dynamic_cast<SearchResultsWindow*>(ActiveChild()), nullptr) << "find " << i + 1;
    SendMessage(frame->ClientWnd->HWindow, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(list->HWindow), 0);
    ProcessPendingEvents();
  }
  const std::vector<TWindow*> children = Children();
  // The list, fourteen detail windows and three results windows.
  ASSERT_EQ(children.size(), 18u);
  std::vector<POINT> corners;
  for (TWindow* child : children) {
    POINT corner = {0, 0};
    MapWindowPoints(child->HWindow, frame->ClientWnd->HWindow, &corner, 1);
    // Each new corner is compared with all earlier ones, not just the last, since a stepped
    // placement can come round to a place already used. Corners are stored in the order of the
    // children, so index j names the same window in the message.
    for (std::size_t j = 0; j < corners.size(); ++j) {
      EXPECT_FALSE(corner.x == corners[j].x && corner.y == corners[j].y)
          << GetWindowText(child->HWindow) << " lies on " << GetWindowText(children[j]->HWindow);
    }
    corners.push_back(corner);
  }
}

TEST_F(FrameTest, MenuIdleNeverStartsARunButDialogIdleDoes) {
  const std::string listing = UnindexedListing("idle", 50);
  // The index is given a pointer to the stream. Declaring the stream first means it is destroyed
  // after the index.
  ListingStream stream(listing);
  ListingIndex index;
  const std::string indexPath = dir.File("idleindex");
  // No index file is there yet, so opening leaves the build still to be run. The test needs this
  // state, as the idle message is what should run it.
  ASSERT_EQ(index.Open(indexPath, &stream), Pending);
  // The dialog is never shown: the run works on its objects alone.
  auto* dialog = new ReindexProgressDialog(frame, &index);
  // The frame finds the build to run through this pointer. It is set by hand because no File|Open
  // is under way.
  frame->ReindexDialog = dialog;

  SendMessage(frame->HWindow, WM_ENTERIDLE, MSGF_MENU, 0);
  // Both idle messages reach the same frame with the dialog set; the message's first parameter
  // alone decides whether the run starts.
  EXPECT_EQ(index.GetState(), Pending);
  EXPECT_EQ(index.GetCount(), 0);

  SendMessage(frame->HWindow, WM_ENTERIDLE, MSGF_DIALOGBOX, 0);
  // A single idle message carries the build to its end, all 50 entries, and not one step of it.
  EXPECT_EQ(index.GetState(), Done);
  EXPECT_EQ(index.GetCount(), 50);
  // The pointer is cleared before the dialog is deleted, so the frame does not keep the address of
  // a deleted object.
  frame->ReindexDialog = nullptr;
  delete dialog;
}

TEST_F(FrameTest, AboutRunsDialog3000AndStartsNothing) {
  OpenThroughMenu(IndexedListing("about", 5));
  Command(CM_ABOUT);
  EXPECT_EQ(script->templateDialogs, std::vector<int>{kAboutDialogId});
  // The entry list is still the one child: the box does not become a window of the MDI area.
  EXPECT_EQ(Children().size(), 1u);
  EXPECT_TRUE(script->progressShown.empty());
}

TEST_F(FrameTest, ExitClosesTheFrameWithoutAsking) {
  OpenThroughMenu(IndexedListing("exit", 5));
  Command(CM_DETAIL);
  Command(CM_EXIT);
  // A listing and a detail window were open, and neither holds the frame back. The frame object is
  // still there to be read after its window has gone.
  EXPECT_EQ(frame->HWindow, nullptr);
  EXPECT_TRUE(script->boxes.empty());
}

}  // namespace
}  // namespace shell_test
