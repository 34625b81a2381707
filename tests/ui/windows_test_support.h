// Fixtures for the tests of the list, results and detail windows: a frame of the real application
// on a listing written to a temporary folder, indexed by the engine, and a log of what the windows
// handed to TextOut.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/ui/shell_test_support.h"
#include "toolkit/gdi.h"
#include "toolkit/window.h"
#include "ui/entry_detail_window.h"
#include "ui/entry_list_window.h"
#include "ui/search_results_window.h"
#include "ui/view_window.h"
#include "ui/viewer_application.h"
#include "ui/viewer_frame.h"

namespace fylex_windows_test {

// The shell tests' temporary folder (no "." in its path, removed with its contents).
using shell_test::TempDir;

// Listing text. Entry(first, {more...}) is one file entry with CR LF line ends.
std::string Entry(const std::string& firstLine, const std::vector<std::string>& moreLines = {});
// The first line of entry `n` of NumberedEntries: "F0000042.TXT  entry 42 of the listing".
std::string NumberedFirstLine(std::int32_t n);
// `count` entries numbered from 0, each a first line and one description line.
std::string NumberedEntries(std::int32_t count);
// `count` entries of one short first line each: "F0000042.TXT 42".
std::string CompactEntries(std::int32_t count);
std::string CompactFirstLine(std::int32_t n);
// `text` followed by blanks up to `cells` cells.
std::string Padded(const std::string& text, std::size_t cells);
// What a run of cells shows: a zero byte is drawn as a blank.
std::string Shown(const std::string& bytes);
// `count` copies of a repeating run of letters and digits, so that every position tells itself
// apart.
std::string Letters(std::size_t count);
// Where `text` first stands in `listing` at or after `from`; a check fails when it is not there.
std::int32_t OffsetOf(const std::string& listing, const std::string& text, std::size_t from = 0);

// Every TextOut while the log exists; Clear forgets what was drawn so far.
class TextOutLog {
 public:
  TextOutLog();
  TextOutLog(const TextOutLog&) = delete;
  TextOutLog& operator=(const TextOutLog&) = delete;
  ~TextOutLog();

  void Clear() { records.clear(); }
  // What was drawn into `window`, in drawing order.
  std::vector<TextOutRecord> Of(const TWindow* window) const;

 private:
  std::vector<TextOutRecord> records;
};

bool IsHighlighted(const TextOutRecord& record);
// Drawn in the window's own text and background colours.
bool IsPlainlyDrawn(const TextOutRecord& record);
// The row of a list window that `record` drew, from the view the window shows now.
std::int32_t RowOf(const ListWindow* window, const TextOutRecord& record);
// The rows that were drawn highlighted.
std::vector<std::int32_t> HighlightedRows(const ListWindow* window,
                                          const std::vector<TextOutRecord>& drawn);

// The application with its frame made and shown, and the listing it opens. Only one exists at a
// time (the toolkit keeps one application object).
class ViewerSession {
 public:
  ViewerSession();
  ViewerSession(const ViewerSession&) = delete;
  ViewerSession& operator=(const ViewerSession&) = delete;
  ~ViewerSession();

  ViewerFrame& Frame() { return *frame; }
  const std::string& ListingPath() const { return listingPath; }

  // Writes `bytes` as the listing, opens it in the frame, builds and saves its index with the
  // engine and makes the entry list window, kListWidth by kListHeight. Null when the window was not
  // made.
  EntryListWindow* OpenListing(const std::string& bytes);
  // Searches the open listing for `text` to the end and makes a results window titled as the
  // search command titles it; null when there was no hit.
  SearchResultsWindow* OpenResults(const std::string& text);
  // Makes a detail window of the frame's listing.
  EntryDetailWindow* OpenDetail(const std::string& title, std::int32_t entryStart,
                                std::int32_t entryEnd, std::int32_t matchOffset,
                                std::int16_t matchLength);

  // The frame's MDI children whose caption is `title`, in the window tree's order.
  std::vector<TWindow*> ChildrenTitled(const std::string& title) const;
  std::size_t ChildCount() const;
  TWindow* ActiveChild() const { return frame->GetActiveChild(); }
  void Activate(TWindow* child);
  // The detail window that is active after the keys or clicks that open one, once they have arrived;
  // null when the active child is no detail window.
  EntryDetailWindow* ActiveDetail();
  // The detail window of the first hit for `text`, opened with Enter from its results window, made
  // active, as a user would; null when there is no hit or no window.
  EntryDetailWindow* DetailOfFirstHit(const std::string& text);
  // Sends a menu command to the frame, as the menu would.
  void Command(UINT command);
  // Turns View|80 columns on: rows and detail lines as the 80-column screen showed them. A session
  // starts with the view's defaults (whole lines, wrapped).
  void UseEightyColumns();

  static constexpr int kListWidth = 640;
  static constexpr int kListHeight = 420;

 private:
  TempDir dir;
  std::string listingPath;
  std::unique_ptr<ViewerApplication> application;
  ViewerFrame* frame = nullptr;
};

// The three kinds of window a listing shows, made in one session: the list, the results of a
// search for "entry", and the detail window titled "File Detail - <name>" of the entry from the one
// that starts with `name` up to the one that starts with `next`, painted once so that its ranges are
// set.
struct ListingWindows {
  ListingWindows(std::string bytes, const std::string& name, const std::string& next);
  bool Made() const { return list != nullptr && results != nullptr && detail != nullptr; }
  std::vector<ViewWindow*> All() const { return {list, results, detail}; }

  ViewerSession session;
  std::string listing;
  EntryListWindow* list = nullptr;
  SearchResultsWindow* results = nullptr;
  EntryDetailWindow* detail = nullptr;
};

// `text` without the spaces at its end.
std::string Trimmed(std::string text);

// Input as the toolkit delivers it to a window.
void SendKey(TWindow* window, WPARAM key, WORD repeat = 1);
void Click(TWindow* window, int x, int y);
void DoubleClick(TWindow* window, int x, int y);
// A drag of the real mouse with the left button from one client point to another, by way of the
// point halfway, and what it makes arrive.
void Drag(TWindow* window, int fromX, int fromY, int toX, int toY);
// Invalidates the whole client area and paints it at once.
void Repaint(TWindow* window);
// Moves and sizes an MDI child within the frame's client area, and lets the resize arrive.
void Resize(TWindow* window, int width, int height);
int ClientHeight(TWindow* window);

}  // namespace fylex_windows_test
