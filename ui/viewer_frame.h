// ViewerFrame: the program's MDI frame. It owns the one open listing and its index, carries the menu,
// routes the commands, opens listings and hosts every other window as an MDI child.
//
// Owns `Listing` and `Index` for its whole life (the windows of a listing borrow both). The MDI
// children belong to the window tree; `EntryList` and `ReadmeWindow` only refer to two of them and
// are cleared when those windows are destroyed. `ReindexDialog` and `SearchDialog` are set by the runs
// while their modal dialog is up.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/character_set.h"
#include "engine/listing_index.h"
#include "engine/listing_stream.h"
#include "resources/viewer_ids.h"
#include "toolkit/mdi.h"
#include "ui/listing_font.h"
#include "ui/recent_listings.h"
#include "ui/view_options.h"

class EntryListWindow;
class ReindexProgressDialog;
class SearchProgressDialog;
class TFileWindow;
class ViewWindow;

// The program's name: the frame's caption and the caption of the messages it shows.
inline constexpr const char* kApplicationName = "Fylex";

// How messages name a file: by its file name (what follows the last "/"), and its folder where that
// helps ("." for a bare name, "/" at the top).
std::string FileNameOf(const std::string& path);
std::string FolderOf(const std::string& path);

// The frame's placement for a full-screen client area of cx by cy pixels: full width, from one
// eighth of the height down, six eighths tall.
struct FramePlacement {
  int X, Y, W, H;
};
FramePlacement PlaceFrame(int cx, int cy);

// Where Read me looks for README.TXT first: beside the program at `modulePath` (the build tree), or
// in the current directory when the path names no directory.
std::string ReadmePathFor(const std::string& modulePath);
// Where it looks next: in ../share/doc/fylex/ from the program's folder (an installed tree).
std::string InstalledReadmePathFor(const std::string& modulePath);
// The first of the two that exists, or "" when neither does.
std::string FindReadme(const std::string& modulePath);

class ViewerFrame : public TMDIFrame {
 public:
  ViewerFrame(const std::string& title, int menuId);
  ~ViewerFrame() override;

  void SetupWindow() override;
  // Closes the listing, empties the index (keeping its storage), forgets the Read me window and
  // closes every MDI child; answers whether they all closed.
  BOOL CloseChildren() override;
  // The entry list window of the open listing.
  TWindow* InitChild() override;
  // Remembers the frame's place and the listing's selected entry for the next run, then destroys
  // the frame's window.
  void Destroy() override;
  // Stacks the children full width, top to bottom.
  void TileChildren() override;

  // Opens `path` as the listing (when none is open) and checks its index file.
  void OpenListing(const std::string& path);
  // Once the message loop runs, opens the listing at the absolute `path` as File|Open opens a
  // chosen one: the same questions, progress dialog and messages.
  void OpenAtStart(const std::string& path);
  // Asks whether to (re)index the listing and runs the reindex under its progress dialog; answers
  // the dialog's end code: IDOK when the listing may be shown.
  int ReindexListing();
  // Then, after any message, asks the question a read put off while a dialog or message box was up.
  void HandleMessage(TMessage& msg) override;

  ListingStream Listing;
  ListingIndex Index;
  // What the listing's bytes are read in: the set chosen for it last, or the guess of its first
  // opening. The search text is encoded in it.
  CharacterSet ListingSet = CharacterSet::kCp437;
  // Whether the first kColourSampleBytes of the listing hold a colour code, found at its opening
  // and when it is read afresh to be indexed again: its windows then draw on the PC's screen colours.
  bool ListingColoured = false;
  ReindexProgressDialog* ReindexDialog = nullptr;
  SearchProgressDialog* SearchDialog = nullptr;
  EntryListWindow* EntryList = nullptr;
  TFileWindow* ReadmeWindow = nullptr;
  HMENU FileMenu = nullptr;
  HMENU SearchMenu = nullptr;
  HMENU WindowMenu = nullptr;
  HMENU ViewMenu = nullptr;
  // The File popup lists them between "&Open..." and "E&xit".
  RecentListings Recent;
  std::string FileName;  // the file dialog's pattern, then the listing's full path
  // The path of the listing the entry list window shows; empty before the first one.
  std::string ShownListing;
  // The folder of the listing opened last, where the file dialog starts; empty at first (the
  // current folder).
  std::string ListingFolder;

 protected:
  bool DispatchResponse(ResponseRoute route, UINT number, TMessage& msg) override;
  void ChildDestroyed(TWindow* child) override;

  void CMFileOpen(TMessage& msg);
  // Asks for a text, searches the listing under a progress dialog and lists the entries that hold
  // it in a new results window.
  void CMFind(TMessage& msg);
  void CMGoto(TMessage& msg);
  // F3 and Shift+F3: the active detail window's next or previous place of the text searched for.
  void CMFindNext(TMessage& msg);
  void CMFindPrevious(TMessage& msg);
  // Moves the active detail window to its next (or previous) match and shows where it stands.
  void FindAgainInActiveDetail(bool backward);
  void CMDetail(TMessage& msg);
  void CMReadme(TMessage& msg);
  void CMAbout(TMessage& msg);
  // View|Wrap lines and View|80 columns: turn the choice over, keep it in the settings file and
  // show every window of the listing the new way.
  void CMWrapLines(TMessage& msg);
  void CMEightyColumns(TMessage& msg);
  // View|PC screen colours: the same for the screen coloured listings show on.
  void CMPcScreenColours(TMessage& msg);
  // View|Character Set: reads the open listing in the set chosen from now on, in every window of
  // it, and remembers the choice for the listing.
  void CMCharacterSet(TMessage& msg);
  // View|Font...: the listing windows' face and size chosen in the font dialog. Zoom In and Zoom
  // Out: the next size up or down (ListingFont::ZoomSizes); Normal Size: the default size. Each
  // keeps the choice in the settings file and shows every listing window in the new font.
  void CMFont(TMessage& msg);
  void CMZoomIn(TMessage& msg);
  void CMZoomOut(TMessage& msg);
  void CMZoomNormal(TMessage& msg);
  // One of the File popup's recent listings: opened as File|Open opens it, or, when it no longer
  // exists, reported and taken off the list.
  void CMRecentListing(TMessage& msg);
  // The first file dropped on the frame opens as a listing chosen in File|Open; the rest are left.
  void WMDropFiles(TMessage& msg);
  void WMEnterIdle(TMessage& msg);
  void WMInitMenuPopup(TMessage& msg);
  void WMOpenAtStart(TMessage& msg);
  // Another child became active, or the active one's status text may have changed: ShowStatus.
  void WMStatusChanged(TMessage& msg);
  // A read found the listing shown no longer as it was indexed: asked about once per opening
  // (AskToReindexChanged), or once no dialog or message box is up.
  void WMListingChanged(TMessage& msg);

 private:
  // File|Open from the chosen listing in FileName on: closes every child, opens the listing, loads
  // or builds its index and shows it, or says why not; a listing shown goes first in the recent
  // listings. A dropped file and a recent listing open through here too.
  void OpenChosenListing();

  // `caption`, or when a child has that caption already, `caption` followed by " (2)", " (3)", ...:
  // the first such caption no child has, so that results windows of one text can be told apart.
  std::string UnusedCaption(const std::string& caption) const;
  // The status bar shows the active child's StatusText; nothing without one (the Read me window).
  void ShowStatus();
  // The frame's place and maximised state of the last run, where it is still on the screen.
  void RestorePlace();
  void SavePlace();
  // Remembers the entry list's selected entry for the listing shown; selects the one remembered for
  // it in a new entry list window.
  void RememberSelectedEntry();
  void SelectRememberedEntry();


  // The listing's file name, as the messages about it name it.
  std::string ListingName() const;
  // Opens the listing at FileName afresh for a build that replaces its index, whatever the index
  // file holds; false (after saying why) when it cannot be opened, or is too large to index.
  bool ReopenToRebuild();
  // Runs the reindex under its progress dialog, and again for as long as the listing changes while
  // it is read and the user wants it indexed again; answers the end code as ReindexListing.
  int RunReindex();
  // After a listing was opened and its index loaded or run (`outcome`, IDOK when it may be shown):
  // shows it in a new entry list window and watches it, or closes it and says why not.
  void ShowOpenedListing(int outcome);

  // "NAME has changed since it was indexed. Reindex file?", asked once per opening of the listing
  // shown. OK closes its windows and indexes it afresh from its path, then shows it as File|Open
  // would (answering true); Cancel keeps showing what can still be read (false).
  bool AskToReindexChanged();
  // Whether the listing shown is known to differ from its index, or now found to.
  bool ListingLooksChanged();

  // A message box captioned with the program's name, for what the user must be told.
  void Tell(const std::string& text);
  // Where the index in memory came from: the index file, or a build of the listing.
  enum class IndexFrom { File, Build };
  // Tells that the index could not hold every entry (the list shows those it holds); after a build
  // (IndexFrom::Build), that it then wrote no index file.
  void TellIncompleteIndex(IndexFrom from);
  // Puts the recent listings into the File popup: a separator after "&Open...", then "&1 path" to
  // "&4 path", in place of what it showed before.
  void ShowRecentListings();
  // Whether ApplyViewOptions saves the options for the next run.
  enum class OptionsSaving { None, ToProfile };
  // Makes `options` the view of every window, saves them as `saving` says, checks the View popup's
  // items by them and repaints the viewer's children.
  void ApplyViewOptions(const ViewOptions& options, OptionsSaving saving);
  // Makes `font` the listing windows' font, saves it as `saving` says and has every viewer child
  // measure it anew.
  void ApplyListingFont(const ListingFont& font, OptionsSaving saving);
  // Checks the View popup's item of ListingSet, every item grayed while no listing is open.
  void ShowCharacterSet();
  // Calls `tell` with each of the viewer's own children that has its window.
  void ForEachShownView(const std::function<void(ViewWindow&)>& tell);

  int recentItemsShown = 0;

  // Why OpenListing could not open the listing.
  std::string listingError;
  // The listing OpenAtStart was given, until its message arrives.
  std::string startListing;

  // The number of the listing's opening the list shows (each one's watch posts its own), whether
  // the change of that opening was asked about, and whether a question waits for the dialog or
  // message box that put it off to end.
  std::uint32_t listingOpening = 0;
  bool changeAsked = false;
  bool changePending = false;
};
