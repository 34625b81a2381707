// SearchResultsWindow: one row per hit, each the first line of the hit's entry, one cell wider than
// an entry row; Enter or a double-click opens the entry's detail window with the match highlighted.
#include "ui/search_results_window.h"

#include <algorithm>

#include "toolkit/messages.h"
#include "toolkit/scroller.h"
#include "toolkit/system.h"
#include "ui/view_options.h"

namespace {

// A result row on the 80-column screen: 81 cells, of which at most 80 characters are read and the
// last one read is blanked.
constexpr std::int32_t kResultRowCells = 81;

}  // namespace

SearchResultsWindow::SearchResultsWindow(TWindow* parent, const std::string& title,
                                         ListingStream* listing,
                                         std::unique_ptr<ListingSearch> search)
    : ListWindow(parent, title, listing), Search(std::move(search)) {
  // Opens maximised like the MDI child that was active when the search was made.
  if (OpensMaximised(parent)) Attr.Style |= WS_MAXIMIZE;
}

std::int16_t SearchResultsWindow::GetKind() { return kSearchResultsKind; }

void SearchResultsWindow::SetupWindow() {
  ListWindow::SetupWindow();
  Scroller->SetRange(ColumnRange(), Search != nullptr ? Search->GetCount() : 0);
}

DisplayCells SearchResultsWindow::RowCells(std::int32_t row) {
  const bool held = Search != nullptr && row >= 0 && row < Search->GetCount();
  return RowCellsAt(held ? (*Search)[row].entryStart : -1, kResultRowCells);
}

void SearchResultsWindow::ShowDetail() {
  if (Search == nullptr || Selection < 0 || Selection >= Search->GetCount()) return;
  const SearchHit& hit = (*Search)[Selection];
  OpenDetailWindow(hit.entryStart, hit.entryEnd, hit.matchOffset, hit.matchLength);
}

void SearchResultsWindow::CopyEntry() {
  if (Search == nullptr || !IsListingOpen() || Selection < 0 || Selection >= Search->GetCount()) return;
  const SearchHit& hit = (*Search)[Selection];
  (void)CopyListingText(*Listing, hit.entryStart, hit.entryEnd);
}

const SearchHit& SearchResultsWindow::SelectedHit() const {
  // A hit of no entry, for Goto, should the selection ever lie outside the hits.
  static const SearchHit kNoHit;
  if (Search == nullptr || Selection < 0 || Selection >= Search->GetCount()) return kNoHit;
  return (*Search)[Selection];
}

std::optional<std::int32_t> SearchResultsWindow::SelectedEntry(const ListingIndex&) const {
  return SelectedHit().entry;
}

std::string SearchResultsWindow::StatusText(const ListingIndex&) {
  if (Search == nullptr || Search->GetCount() == 0) return {};
  std::string text = "Hit " + FormatGroupedNumber(Selection + 1) + " of " + FormatGroupedNumber(Search->GetCount());
  if (!SearchText.empty()) text += " for \"" + SearchText + "\"";
  return text;
}
