// ViewerFrame: the program's MDI frame. It owns the one open listing and its index, carries the menu,
// routes the commands, opens listings and hosts every other window as an MDI child.
//
// Owns `Listing` and `Index` for its whole life (the windows of a listing borrow both). The MDI
// children belong to the window tree; `EntryList` and `ReadmeWindow` only refer to two of them and
// are cleared when those windows are destroyed. `ReindexDialog` and `SearchDialog` are set by the runs
// while their modal dialog is up.
#pragma once

#include <cstdint>
#include <string>

#include "engine/listing_index.h"
#include "engine/listing_stream.h"
#include "toolkit/mdi.h"

class EntryListWindow;
class ReindexProgressDialog;
class SearchProgressDialog;
class TFileWindow;

// Kinds of the viewer's own MDI children (ViewWindow::GetKind).
inline constexpr std::int16_t kEntryListKind = 101;
inline constexpr std::int16_t kSearchResultsKind = 102;
inline constexpr std::int16_t kEntryDetailKind = 103;

// Menu commands of menu 1001 that the frame answers itself.
inline constexpr UINT CM_FILEOPEN = CM_CREATECHILD;  // "&Open..."
inline constexpr UINT CM_FIND = 2001;
inline constexpr UINT CM_GOTO = 2002;
inline constexpr UINT CM_DETAIL = 3001;
inline constexpr UINT CM_README = 998;
inline constexpr UINT CM_ABOUT = 999;

inline constexpr int kFrameMenuId = 1001;
inline constexpr int kAboutDialogId = 3000;
inline constexpr int kFileOpenDialogId = 32512;

// The frame's placement for a full-screen client area of cx by cy pixels: full width, from one
// eighth of the height down, six eighths tall.
struct FramePlacement {
  int X, Y, W, H;
};
FramePlacement PlaceFrame(int cx, int cy);

// Where Read me looks for README.TXT: beside the program at `modulePath`, or in the current
// directory when the path names no directory.
std::string ReadmePathFor(const std::string& modulePath);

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
  // Stacks the children full width, top to bottom.
  void TileChildren() override;

  // Activates the first MDI child whose caption is exactly `title`; TRUE when there was one.
  BOOL ActivateChildByTitle(const std::string& title);
  // Opens `path` as the listing (when none is open) and checks its index file.
  void OpenListing(const std::string& path);
  // Asks whether to (re)index the listing and runs the reindex under its progress dialog; 1 when the
  // listing may be shown.
  std::int16_t ReindexListing();

  ListingStream Listing;
  ListingIndex Index;
  ReindexProgressDialog* ReindexDialog = nullptr;
  SearchProgressDialog* SearchDialog = nullptr;
  EntryListWindow* EntryList = nullptr;
  TFileWindow* ReadmeWindow = nullptr;
  HMENU SearchMenu = nullptr;
  HMENU WindowMenu = nullptr;
  std::string FileName;  // the file dialog's pattern, then the listing's full path

 protected:
  bool DispatchResponse(ResponseRoute route, UINT number, TMessage& msg) override;
  void ChildDestroyed(TWindow* child) override;

  void CMFileOpen(TMessage& msg);
  void CMFind(TMessage& msg);  // the search command, in search_command.cpp
  void CMGoto(TMessage& msg);
  void CMDetail(TMessage& msg);
  void CMReadme(TMessage& msg);
  void CMAbout(TMessage& msg);
  void WMEnterIdle(TMessage& msg);
  void WMInitMenuPopup(TMessage& msg);

 private:
  // Brings `child` to the front of the MDI client.
  void Activate(TWindow* child);
  // A message box captioned with the program's name, for what the user must be told.
  void Tell(const std::string& text);

  // Why OpenListing could not open the listing.
  std::string listingError;
};
