#include "ui/viewer_frame.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/character_set.h"
#include "engine/colour_codes.h"
#include "engine/index_location.h"
#include "engine/listing_search.h"
#include "engine/text_check.h"
#include "toolkit/application.h"
#include "toolkit/common_dialogs.h"
#include "toolkit/drop_files.h"
#include "toolkit/font_dialog.h"
#include "toolkit/profile.h"
#include "toolkit/system.h"
#include "ui/entry_detail_window.h"
#include "ui/entry_list_window.h"
#include "ui/listing_character_sets.h"
#include "ui/progress_dialog.h"
#include "ui/remembered_places.h"
#include "ui/search_history.h"
#include "ui/search_progress_dialog.h"
#include "ui/search_results_window.h"

namespace {

constexpr const char* kListingPattern = "*.txt";
constexpr const char* kReadmeName = "README.TXT";
// Where an installed tree keeps the read-me, from the program's folder.
constexpr const char* kInstalledReadmeFolder = "../share/doc/fylex/";

constexpr const char* kReindexCaption = "Reindex File";
constexpr const char* kNotIndexedQuestion = "File is not indexed.  OK to proceed?";
constexpr const char* kCorruptedQuestion = "Index is corrupted. Reindex file?";
// After the listing's file name.
constexpr const char* kChangedWhileIndexed = " changed while it was indexed. Index it again?";
constexpr const char* kChangedSinceIndexed = " has changed since it was indexed. Reindex file?";

// The input box takes one character less: texts of 1 to 78 characters.
constexpr int kSearchTextBuffer = 79;

// The kind of a window that is one of the viewer's own MDI children, or 0 (the Read me window).
std::int16_t KindOf(TWindow* window) {
  // The cast fails for a null window too, so 0 alone does not prove that a child is there.
  // WMInitMenuPopup tests for null first and uses -1 for that case.
  auto* view = dynamic_cast<ViewWindow*>(window);
  return view != nullptr ? view->GetKind() : 0;
}

// The set a listing without a remembered choice is read in, from its first kGuessedBytes: UTF-8
// when they are valid UTF-8 with a multi-byte character, code page 437 otherwise.
constexpr std::int64_t kGuessedBytes = std::int64_t{64} << 20;
// How much of a listing's start is looked at for a colour code.
constexpr std::int64_t kColourSampleBytes = std::int64_t{1} << 20;

// The listing's first kColourSampleBytes, read once at its opening for both the colour check and the
// start of the character-set guess.
std::string ReadListingStart(ListingStream& listing) {
  listing.clear();
  listing.seekg(0);
  std::string start(static_cast<std::size_t>(kColourSampleBytes), '\0');
  listing.read(start.data(), static_cast<std::streamsize>(start.size()));
  start.resize(static_cast<std::size_t>(listing.gcount()));
  return start;
}

// The guess from `start` (the listing's first bytes, as ReadListingStart gave them) and, where that
// does not decide it, from the parts after it up to kGuessedBytes.
CharacterSet GuessFromListing(ListingStream& listing, std::string_view start) {
  CharacterSetGuess guess;
  if (!start.empty()) guess.Feed(start);
  auto read = static_cast<std::int64_t>(start.size());
  if (read == kColourSampleBytes && !guess.Decided()) {
    listing.clear();
    listing.seekg(read);
    std::string part(std::size_t{1} << 20, '\0');
    while (read < kGuessedBytes && !guess.Decided() && listing.good()) {
      listing.read(part.data(), static_cast<std::streamsize>(part.size()));
      const auto got = static_cast<std::size_t>(listing.gcount());
      if (got == 0) break;
      guess.Feed(std::string_view(part.data(), got));
      read += static_cast<std::int64_t>(got);
    }
  }
  return guess.Result();
}

// Whether `start` (the listing's first kColourSampleBytes) holds a colour code: looked at once at the
// opening, so that a listing coloured from its start shows coloured from its first row.
bool HoldsColourCodes(std::string_view start) {
  const auto got = static_cast<std::int32_t>(start.size());
  std::int32_t codeLength = 0;
  const std::int32_t code = FindColourCode(start.data(), got, 0, codeLength);
  return code < got && codeLength > 0;
}

}  // namespace

std::string FileNameOf(const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FolderOf(const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

FramePlacement PlaceFrame(int cx, int cy) {
  // The division drops the remainder, which ends up below the frame: for cy = 1050 an eighth is
  // 131, so the frame starts at 131, is 786 tall and leaves 133 pixels under it.
  const int eighth = cy / 8;
  return {0, eighth, cx, 6 * eighth};
}

std::string ReadmePathFor(const std::string& modulePath) {
  const std::string::size_type slash = modulePath.rfind('/');
  if (slash == std::string::npos) return kReadmeName;
  // The slash stays in the folder part: "/opt/bin/fylex" gives "/opt/bin/README.TXT".
  return modulePath.substr(0, slash + 1) + kReadmeName;
}

std::string InstalledReadmePathFor(const std::string& modulePath) {
  const std::string::size_type slash = modulePath.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : modulePath.substr(0, slash + 1);
  const std::filesystem::path path(folder + kInstalledReadmeFolder + kReadmeName);
  // Normalising folds the ".." as text, without consulting the disk: "/usr/bin/fylex" gives
  // "/usr/share/doc/fylex/README.TXT". With no folder in modulePath the result stays relative and
  // keeps its "..".
  return path.lexically_normal().string();
}

std::string FindReadme(const std::string& modulePath) {
  std::error_code error;
  for (const std::string& path : {ReadmePathFor(modulePath), InstalledReadmePathFor(modulePath)}) {
    // The error_code overload does not throw; a path that cannot be examined counts as absent and
    // the next one is tried.
    if (std::filesystem::exists(path, error)) return path;
  }
  return {};
}

ViewerFrame::ViewerFrame(const std::string& title, int menuId) : TMDIFrame(title, menuId) {
  // The same position that SetupWindow reads WindowMenu from; the two must change together if the
  // menu bar is rearranged.
  ChildMenuPos = 2;
  EnableKBHandler();
  const FramePlacement placement =
      PlaceFrame(GetSystemMetrics(SM_CXFULLSCREEN), GetSystemMetrics(SM_CYFULLSCREEN));
  Attr.X = placement.X;
  Attr.Y = placement.Y;
  Attr.W = placement.W;
  Attr.H = placement.H;
}

ViewerFrame::~ViewerFrame() = default;

void ViewerFrame::SetupWindow() {
  TMDIFrame::SetupWindow();
  // Taken once by position: the handles stay valid when a maximised child's system-menu icon is put
  // in front of the popups.
  const HMENU menuBar = GetMenu(HWindow);
  FileMenu = GetSubMenu(menuBar, 0);
  SearchMenu = GetSubMenu(menuBar, 1);
  WindowMenu = GetSubMenu(menuBar, 2);
  ViewMenu = GetSubMenu(menuBar, 3);
  ApplyViewOptions(ViewOptions::Load(), OptionsSaving::None);
  ApplyListingFont(ListingFont::Load(), OptionsSaving::None);
  ShowCharacterSet();
  RestorePlace();
  DragAcceptFiles(HWindow, TRUE);
  Recent.Load();
  ShowRecentListings();
}

bool ViewerFrame::DispatchResponse(ResponseRoute route, UINT number, TMessage& msg) {
  static constexpr ResponseEntry<ViewerFrame> kResponses[] = {
      OnCommand(CM_FILEOPEN, &ViewerFrame::CMFileOpen),
      OnCommand(CM_FIND, &ViewerFrame::CMFind),
      OnCommand(CM_GOTO, &ViewerFrame::CMGoto),
      OnCommand(CM_FINDNEXT, &ViewerFrame::CMFindNext),
      OnCommand(CM_FINDPREVIOUS, &ViewerFrame::CMFindPrevious),
      OnCommand(CM_DETAIL, &ViewerFrame::CMDetail),
      OnCommand(CM_README, &ViewerFrame::CMReadme),
      OnCommand(CM_ABOUT, &ViewerFrame::CMAbout),
      OnCommand(CM_WRAPLINES, &ViewerFrame::CMWrapLines),
      OnCommand(CM_EIGHTYCOLUMNS, &ViewerFrame::CMEightyColumns),
      OnCommand(CM_PCSCREENCOLOURS, &ViewerFrame::CMPcScreenColours),
      OnCommands(CM_CHARACTERSET, kCharacterSetItems, &ViewerFrame::CMCharacterSet),
      OnCommand(CM_FONT, &ViewerFrame::CMFont),
      OnCommand(CM_ZOOMIN, &ViewerFrame::CMZoomIn),
      OnCommand(CM_ZOOMOUT, &ViewerFrame::CMZoomOut),
      OnCommand(CM_ZOOMNORMAL, &ViewerFrame::CMZoomNormal),
      OnCommands(CM_RECENTLISTING, kRecentListingItems, &ViewerFrame::CMRecentListing),
      OnMessage(WM_DROPFILES, &ViewerFrame::WMDropFiles),
      OnMessage(WM_ENTERIDLE, &ViewerFrame::WMEnterIdle),
      OnMessage(WM_INITMENUPOPUP, &ViewerFrame::WMInitMenuPopup),
      OnMessage(WM_OPENATSTART, &ViewerFrame::WMOpenAtStart),
      OnMessage(WM_MDIACTIVECHANGED, &ViewerFrame::WMStatusChanged),
      OnMessage(WM_STATUSCHANGED, &ViewerFrame::WMStatusChanged),
      OnMessage(WM_LISTINGCHANGED, &ViewerFrame::WMListingChanged),
  };
  return Respond(*this, kResponses, route, number, msg) ||
         TMDIFrame::DispatchResponse(route, number, msg);
}

void ViewerFrame::CMFileOpen(TMessage&) {
  // FileName goes in as the pattern and is read back as the chosen path. Cancelling returns before
  // any window or the open listing is touched.
  FileName = kListingPattern;
  TApplication* application = GetApplicationObject();
  auto fileDialog = std::make_unique<TFileDialog>(this, kFileOpenDialogId, FileName, ListingFolder);
  if (application->ExecDialog(std::move(fileDialog)) != IDOK) return;
  OpenChosenListing();
}

void ViewerFrame::OpenAtStart(const std::string& path) {
  // The post returns at once, so the path waits in this member until WMOpenAtStart picks it up.
  startListing = path;
  PostMessage(HWindow, WM_OPENATSTART, 0, 0);
}

void ViewerFrame::WMOpenAtStart(TMessage&) {
  if (startListing.empty()) return;
  // Taking the path out empties the member, so a repeated message does nothing.
  FileName = std::exchange(startListing, std::string());
  OpenChosenListing();
}

void ViewerFrame::OpenChosenListing() {
  // A zero byte near the start means a program, an archive or a document: the user decides before
  // anything is closed, indexed or written, and Cancel leaves the frame as it was.
  if (StartsLikeBinary(FileName) &&
      BWCCMessageBox(HWindow, FileNameOf(FileName) + " does not look like a text listing. Open it anyway?",
                     kApplicationName, MB_OKCANCEL | MB_ICONQUESTION) != IDOK) {
    if (EntryList != nullptr) FileName = ShownListing;
    return;
  }
  SetCursor(LoadCursor(nullptr, IDC_WAIT));
  (void)CloseChildren();
  UpdateWindow(HWindow);
  OpenListing(FileName);

  // The end code of the run that decides whether the listing is shown.
  int outcome = IDCANCEL;
  if (!Listing.is_open()) {
    // Nothing was checked: the index is left empty and no index file is touched.
    Index.Close();
    SetCursor(LoadCursor(nullptr, IDC_ARROW));
    // Where a file is missing its folder helps: the medium may not be there, or the name mistyped.
    std::error_code error;
    const bool missing = !std::filesystem::exists(FileName, error) && !error;
    Tell("The listing " + FileNameOf(FileName) + " cannot be opened: " + listingError + "." +
         (missing ? "\n\nIt was looked for in " + FolderOf(FileName) + "." : std::string()));
    return;
  }
  ListingFolder = std::filesystem::path(FileName).parent_path().string();
  switch (Index.GetState()) {
    case Done:
      if (!Index.Load()) TellIncompleteIndex(IndexFrom::File);
      outcome = IDOK;
      break;
    case TooLarge:
    case Changed:
      break;
    case Pending:
    case Stale:
      outcome = ReindexListing();
      break;
  }
  ShowOpenedListing(outcome);
}

void ViewerFrame::ShowOpenedListing(int outcome) {
  // Refused before the build or grown to 2 GiB during it: the listing is closed and nothing shown.
  if (Index.GetState() == TooLarge) {
    Listing.close();
    outcome = 0;
  }
  Index.Close();
  if (outcome == IDOK) {
    // From here on every read checks the listing against the length its index recorded; what the
    // watch of an earlier opening posted is not about this one.
    const std::uint32_t opening = ++listingOpening;
    changeAsked = false;
    changePending = false;
    Listing.WatchLength(Index.GetListingLength(), [this, opening] {
      PostMessage(HWindow, WM_LISTINGCHANGED, static_cast<WPARAM>(opening), 0);
    });
    EntryList = static_cast<EntryListWindow*>(CreateChild());
  }
  SetCursor(LoadCursor(nullptr, IDC_ARROW));
  if (EntryList != nullptr) {
    ShownListing = FileName;
    SelectRememberedEntry();
    Recent.Add(FileName);
    ShowRecentListings();
    if (Index.GetCount() == 0 && !Index.IsIncomplete()) {
      Tell("No file entries were found in " + std::filesystem::path(FileName).filename().string() +
           ": no line begins with a file name such as README.TXT.");
    }
  }
  if (Index.GetState() == TooLarge) {
    Tell("The listing " + FileNameOf(FileName) +
         " is 2 GiB or larger. Listings must be smaller than 2 GiB to be indexed; it was not opened.");
  }
}

void ViewerFrame::OpenListing(const std::string& path) {
  if (!Listing.is_open()) {
    // The stream refuses what is no regular file (a folder, a FIFO, a device) without waiting on it.
    if (!Listing.open(path)) {
      listingError = Listing.LastError().empty() ? "it cannot be read" : Listing.LastError();
      return;
    }
  }
  // The listing is read for a guess only when no set was chosen for it.
  const std::optional<CharacterSet> chosen = ListingCharacterSets::Find(path);
  const std::string start = ReadListingStart(Listing);
  ListingSet = chosen.has_value() ? *chosen : GuessFromListing(Listing, start);
  ListingColoured = HoldsColourCodes(start);
  Listing.clear();
  Listing.seekg(0);
  // Beside the listing first, else in the cache folder where the listing's folder is read-only.
  (void)OpenIndexFor(Index, path, &Listing);
  ShowCharacterSet();
}

TWindow* ViewerFrame::InitChild() {
  auto* list = new EntryListWindow(this, FileName, &Listing, &Index);
  list->ListingCharacterSet = ListingSet;
  list->ListingColoured = ListingColoured;
  return list;
}

void ViewerFrame::RestorePlace() {
  const std::optional<FramePlace> place = LoadFramePlace();
  if (!place.has_value()) return;
  // A place saved on a larger screen, or one no longer there, is not taken: the frame stays where
  // PlaceFrame put it.
  const int screenWidth = GetSystemMetrics(SM_CXFULLSCREEN);
  const int screenHeight = GetSystemMetrics(SM_CYFULLSCREEN);
  const bool onScreen = place->X < screenWidth && place->Y < screenHeight && place->X + place->W > 0 &&
                        place->Y + place->H > 0;
  if (!onScreen) return;
  WINDOWPLACEMENT placement;
  placement.rcNormalPosition = RECT{place->X, place->Y, place->X + std::min(place->W, screenWidth),
                                    place->Y + std::min(place->H, screenHeight)};
  placement.showCmd = place->Maximized ? SW_SHOWMAXIMIZED : SW_SHOW;
  (void)SetWindowPlacement(HWindow, &placement);
}

void ViewerFrame::SavePlace() {
  WINDOWPLACEMENT placement;
  if (!GetWindowPlacement(HWindow, &placement)) return;
  const RECT& normal = placement.rcNormalPosition;
  SaveFramePlace(FramePlace{normal.left, normal.top, normal.right - normal.left, normal.bottom - normal.top,
                            placement.showCmd == SW_SHOWMAXIMIZED});
}

void ViewerFrame::RememberSelectedEntry() {
  if (EntryList == nullptr || ShownListing.empty()) return;
  // The header row is no entry: nothing is remembered for it.
  const std::int32_t entry = EntryList->EntryOfRow(EntryList->Selection);
  if (entry < 0 || entry >= Index.GetCount()) return;
  RememberedEntries::Remember(ShownListing, RememberedEntry{entry, Index[entry]});
}

void ViewerFrame::SelectRememberedEntry() {
  if (EntryList == nullptr) return;
  const std::optional<RememberedEntry> remembered = RememberedEntries::Find(ShownListing);
  if (!remembered.has_value()) return;
  // The entry is found by where it starts, so that a listing changed meanwhile selects the same
  // entry or none at all.
  std::int32_t entry = remembered->Entry;
  if (entry >= Index.GetCount() || Index[entry] != remembered->EntryStart) entry = Index.Find(remembered->EntryStart);
  if (entry > 0) EntryList->GotoEntry(EntryList->RowOfEntry(entry));
}

void ViewerFrame::Destroy() {
  if (HWindow != nullptr) {
    RememberSelectedEntry();
    SavePlace();
  }
  TMDIFrame::Destroy();
}

std::string ViewerFrame::ListingName() const { return std::filesystem::path(FileName).filename().string(); }

bool ViewerFrame::ReopenToRebuild() {
  Listing.close();
  if (!Listing.open(FileName)) {
    Tell("The listing " + FileName + " cannot be opened: " +
         (Listing.LastError().empty() ? std::string("it cannot be read") : Listing.LastError()) + ".");
    return false;
  }
  // What it holds now decides its screen, as at an opening.
  ListingColoured = HoldsColourCodes(ReadListingStart(Listing));
  Listing.clear();
  Listing.seekg(0);
  return OpenIndexFor(Index, FileName, &Listing, true) != TooLarge;
}

BOOL ViewerFrame::CloseChildren() {
  RememberSelectedEntry();
  Listing.close();
  ShowCharacterSet();
  Index.Flush(kKeepBlock);
  ReadmeWindow = nullptr;
  return TMDIFrame::CloseChildren();
}

void ViewerFrame::ChildDestroyed(TWindow* child) {
  // These are plain pointers that CMGoto, CMReadme and OpenChosenListing test for null, so they
  // must not outlast their windows.
  if (child == EntryList) EntryList = nullptr;
  if (child == ReadmeWindow) ReadmeWindow = nullptr;
  TMDIFrame::ChildDestroyed(child);
}

void ViewerFrame::TileChildren() {
  if (ClientWnd == nullptr) return;
  const std::vector<TWindow*>& windows = GetChildren();
  const bool anyShown =
      std::any_of(windows.begin(), windows.end(), [](TWindow* child) { return !IsIconic(child->HWindow); });
  if (SendMessage(ClientWnd->HWindow, WM_MDITILE, MDITILE_HORIZONTAL, 0) == 0 && anyShown) {
    Tell("The windows cannot be tiled: the workspace is too small for even one of them to show its "
         "text. Make the Fylex window larger, or use Cascade.");
  }
}

void ViewerFrame::CMFind(TMessage&) {
  TApplication* application = GetApplicationObject();
  // The box starts with the text searched last, selected, and Up and Down step through the others.
  const std::vector<std::string> history = SearchHistory::Load();
  std::string text = history.empty() ? std::string() : history.front();
  auto input = std::make_unique<TInputDialog>(this, "Search", "Enter text to search for.", text,
                                              kSearchTextBuffer);
  input->History = history;
  if (application->ExecDialog(std::move(input)) != IDOK || text.empty()) return;
  SearchHistory::Add(text);
  // The listing's bytes for what was typed; never a "?" for a character the set has not.
  const std::optional<std::string> searched = EncodeFromUtf8(ListingSet, text);
  if (!searched) {
    Tell(UnencodableTextMessage(ListingSet));
    return;
  }

  // A listing known to have changed is asked about first; indexed again, the new one is searched.
  if (!changeAsked && ListingLooksChanged() && AskToReindexChanged() && EntryList == nullptr) return;
  if (!Listing.is_open()) return;

  auto search = std::make_unique<ListingSearch>(&Listing);
  auto dialog = std::make_unique<SearchProgressDialog>(this, &Index, search.get(), *searched, text);
  // Cut short by a change, the run ends at once when the question follows it.
  dialog->EndsWhenListingChanged = !changeAsked;
  SearchDialog = dialog.get();
  const int endCode = application->ExecDialog(std::move(dialog));
  SearchDialog = nullptr;
  if (endCode == IDCANCEL) return;
  // Hits of a listing that changed under the search are shown only once the user has been told:
  // indexed again, they are dropped.
  const bool changed = search->ListingChangedFrom(Index.GetListingLength());
  if (!changeAsked && (changed || ListingLooksChanged()) && AskToReindexChanged()) return;
  if (search->GetCount() == 0) return;
  const bool incomplete = search->IsIncomplete();
  const std::int32_t hits = search->GetCount();
  // The search may have met the end of the listing; the windows read from a clear state.
  Listing.clear();
  // The window takes the search over; if it cannot be made it is reported and released with it.
  auto results = std::make_unique<SearchResultsWindow>(this, UnusedCaption("Search Results - " + text), &Listing,
                                                      std::move(search));
  results->ListingCharacterSet = ListingSet;
  results->ListingColoured = ListingColoured;
  results->SearchText = text;
  (void)application->MakeWindow(std::move(results));
  if (incomplete) {
    Tell("Not every hit could be kept in memory: the results show the first " + std::to_string(hits) +
         " entries that hold \"" + text + "\".");
  }
}

int ViewerFrame::ReindexListing() {
  const char* question = Index.GetState() == Pending ? kNotIndexedQuestion : kCorruptedQuestion;
  if (BWCCMessageBox(HWindow, question, kReindexCaption, MB_OKCANCEL | MB_ICONQUESTION) != IDOK) {
    Listing.close();
    return IDCANCEL;
  }
  return RunReindex();
}

int ViewerFrame::RunReindex() {
  std::string saveFailure;
  int endCode = IDCANCEL;
  while (true) {
    auto dialog = std::make_unique<ReindexProgressDialog>(this, &Index);
    dialog->SaveFailure = &saveFailure;
    ReindexDialog = dialog.get();
    endCode = GetApplicationObject()->ExecDialog(std::move(dialog));
    ReindexDialog = nullptr;
    if (Index.GetState() != Changed) break;
    // Nothing was saved. Indexed again, the listing is read afresh from its path.
    Index.Flush(kKeepBlock);
    if (BWCCMessageBox(HWindow, ListingName() + kChangedWhileIndexed, kReindexCaption,
                       MB_OKCANCEL | MB_ICONQUESTION) != IDOK ||
        !ReopenToRebuild()) {
      endCode = IDCANCEL;
      break;
    }
  }
  if (endCode == IDCANCEL) {
    Index.Flush(kKeepBlock);
  } else if (Listing.eof()) {
    Listing.clear();
  }
  if (endCode == IDOK && Index.IsIncomplete()) {
    TellIncompleteIndex(IndexFrom::Build);
  } else if (endCode == IDOK && !saveFailure.empty()) {
    Tell(saveFailure +
         "\n\nThe listing is shown from the index in memory; it will be indexed again the next time "
         "it is opened.");
  }
  return endCode;
}

void ViewerFrame::CMGoto(TMessage&) {
  auto* view = dynamic_cast<ViewWindow*>(GetActiveChild());
  const std::optional<std::int32_t> entry =
      view != nullptr ? view->SelectedEntry(Index) : std::nullopt;
  if (!entry.has_value()) return;
  // The list may be gone (the reindex was cancelled, or the list was closed) while results remain.
  if (EntryList == nullptr) return;
  // A window of no entry (the header's) only brings the list forward.
  if (*entry >= 0) EntryList->GotoEntry(EntryList->RowOfEntry(*entry));
  ActivateChild(EntryList);
}

void ViewerFrame::CMFindNext(TMessage&) { FindAgainInActiveDetail(false); }

void ViewerFrame::CMFindPrevious(TMessage&) { FindAgainInActiveDetail(true); }

void ViewerFrame::FindAgainInActiveDetail(bool backward) {
  auto* detail = dynamic_cast<EntryDetailWindow*>(GetActiveChild());
  if (detail == nullptr) return;
  detail->FindAgain(backward);
  ShowStatus();
}

void ViewerFrame::CMDetail(TMessage&) {
  if (auto* list = dynamic_cast<ListWindow*>(GetActiveChild())) list->ShowDetail();
}

void ViewerFrame::CMAbout(TMessage&) {
  (void)GetApplicationObject()->ExecDialog(std::make_unique<TDialog>(this, kAboutDialogId));
}

void ViewerFrame::CMWrapLines(TMessage&) {
  ViewOptions options = CurrentViewOptions();
  options.WrapLines = !options.WrapLines;
  ApplyViewOptions(options, OptionsSaving::ToProfile);
}

void ViewerFrame::CMEightyColumns(TMessage&) {
  ViewOptions options = CurrentViewOptions();
  options.EightyColumns = !options.EightyColumns;
  ApplyViewOptions(options, OptionsSaving::ToProfile);
}

void ViewerFrame::CMPcScreenColours(TMessage&) {
  ViewOptions options = CurrentViewOptions();
  options.PcScreenColours = !options.PcScreenColours;
  ApplyViewOptions(options, OptionsSaving::ToProfile);
}

void ViewerFrame::CMCharacterSet(TMessage& msg) {
  const std::size_t item = CommandIdOf(msg) - CM_CHARACTERSET;
  if (item >= kCharacterSets.size() || !Listing.is_open()) return;
  ListingSet = kCharacterSets[item];
  const bool kept = ListingCharacterSets::Remember(FileName, ListingSet);
  ShowCharacterSet();
  ForEachShownView([this](ViewWindow& view) { view.CharacterSetChanged(ListingSet); });
  if (!kept) {
    Tell("The character set cannot be kept for the next opening of " + FileName + ": the settings file " +
         GetProfileFileName() + " cannot be written.");
  }
}

void ViewerFrame::ForEachShownView(const std::function<void(ViewWindow&)>& tell) {
  for (TWindow* child : GetChildren()) {
    if (auto* view = dynamic_cast<ViewWindow*>(child); view != nullptr && view->HWindow != nullptr) tell(*view);
  }
}

void ViewerFrame::ShowCharacterSet() {
  if (ViewMenu == nullptr) return;
  for (std::size_t i = 0; i < kCharacterSets.size(); ++i) {
    const UINT command = CM_CHARACTERSET + static_cast<UINT>(i);
    CheckMenuItem(ViewMenu, command, MF_BYCOMMAND | (kCharacterSets[i] == ListingSet ? MF_CHECKED : MF_UNCHECKED));
    EnableMenuItem(ViewMenu, command, MF_BYCOMMAND | (Listing.is_open() ? MF_ENABLED : MF_GRAYED));
  }
}

void ViewerFrame::ApplyViewOptions(const ViewOptions& options, OptionsSaving saving) {
  SetCurrentViewOptions(options);
  if (saving == OptionsSaving::ToProfile && !options.Save()) {
    Tell("The view cannot be kept for the next run: the settings file " + GetProfileFileName() +
         " cannot be written.");
  }
  if (ViewMenu != nullptr) {
    CheckMenuItem(ViewMenu, CM_WRAPLINES, MF_BYCOMMAND | (options.WrapLines ? MF_CHECKED : MF_UNCHECKED));
    CheckMenuItem(ViewMenu, CM_EIGHTYCOLUMNS,
                  MF_BYCOMMAND | (options.EightyColumns ? MF_CHECKED : MF_UNCHECKED));
    CheckMenuItem(ViewMenu, CM_PCSCREENCOLOURS,
                  MF_BYCOMMAND | (options.PcScreenColours ? MF_CHECKED : MF_UNCHECKED));
    // The 80-column screen cuts lines in pieces of its own: wrapping has no say there, and it shows
    // colour codes as characters on the window's colours.
    EnableMenuItem(ViewMenu, CM_WRAPLINES, MF_BYCOMMAND | (options.EightyColumns ? MF_GRAYED : MF_ENABLED));
    EnableMenuItem(ViewMenu, CM_PCSCREENCOLOURS, MF_BYCOMMAND | (options.EightyColumns ? MF_GRAYED : MF_ENABLED));
  }
  ForEachShownView([](ViewWindow& view) { view.ViewOptionsChanged(); });
}

void ViewerFrame::CMFont(TMessage&) {
  FixedFontChoice choice = CurrentListingFont().Choice;
  const std::span<const int> sizes = ListingFont::ZoomSizes();
  auto dialog = std::make_unique<TChooseFontDialog>(this, choice, std::vector<int>(sizes.begin(), sizes.end()));
  if (GetApplicationObject()->ExecDialog(std::move(dialog)) != IDOK) return;
  ListingFont font;
  font.Choice.FaceName = choice.FaceName;
  font.Choice.PointSize = std::clamp(choice.PointSize, ListingFont::kLeastPointSize, ListingFont::kMostPointSize);
  ApplyListingFont(font, OptionsSaving::ToProfile);
}

void ViewerFrame::CMZoomIn(TMessage&) { ApplyListingFont(CurrentListingFont().ZoomedIn(), OptionsSaving::ToProfile); }

void ViewerFrame::CMZoomOut(TMessage&) { ApplyListingFont(CurrentListingFont().ZoomedOut(), OptionsSaving::ToProfile); }

void ViewerFrame::CMZoomNormal(TMessage&) { ApplyListingFont(CurrentListingFont().NormalSize(), OptionsSaving::ToProfile); }

void ViewerFrame::ApplyListingFont(const ListingFont& font, OptionsSaving saving) {
  const bool changed = !(font == CurrentListingFont());
  SetCurrentListingFont(font);
  if (saving == OptionsSaving::ToProfile && !font.Save()) {
    Tell("The font cannot be kept for the next run: the settings file " + GetProfileFileName() +
         " cannot be written.");
  }
  if (ViewMenu != nullptr) {
    EnableMenuItem(ViewMenu, CM_ZOOMIN, MF_BYCOMMAND | (font.CanZoomIn() ? MF_ENABLED : MF_GRAYED));
    EnableMenuItem(ViewMenu, CM_ZOOMOUT, MF_BYCOMMAND | (font.CanZoomOut() ? MF_ENABLED : MF_GRAYED));
  }
  if (!changed) return;
  ForEachShownView([](ViewWindow& view) { view.FontChanged(); });
  ShowStatus();
}

void ViewerFrame::CMReadme(TMessage&) {
  // One Read me window at most is kept; a second request brings it forward.
  if (ReadmeWindow != nullptr) {
    ActivateChild(ReadmeWindow);
    return;
  }
  const std::string module = GetModuleFileName();
  const std::string path = FindReadme(module);
  if (path.empty()) {
    Tell("README.TXT, the program's help, cannot be found: it is neither beside the program, as " +
         ReadmePathFor(module) + ", nor in the installed documentation, as " +
         InstalledReadmePathFor(module) + ".");
    return;
  }
  TWindow* made = GetApplicationObject()->MakeWindow(std::make_unique<TFileWindow>(this, "", path));
  ReadmeWindow = static_cast<TFileWindow*>(made);
  // Either may be null if the window could not be made. The editor needs its window handle before
  // it can be set read-only, so this follows MakeWindow.
  if (ReadmeWindow != nullptr && ReadmeWindow->Editor != nullptr) {
    SendMessage(ReadmeWindow->Editor->HWindow, EM_SETREADONLY, 1, 0);
  }
}

void ViewerFrame::WMStatusChanged(TMessage&) { ShowStatus(); }

void ViewerFrame::HandleMessage(TMessage& msg) {
  TMDIFrame::HandleMessage(msg);
  // The question put off comes once the dialog or message box is gone, as a message of its own, so
  // that it never stands in the middle of what the frame is doing.
  if (changePending && !changeAsked && HWindow != nullptr && IsWindowEnabled(HWindow)) {
    changePending = false;
    PostMessage(HWindow, WM_LISTINGCHANGED, static_cast<WPARAM>(listingOpening), 0);
  }
}

void ViewerFrame::WMListingChanged(TMessage& msg) {
  if (msg.WParam != static_cast<WPARAM>(listingOpening) || changeAsked || !Listing.is_open()) return;
  // Never over a progress dialog, a dialog or another message box: asked when it has ended.
  if (!IsWindowEnabled(HWindow) || ReindexDialog != nullptr || SearchDialog != nullptr) {
    changePending = true;
    return;
  }
  (void)AskToReindexChanged();
}

bool ViewerFrame::ListingLooksChanged() { return Listing.is_open() && (changePending || Listing.LengthChanged()); }

bool ViewerFrame::AskToReindexChanged() {
  changeAsked = true;
  changePending = false;
  if (BWCCMessageBox(HWindow, ListingName() + kChangedSinceIndexed, kReindexCaption,
                     MB_OKCANCEL | MB_ICONQUESTION) != IDOK) {
    return false;
  }
  // Read afresh from its path, as a listing that changed while it was indexed is.
  FileName = ShownListing;
  SetCursor(LoadCursor(nullptr, IDC_WAIT));
  (void)CloseChildren();
  UpdateWindow(HWindow);
  const int outcome = ReopenToRebuild() ? RunReindex() : IDCANCEL;
  ShowOpenedListing(outcome);
  return true;
}

void ViewerFrame::ShowStatus() {
  auto* view = dynamic_cast<ViewWindow*>(GetActiveChild());
  SetStatusText(HWindow, view != nullptr ? view->StatusText(Index) : std::string());
}

void ViewerFrame::WMEnterIdle(TMessage& msg) {
  // Idle messages from an open menu, for example, go to default handling. For a dialog that is
  // neither progress dialog both pointers are null and nothing runs.
  if (msg.WParam != MSGF_DIALOGBOX) {
    DefWndProc(msg);
    return;
  }
  if (ReindexDialog != nullptr) ReindexDialog->RunReindex();
  if (SearchDialog != nullptr) SearchDialog->RunSearch();
}

void ViewerFrame::WMInitMenuPopup(TMessage& msg) {
  const auto popup = reinterpret_cast<HMENU>(msg.WParam);
  TWindow* active = GetActiveChild();
  const std::int16_t kind = active != nullptr ? KindOf(active) : -1;
  const auto state = [](bool enabled) { return MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED); };
  if (popup == ViewMenu && ViewMenu != nullptr) {
    ShowCharacterSet();
  } else if (popup == SearchMenu && SearchMenu != nullptr) {
    EnableMenuItem(SearchMenu, CM_FIND, state(active != nullptr && Listing.is_open()));
    EnableMenuItem(SearchMenu, CM_GOTO, state(kind == kSearchResultsKind || kind == kEntryDetailKind));
    for (UINT command : {CM_FINDNEXT, CM_FINDPREVIOUS}) EnableMenuItem(SearchMenu, command, state(kind == kEntryDetailKind));
  } else if (popup == WindowMenu && WindowMenu != nullptr) {
    EnableMenuItem(WindowMenu, CM_DETAIL,
                   state(active != nullptr && kind != kEntryDetailKind));
    for (UINT command : {CM_CLOSECHILD, CM_NEXTCHILD, CM_PREVCHILD}) {
      EnableMenuItem(WindowMenu, command, state(active != nullptr));
    }
  }
}

void ViewerFrame::CMRecentListing(TMessage& msg) {
  const std::size_t place = CommandIdOf(msg) - CM_RECENTLISTING;
  if (place >= Recent.Paths().size()) return;
  const std::string path = Recent.Paths()[place];
  std::error_code error;
  if (!std::filesystem::exists(path, error) && !error) {
    Recent.Remove(path);
    ShowRecentListings();
    Tell("The listing " + FileNameOf(path) + " no longer exists in " + FolderOf(path) +
         ". It has been taken off the recent listings.");
    return;
  }
  FileName = path;
  OpenChosenListing();
}

void ViewerFrame::WMDropFiles(TMessage& msg) {
  std::string path;
  // Index 0 asks for the first file; a result of 0 means there is no path to open.
  if (DragQueryFile(reinterpret_cast<HDROP>(msg.WParam), 0, &path) == 0) return;
  FileName = path;
  OpenChosenListing();
}

void ViewerFrame::ShowRecentListings() {
  if (FileMenu == nullptr) return;
  // Counts what the menu showed last, not what Recent holds now, so old items go even when the
  // list has shrunk. With a count of 0 there is no separator, and position 1 belongs to the item
  // after it.
  for (int place = 0; place < recentItemsShown; ++place) {
    DeleteMenu(FileMenu, CM_RECENTLISTING + static_cast<UINT>(place), MF_BYCOMMAND);
  }
  // The separator follows "&Open..." at position 1.
  if (recentItemsShown > 0) DeleteMenu(FileMenu, 1, MF_BYPOSITION);
  recentItemsShown = 0;
  const std::vector<std::string>& paths = Recent.Paths();
  if (paths.empty()) return;
  InsertMenu(FileMenu, 1, MF_BYPOSITION | MF_SEPARATOR, 0, "");
  for (std::size_t place = 0; place < paths.size() && place < kRecentListingItems; ++place) {
    // Place 0 with "/tmp/a&b.txt" becomes "&1 /tmp/a&&b.txt".
    std::string label = "&" + std::to_string(place + 1) + " ";
    // A '&' of the path is shown as itself, not taken as a mnemonic.
    for (char byte : paths[place]) label += byte == '&' ? std::string("&&") : std::string(1, byte);
    // Open is at 0 and the separator at 1, so place 2 goes in at position 4.
    InsertMenu(FileMenu, static_cast<UINT>(2 + place), MF_BYPOSITION | MF_STRING,
               CM_RECENTLISTING + static_cast<UINT>(place), label);
    ++recentItemsShown;
  }
}

void ViewerFrame::TellIncompleteIndex(IndexFrom from) {
  Tell("Not every entry of the listing " + FileNameOf(FileName) + " could be kept in memory: the list shows its first " +
       std::to_string(Index.GetCount()) + " entries." +
       (from == IndexFrom::Build ? "\n\nNo index file was written; the listing will be indexed again the next time it is opened."
              : ""));
}

std::string ViewerFrame::UnusedCaption(const std::string& caption) const {
  std::set<std::string> used;
  for (TWindow* child : GetChildren()) used.insert(GetWindowText(child->HWindow));
  std::string numbered = caption;
  for (int number = 2; used.count(numbered) != 0; ++number) {
    numbered = caption + " (" + std::to_string(number) + ")";
  }
  return numbered;
}

void ViewerFrame::Tell(const std::string& text) {
  (void)BWCCMessageBox(HWindow, text, kApplicationName, MB_OK | MB_ICONEXCLAMATION);
}
