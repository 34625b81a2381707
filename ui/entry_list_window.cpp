// EntryListWindow: the header row and the rows of the listing's index, each the first line of its
// entry; Enter or a double-click opens the row's detail window, and Close closes the whole listing.
#include "ui/entry_list_window.h"

#include "toolkit/system.h"

#include <algorithm>
#include <istream>

#include "toolkit/gdi.h"
#include "toolkit/mdi.h"
#include "toolkit/messages.h"
#include "toolkit/scroller.h"
#include "toolkit/system.h"
#include "ui/view_options.h"

namespace {

// An entry row on the 80-column screen: 80 cells, of which at most 79 characters are read and the
// last one read is blanked.
constexpr std::int32_t kEntryRowCells = 80;
constexpr char kHeaderTitle[] = "Listing Header";
// The bytes the header is read in to find its first line that is not blank.
constexpr std::size_t kHeaderBlock = 4096;

// The bytes that leave a line blank: blanks, tabs, line ends, form feeds, zero bytes and Ctrl-Z.
bool IsBlank(char byte) {
  return byte == ' ' || byte == '\t' || byte == '\r' || byte == '\n' || byte == '\f' || byte == '\v' ||
         byte == '\0' || byte == kDosEndOfFile;
}

}  // namespace

EntryListWindow::EntryListWindow(TMDIFrame* frame, const std::string& title, ListingStream* listing,
                                 ListingIndex* index)
    : ListWindow(frame, title, listing), Index(index) {}

std::int16_t EntryListWindow::GetKind() { return kEntryListKind; }

void EntryListWindow::SetupWindow() {
  ListWindow::SetupWindow();
  FindHeader();
  Scroller->SetRange(ColumnRange(), Index->GetCount() + HeaderRows());
  // The selection starts on the first entry.
  if (Index->GetCount() > 0) Selection = RowOfEntry(0);
}

void EntryListWindow::FindHeader() {
  HasHeader = false;
  HeaderLineStart = 0;
  HeaderEnd = Index->GetCount() > 0 ? (*Index)[0] : static_cast<std::int32_t>(std::min<std::int64_t>(
                                                        Index->GetListingLength(), IsListingOpen() ? ShownEndOf(*Listing) : 0));
  if (!IsListingOpen() || HeaderEnd <= 0 || !SetListingTo(*Listing, 0)) return;
  char block[kHeaderBlock];
  std::int32_t lineStart = 0;
  for (std::int32_t at = 0; at < HeaderEnd;) {
    Listing->read(block, std::min<std::streamsize>(kHeaderBlock, HeaderEnd - at));
    const auto got = static_cast<std::int32_t>(Listing->gcount());
    if (got <= 0) break;
    for (std::int32_t i = 0; i < got; ++i) {
      if (block[i] == '\n') {
        lineStart = at + i + 1;
      } else if (!IsBlank(block[i])) {
        HasHeader = true;
        HeaderLineStart = lineStart;
        Listing->clear();
        return;
      }
    }
    at += got;
  }
  Listing->clear();
}

std::int32_t EntryListWindow::EntryEndOfRow(std::int32_t row) const {
  const std::int32_t entry = EntryOfRow(row);
  return entry + 1 < Index->GetCount() ? (*Index)[entry + 1] : Index->GetListingLength();
}

DisplayCells EntryListWindow::RowCells(std::int32_t row) {
  if (HasHeader && row == 0) return RowCellsAt(HeaderLineStart, kEntryRowCells);
  // A row the index no longer holds (it is emptied just before the windows close) stays blank.
  const std::int32_t entry = EntryOfRow(row);
  const bool held = entry >= 0 && entry < Index->GetCount();
  return RowCellsAt(held ? (*Index)[entry] : -1, kEntryRowCells);
}

void EntryListWindow::PaintRow(HDC dc, std::int32_t row, std::int32_t y) {
  // On the PC's screen the header is drawn as the board showed it: its colours are the codes'.
  if (!HasHeader || row != 0 || row == Selection || DrawsOnPcScreen()) {
    ListWindow::PaintRow(dc, row, y);
    return;
  }
  const COLORREF previousText = SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  const COLORREF previousBk = SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
  ListWindow::PaintRow(dc, row, y);
  SetTextColor(dc, previousText);
  SetBkColor(dc, previousBk);
}

void EntryListWindow::ShowDetail() {
  if (HasHeader && Selection == 0) {
    OpenDetailWindow(0, HeaderEnd, 0, 0, kHeaderTitle);
    return;
  }
  const std::int32_t entry = EntryOfRow(Selection);
  if (entry < 0 || entry >= Index->GetCount()) return;
  OpenDetailWindow((*Index)[entry], EntryEndOfRow(Selection), 0, 0);
}

void EntryListWindow::CopyEntry() {
  if (!IsListingOpen()) return;
  if (HasHeader && Selection == 0) {
    (void)CopyListingText(*Listing, 0, HeaderEnd);
    return;
  }
  const std::int32_t entry = EntryOfRow(Selection);
  if (entry < 0 || entry >= Index->GetCount()) return;
  (void)CopyListingText(*Listing, (*Index)[entry], EntryEndOfRow(Selection));
}

bool EntryListWindow::DispatchResponse(ResponseRoute route, UINT number, TMessage& msg) {
  static constexpr ResponseEntry<EntryListWindow> kResponses[] = {
      OnMessage(WM_SYSCOMMAND, &EntryListWindow::WMSysCommand),
  };
  return Respond(*this, kResponses, route, number, msg) ||
         ListWindow::DispatchResponse(route, number, msg);
}

void EntryListWindow::WMSysCommand(TMessage& msg) {
  if (SysCommandOf(msg) != SC_CLOSE) {
    DefWndProc(msg);
    return;
  }
  // The frame closes the listing and every child, this window included: nothing may touch this
  // object afterwards.
  if (auto* frame = dynamic_cast<TMDIFrame*>(Parent)) frame->CloseChildren();
}

std::string EntryListWindow::StatusText(const ListingIndex&) {
  // The header row is no entry: the bar names it instead.
  if (HasHeader && Selection == 0) return kHeaderTitle;
  if (Index == nullptr || Index->GetCount() == 0) return {};
  return "Entry " + FormatGroupedNumber(EntryOfRow(Selection) + 1) + " of " + FormatGroupedNumber(Index->GetCount());
}
