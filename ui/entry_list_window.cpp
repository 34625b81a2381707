// EntryListWindow: the rows of the listing's index, each the first line of its entry; Enter or a
// double-click opens the entry's detail window, and Close closes the whole listing.
#include "ui/entry_list_window.h"

#include "toolkit/system.h"

#include <algorithm>

#include "toolkit/mdi.h"
#include "toolkit/messages.h"
#include "toolkit/scroller.h"
#include "ui/view_options.h"

namespace {

// An entry row on the 80-column screen: 80 cells, of which at most 79 characters are read and the
// last one read is blanked.
constexpr std::int32_t kEntryRowCells = 80;

}  // namespace

EntryListWindow::EntryListWindow(TMDIFrame* frame, const std::string& title, ListingStream* listing,
                                 ListingIndex* index)
    : ListWindow(frame, title, listing), Index(index) {}

std::int16_t EntryListWindow::GetKind() { return kEntryListKind; }

void EntryListWindow::SetupWindow() {
  ListWindow::SetupWindow();
  Scroller->SetRange(ColumnRange(), Index->GetCount());
}

DisplayCells EntryListWindow::RowCells(std::int32_t row) {
  // A row the index no longer holds (it is emptied just before the windows close) stays blank.
  const bool held = row >= 0 && row < Index->GetCount();
  return RowCellsAt(held ? (*Index)[row] : -1, kEntryRowCells);
}

void EntryListWindow::ShowDetail() {
  const std::int32_t count = Index->GetCount();
  if (count == 0 || Selection < 0 || Selection >= count) return;
  const std::int32_t start = (*Index)[Selection];
  const std::int32_t end =
      Selection + 1 < count ? (*Index)[Selection + 1] : Index->GetListingLength();
  OpenDetailWindow(start, end, 0, 0);
}

void EntryListWindow::CopyEntry() {
  const std::int32_t count = Index->GetCount();
  if (!IsListingOpen() || Selection < 0 || Selection >= count) return;
  const std::int32_t end =
      Selection + 1 < count ? (*Index)[Selection + 1] : Index->GetListingLength();
  (void)CopyListingText(*Listing, (*Index)[Selection], end);
}

bool EntryListWindow::DispatchResponse(ResponseRoute route, UINT number, TMessage& msg) {
  static constexpr ResponseEntry<EntryListWindow> kResponses[] = {
      OnMessage(WM_SYSCOMMAND, &EntryListWindow::WMSysCommand),
  };
  return Respond(*this, kResponses, route, number, msg) ||
         ListWindow::DispatchResponse(route, number, msg);
}

void EntryListWindow::WMSysCommand(TMessage& msg) {
  if ((msg.WParam & 0xFFF0) != SC_CLOSE) {
    DefWndProc(msg);
    return;
  }
  // The frame closes the listing and every child, this window included: nothing may touch this
  // object afterwards.
  if (auto* frame = dynamic_cast<TMDIFrame*>(Parent)) frame->CloseChildren();
}

std::string EntryListWindow::StatusText(const ListingIndex&) {
  if (Index == nullptr || Index->GetCount() == 0) return {};
  return "Entry " + FormatGroupedNumber(Selection + 1) + " of " + FormatGroupedNumber(Index->GetCount());
}
