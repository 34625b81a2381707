// EntryDetailWindow: the whole text of one entry, read and drawn on every paint in display lines of
// at most 80 characters, with the match in the highlight colours on the line where it starts.
#include "ui/entry_detail_window.h"

#include <algorithm>

#include "engine/listing_index.h"

#include "toolkit/gdi.h"
#include "toolkit/messages.h"
#include "toolkit/scroller.h"
#include "toolkit/system.h"

namespace {

// A display line: at most 80 characters of a listing line, its line feed consumed but not stored.
constexpr std::streamsize kPieceChars = 80;
constexpr std::int32_t kDetailColumns = 80;

}  // namespace

EntryDetailWindow::EntryDetailWindow(TWindow* parent, const std::string& title,
                                     ListingStream* listing, std::int32_t entryStart,
                                     std::int32_t entryEnd, std::int32_t matchOffset,
                                     std::int16_t matchLength)
    : ViewWindow(parent, title),
      Listing(listing),
      EntryStart(entryStart),
      EntryEnd(entryEnd),
      MatchOffset(matchOffset),
      MatchLength(matchLength) {
  // Opens maximised like the MDI child it was opened from.
  if (OpensMaximised(parent)) Attr.Style |= WS_MAXIMIZE;
}

std::int16_t EntryDetailWindow::GetKind() { return kEntryDetailKind; }

void EntryDetailWindow::ShowMatch(std::int32_t matchOffset, std::int16_t matchLength) {
  MatchOffset = matchOffset;
  MatchLength = matchLength;
  if (HWindow == nullptr) return;
  InvalidateRect(HWindow, nullptr, TRUE);
  UpdateWindow(HWindow);
}

std::optional<std::int32_t> EntryDetailWindow::SelectedEntry(const ListingIndex& index) const {
  return index.Find(EntryStart);
}

const char* EntryDetailWindow::GetClassName() { return "FylexDetail"; }

void EntryDetailWindow::CopyEntry() {
  if (Listing != nullptr) (void)CopyListingText(*Listing, EntryStart, EntryEnd);
}

bool EntryDetailWindow::DispatchResponse(ResponseRoute route, UINT number, TMessage& msg) {
  static constexpr ResponseEntry<EntryDetailWindow> kResponses[] = {
      OnMessage(WM_KEYDOWN, &EntryDetailWindow::WMKeyDown),
  };
  return Respond(*this, kResponses, route, number, msg) ||
         ViewWindow::DispatchResponse(route, number, msg);
}

void EntryDetailWindow::WMKeyDown(TMessage& msg) {
  if (IsCopyKey(msg)) {
    CopyEntry();
    return;
  }
  DefWndProc(msg);
}

void EntryDetailWindow::Paint(HDC dc, PAINTSTRUCT&) {
  HGDIOBJ previousFont = SelectObject(dc, GetStockObject(OEM_FIXED_FONT));
  TEXTMETRIC metrics;
  GetTextMetrics(dc, &metrics);

  std::int32_t line = 0;
  if (Listing != nullptr && Listing->is_open() && SetListingTo(*Listing, EntryStart)) {
    std::int64_t pos = EntryStart;
    bool endOfFile = false;
    while (!endOfFile && pos < EntryEnd) {
      char buffer[kPieceChars + 2] = {};
      Listing->getline(buffer, kPieceChars + 1);
      const auto count = static_cast<std::int32_t>(Listing->gcount());
      if (count == 0) break;  // nothing more could be read
      endOfFile = Listing->eof();
      // A piece cut at 80 characters sets failbit; the rest of its line is the next display line.
      if (!endOfFile && Listing->fail()) Listing->clear();
      // The carriage return of a CR LF line is blanked; any other character there (the last one of
      // a line-feed-only line, the 79th of a cut piece, the last line's) is shown.
      if (count >= 2 && IsLineEnd(buffer[count - 2])) buffer[count - 2] = ' ';
      const int y = metrics.tmHeight * line;
      // With the line feed consumed, the last cell drawn is the stored zero: a blank.
      TextOut(dc, 0, y, buffer, count);

      if (MatchLength > 0 && pos <= MatchOffset && MatchOffset <= pos + count) {
        const auto column = static_cast<std::int32_t>(MatchOffset - pos);
        const std::int32_t cells = std::min<std::int32_t>(MatchLength, count - column);
        if (cells > 0) {
          const COLORREF previousText = SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
          const COLORREF previousBk = SetBkColor(dc, GetSysColor(COLOR_HIGHLIGHT));
          TextOut(dc, metrics.tmAveCharWidth * column, y, buffer + column, cells);
          SetTextColor(dc, previousText);
          SetBkColor(dc, previousBk);
        }
      }
      ++line;
      pos += count;
    }
  }

  Scroller->SetUnits(metrics.tmAveCharWidth, metrics.tmHeight);
  Scroller->SetRange(kDetailColumns, line);
  SelectObject(dc, previousFont);
}
