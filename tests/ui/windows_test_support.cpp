/*
 * Builds listing text, runs the viewer on it and reports what its windows drew. A ViewerSession
 * resets the saved view, then makes the application and its frame; OpenListing must come next,
 * because it fills the frame's listing and index, which OpenResults and OpenDetail use. Drawing is
 * seen through a TextOutLog, which records only while it lives and so has to exist before Repaint.
 * Commands, activation, drags and resizes work off pending events before they return, while
 * SendKey, Click and Repaint do not.
 */
#include "tests/ui/windows_test_support.h"

#include <memory>
#include <cstdio>
#include <fstream>
#include <utility>

#include "engine/listing_search.h"
#include "resources/viewer_resources.h"
#include "toolkit/messages.h"
#include "toolkit/scroller.h"
#include "toolkit/system.h"
#include "toolkit/testing.h"
#include "ui/listing_font.h"
#include "ui/view_options.h"

namespace fylex_windows_test {

// Every line, the last included, ends in CR LF, so entries can be joined with + and each starts on
// a line of its own.
std::string Entry(const std::string& firstLine, const std::vector<std::string>& moreLines) {
  std::string text = firstLine + "\r\n";
  for (const std::string& line : moreLines) text += line + "\r\n";
  return text;
}

// Entry 6 gives "F0000006.TXT  entry 6 of the listing". ListingWindows searches for "entry", so
// that word has to stay. The longest int makes 50 characters, within the buffer.
std::string NumberedFirstLine(std::int32_t n) {
  char line[64];
  std::snprintf(line, sizeof line, "F%07d.TXT  entry %d of the listing", static_cast<int>(n),
                static_cast<int>(n));
  return line;
}

std::string NumberedEntries(std::int32_t count) {
  std::string text;
  // An estimate that spares reallocations: an entry takes 55 bytes with a one-digit number and 57
  // with three digits, and the string grows if needed.
  text.reserve(static_cast<std::size_t>(count) * 56);
  for (std::int32_t n = 0; n < count; ++n) text += Entry(NumberedFirstLine(n), {"  a description"});
  return text;
}

std::string CompactFirstLine(std::int32_t n) {
  char line[32];
  std::snprintf(line, sizeof line, "F%07d.TXT %d", static_cast<int>(n), static_cast<int>(n));
  return line;
}

std::string CompactEntries(std::int32_t count) {
  std::string text;
  text.reserve(static_cast<std::size_t>(count) * 24);
  for (std::int32_t n = 0; n < count; ++n) text += Entry(CompactFirstLine(n));
  return text;
}

std::string Padded(const std::string& text, std::size_t cells) {
  std::string padded = text;
  // Longer text is returned uncut. Without the test the unsigned subtraction would wrap round to a
  // huge count.
  if (padded.size() < cells) padded.append(cells - padded.size(), ' ');
  return padded;
}

// Zero bytes become blanks, so drawn bytes compare with ordinary text at the same positions.
std::string Shown(const std::string& bytes) {
  std::string shown = bytes;
  for (char& cell : shown) {
    if (cell == '\0') cell = ' ';
  }
  return shown;
}

std::string Letters(std::size_t count) {
  static constexpr char kRun[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string text;
  // The array's size counts its closing zero, hence the - 1: 62 characters repeat, and character
  // 62 is A again. None is a blank at which a line could wrap.
  for (std::size_t i = 0; i < count; ++i) text.push_back(kRun[i % (sizeof kRun - 1)]);
  return text;
}

TextOutLog::TextOutLog() {
  SetTextOutRecorder([this](const TextOutRecord& record) { records.push_back(record); });
}

// The recorder points at this log, so it must go before the records do. An empty one takes its
// place, not whichever was set earlier.
TextOutLog::~TextOutLog() { SetTextOutRecorder({}); }

// Keeps the order of drawing, so the first element is the first text drawn. A null window gives an
// empty result.
std::vector<TextOutRecord> TextOutLog::Of(const TWindow* window) const {
  std::vector<TextOutRecord> drawn;
  for (const TextOutRecord& record : records) {
    if (window != nullptr && record.window == window->HWindow) drawn.push_back(record);
  }
  return drawn;
}

bool IsHighlighted(const TextOutRecord& record) {
  return record.textColor == GetSysColor(COLOR_HIGHLIGHTTEXT) &&
         record.bkColor == GetSysColor(COLOR_HIGHLIGHT);
}

// Not the opposite of IsHighlighted: a record in any other pair of colours is neither.
bool IsPlainlyDrawn(const TextOutRecord& record) {
  return record.textColor == GetSysColor(COLOR_WINDOWTEXT) && record.bkColor == GetSysColor(COLOR_WINDOW);
}

// Uses the present scroll position, so call it before the window scrolls again. With YPos 6 and a
// LineHeight of 16, a record at y = 32 is row 8.
std::int32_t RowOf(const ListWindow* window, const TextOutRecord& record) {
  return window->Scroller->YPos + record.y / window->LineHeight;
}

std::vector<std::int32_t> HighlightedRows(const ListWindow* window,
                                          const std::vector<TextOutRecord>& drawn) {
  std::vector<std::int32_t> rows;
  for (const TextOutRecord& record : drawn) {
    // One element per record: a row drawn in several highlighted runs is listed several times.
    if (IsHighlighted(record)) rows.push_back(RowOf(window, record));
  }
  return rows;
}

std::int32_t OffsetOf(const std::string& listing, const std::string& text, std::size_t from) {
  const std::size_t at = listing.find(text, from);
  // A missing text fails the test but does not stop it; the value returned then is no usable
  // offset.
  EXPECT_NE(at, std::string::npos) << text;
  return static_cast<std::int32_t>(at);
}

namespace {

// Qt's application object refers to argc and argv for as long as it lives, so they are kept in
// static storage.
int gArgc = 1;
char gProgram[] = "ui_tests";
char* gArgv[] = {gProgram, nullptr};

}  // namespace

ViewerSession::ViewerSession() {
  // What an earlier test chose in the View popup is not this one's view.
  if (!ViewOptions{}.Save()) ADD_FAILURE() << "the view's defaults cannot be saved";
  if (!ListingFont::Default().Save()) ADD_FAILURE() << "the default font cannot be saved";
  RegisterViewerResources();
  application = std::make_unique<ViewerApplication>(kApplicationName, gArgc, gArgv);
  application->InitInstance();
  frame = dynamic_cast<ViewerFrame*>(application->MainWindow);
  // A constructor cannot end the test, so it records the failure and returns, leaving a session
  // that cannot be used.
  if (frame == nullptr || frame->HWindow == nullptr) {
    ADD_FAILURE() << "the frame was not made";
    return;
  }
  MoveWindow(frame->HWindow, 0, 0, 1000, 700, TRUE);
  ProcessPendingEvents();
}

// The application goes first, and the events it leaves behind are worked off here instead of in
// the next session.
ViewerSession::~ViewerSession() {
  application.reset();
  ProcessPendingEvents();
}

// OpenListing comes first because the search needs its index. Results is null when the listing
// nowhere contains "entry".
ListingWindows::ListingWindows(std::string bytes, const std::string& name, const std::string& next)
    : listing(std::move(bytes)) {
  list = session.OpenListing(listing);
  results = session.OpenResults("entry");
  detail = session.OpenDetail("File Detail - " + name, OffsetOf(listing, name),
                              OffsetOf(listing, next), 0, 0);
  if (detail != nullptr) Repaint(detail);  // the first paint sets the detail window's ranges
}

EntryListWindow* ViewerSession::OpenListing(const std::string& bytes) {
  listingPath = dir.File("listing");
  {
    // Binary mode keeps CR LF and Ctrl-Z as given, so offsets in the string are offsets in the
    // file. The block closes the file before the frame opens it.
    std::ofstream out(listingPath, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.good()) {
      ADD_FAILURE() << "cannot write " << listingPath;
      return nullptr;
    }
  }
  frame->FileName = listingPath;
  frame->OpenListing(listingPath);
  if (!frame->Listing.is_open()) {
    ADD_FAILURE() << "the frame did not open " << listingPath;
    return nullptr;
  }
  ListingIndex& index = frame->Index;
  // Done means a finished index is already there and only needs loading. Otherwise it is built to
  // its end here, so the list never starts on a partial index; TooLarge also ends that loop.
  if (index.GetState() == Done) {
    EXPECT_TRUE(index.Load()) << "the index of " << listingPath << " loads whole";
  } else {
    while (index.GetState() != Done && index.GetState() != TooLarge) index.BuildSlice(kLargeSlices);
    EXPECT_TRUE(index.Save()) << index.GetFileError();
  }
  index.Close();
  frame->EntryList = static_cast<EntryListWindow*>(frame->CreateChild());
  if (frame->EntryList == nullptr) {
    ADD_FAILURE() << "the entry list window was not made";
    return nullptr;
  }
  Resize(frame->EntryList, kListWidth, kListHeight);
  return frame->EntryList;
}

SearchResultsWindow* ViewerSession::OpenResults(const std::string& text) {
  auto search = std::make_unique<ListingSearch>(&frame->Listing);
  while (search->GetState() != Done) search->SearchSlice(frame->Index, text.c_str(), kLargeSlices);
  // A search that reads to the end can leave the stream's end-of-file flag set, and later reads by
  // the windows sharing it would fail.
  frame->Listing.clear();
  if (search->GetCount() == 0) return nullptr;
  auto results = std::make_unique<SearchResultsWindow>(frame, "Search Results - " + text, &frame->Listing,
                                                      std::move(search));
  // Set before MakeWindow, so the window has it from its first paint.
  results->ListingColoured = frame->ListingColoured;
  auto* made = static_cast<SearchResultsWindow*>(GetApplicationObject()->MakeWindow(std::move(results)));
  if (made != nullptr) Resize(made, kListWidth, kListHeight);
  return made;
}

// The entry runs from entryStart up to but not including entryEnd, the next entry's start. Callers
// without a match pass 0 for both match values.
EntryDetailWindow* ViewerSession::OpenDetail(const std::string& title, std::int32_t entryStart,
                                             std::int32_t entryEnd, std::int32_t matchOffset,
                                             std::int16_t matchLength) {
  auto detail = std::make_unique<EntryDetailWindow>(frame, title, &frame->Listing, entryStart, entryEnd, matchOffset,
                                                    matchLength);
  detail->ListingColoured = frame->ListingColoured;
  auto* made = static_cast<EntryDetailWindow*>(GetApplicationObject()->MakeWindow(std::move(detail)));
  ProcessPendingEvents();
  return made;
}

std::vector<TWindow*> ViewerSession::ChildrenTitled(const std::string& title) const {
  std::vector<TWindow*> found;
  for (TWindow* child : frame->GetChildren()) {
    if (child->HWindow != nullptr && GetWindowText(child->HWindow) == title) found.push_back(child);
  }
  return found;
}

std::size_t ViewerSession::ChildCount() const {
  std::size_t count = 0;
  for (TWindow* child : frame->GetChildren()) {
    if (child->HWindow != nullptr && child != frame->ClientWnd) ++count;
  }
  return count;
}

// WM_MDIACTIVATE goes to the MDI client window, with the child's handle as its parameter.
void ViewerSession::Activate(TWindow* child) {
  SendMessage(frame->ClientWnd->HWindow, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(child->HWindow),
              0);
  ProcessPendingEvents();
}

EntryDetailWindow* ViewerSession::ActiveDetail() {
  ProcessPendingEvents();
  return dynamic_cast<EntryDetailWindow*>(ActiveChild());
}

// Opens the detail by pressing Return in a new results window. Null when nothing was found or no
// detail window became active.
EntryDetailWindow* ViewerSession::DetailOfFirstHit(const std::string& text) {
  SearchResultsWindow* results = OpenResults(text);
  if (results == nullptr) return nullptr;
  Activate(results);
  SendKey(results, VK_RETURN);
  return ActiveDetail();
}

void ViewerSession::UseEightyColumns() {
  // The check lets a second call leave the option on instead of switching it back.
  if (!CurrentViewOptions().EightyColumns) Command(CM_EIGHTYCOLUMNS);
}

void ViewerSession::Command(UINT command) {
  SendMessage(frame->HWindow, WM_COMMAND, command, 0);
  ProcessPendingEvents();
}

// Sends the message straight to the window, with the repeat count in the low word.
void SendKey(TWindow* window, WPARAM key, WORD repeat) {
  SendMessage(window->HWindow, WM_KEYDOWN, key, MAKELPARAM(repeat, 0));
}

void Click(TWindow* window, int x, int y) {
  SendMessage(window->HWindow, WM_LBUTTONDOWN, MK_LBUTTON,
              MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)));
}

// A plain press comes before the double click, as Windows sends them.
void DoubleClick(TWindow* window, int x, int y) {
  Click(window, x, y);
  SendMessage(window->HWindow, WM_LBUTTONDBLCLK, MK_LBUTTON,
              MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)));
}

std::string Trimmed(std::string text) {
  // For all blanks the search gives npos, and npos + 1 wraps to 0, so the whole text is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

void Drag(TWindow* window, int fromX, int fromY, int toX, int toY) {
  SendMouseForTesting(window->HWindow, WM_LBUTTONDOWN, fromX, fromY, 0);
  // A stop halfway makes the window see movement between the ends: from 10 to 30 it passes 20.
  SendMouseForTesting(window->HWindow, WM_MOUSEMOVE, (fromX + toX) / 2, (fromY + toY) / 2, 0);
  SendMouseForTesting(window->HWindow, WM_MOUSEMOVE, toX, toY, 0);
  SendMouseForTesting(window->HWindow, WM_LBUTTONUP, toX, toY, 0);
  ProcessPendingEvents();
}

void Repaint(TWindow* window) {
  InvalidateRect(window->HWindow, nullptr, TRUE);
  // Paints at once, so a TextOutLog holds the records when this returns.
  UpdateWindow(window->HWindow);
}

// Also moves the window to its parent's top left corner, so place it elsewhere afterwards. The
// size includes the window's border and title.
void Resize(TWindow* window, int width, int height) {
  MoveWindow(window->HWindow, 0, 0, width, height, TRUE);
  ProcessPendingEvents();
}

int ClientHeight(TWindow* window) {
  RECT client;
  GetClientRect(window->HWindow, &client);
  return client.bottom - client.top;
}

}  // namespace fylex_windows_test
