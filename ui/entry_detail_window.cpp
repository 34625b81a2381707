// EntryDetailWindow: the whole text of one entry in display lines of at most 80 characters, with the
// match in the highlight colours on the line where it starts; a paint reads only the lines it shows.
#include "ui/entry_detail_window.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/listing_index.h"

#include "toolkit/gdi.h"
#include "toolkit/messages.h"
#include "toolkit/scroller.h"
#include "toolkit/system.h"

namespace {

// A display line: at most 80 characters of a listing line, its line feed consumed but not stored.
constexpr std::streamsize kPieceChars = 80;
constexpr std::int32_t kDetailColumns = 80;
// The entry is read in blocks of this size when its display lines are found.
constexpr std::size_t kReadBlock = 64 * 1024;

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
  TScroller& scroller = *Scroller;
  const std::int32_t repeat = msg.LParamLo();
  const std::int32_t page = static_cast<std::int32_t>(
      std::min<std::int64_t>(std::int64_t{scroller.YPage} * repeat, INT32_MAX));
  // As a text viewer reads: a line, a page, the top or the last page, a column across; a step
  // toward the end stops where the last line is the last one fully shown.
  switch (msg.WParam) {
    case VK_UP: scroller.StepBy(0, -repeat); break;
    case VK_DOWN: scroller.StepBy(0, repeat); break;
    case VK_PRIOR: scroller.StepBy(0, -page); break;
    case VK_NEXT: scroller.StepBy(0, page); break;
    case VK_HOME: scroller.ScrollTo(scroller.XPos, 0); break;
    case VK_END: scroller.ScrollTo(scroller.XPos, scroller.LastPageY()); break;
    case VK_LEFT: scroller.StepBy(-repeat, 0); break;
    case VK_RIGHT: scroller.StepBy(repeat, 0); break;
    default: DefWndProc(msg); break;
  }
}

void EntryDetailWindow::FindDisplayLines() {
  lineStarts.clear();
  lineStarts.push_back(EntryStart);
  if (Listing == nullptr || !Listing->is_open() || !SetListingTo(*Listing, EntryStart)) return;
  // The bytes from `pos` on, read in blocks; each display line is what getline(line, 81) would
  // take: up to a line feed (consumed), or 80 characters and a line feed directly after them, or
  // 80 characters, or what is left before the end of the file.
  std::vector<char> block(kReadBlock);
  std::size_t begin = 0;  // first byte of `pos` in the block
  std::size_t held = 0;   // bytes in the block
  bool endOfFile = false;
  std::int64_t pos = EntryStart;
  const auto refill = [&] {
    std::copy(block.begin() + static_cast<std::ptrdiff_t>(begin),
              block.begin() + static_cast<std::ptrdiff_t>(held), block.begin());
    held -= begin;
    begin = 0;
    while (!endOfFile && held <= static_cast<std::size_t>(kPieceChars)) {
      Listing->read(block.data() + held, static_cast<std::streamsize>(block.size() - held));
      const auto got = static_cast<std::size_t>(Listing->gcount());
      held += got;
      if (got == 0 || !Listing->good()) endOfFile = true;
    }
  };
  while (pos < EntryEnd) {
    if (held - begin <= static_cast<std::size_t>(kPieceChars)) refill();
    const std::size_t available = held - begin;
    if (available == 0) break;  // nothing more could be read
    const char* text = block.data() + begin;
    const std::size_t scanned = std::min<std::size_t>(available, kPieceChars);
    const void* feed = std::memchr(text, '\n', scanned);
    std::size_t count = 0;
    bool last = false;
    if (feed != nullptr) {
      count = static_cast<std::size_t>(static_cast<const char*>(feed) - text) + 1;
    } else if (scanned < static_cast<std::size_t>(kPieceChars)) {
      count = scanned;  // the end of the file inside the line
      last = true;
    } else if (available > scanned) {
      count = text[scanned] == '\n' ? scanned + 1 : scanned;
    } else {
      count = scanned;  // 80 characters and then the end of the file
      last = true;
    }
    begin += count;
    pos += static_cast<std::int64_t>(count);
    lineStarts.push_back(static_cast<std::int32_t>(pos));
    if (last) break;
  }
  Listing->clear();
}

bool EntryDetailWindow::DrawDisplayLines(HDC dc, std::int32_t first, std::int32_t last,
                                         std::int32_t lineHeight, std::int32_t charWidth) {
  for (std::int32_t line = first; line < last; ++line) {
    const std::int32_t pos = lineStarts[static_cast<std::size_t>(line)];
    const std::int32_t expected = lineStarts[static_cast<std::size_t>(line) + 1] - pos;
    char buffer[kPieceChars + 2] = {};
    if (!SetListingTo(*Listing, pos)) return false;
    Listing->getline(buffer, kPieceChars + 1);
    const auto count = static_cast<std::int32_t>(Listing->gcount());
    if (count != expected) return false;
    // The carriage return of a CR LF line is blanked; any other character there (the last one of
    // a line-feed-only line, the 79th of a cut piece, the last line's) is shown.
    if (count >= 2 && IsLineEnd(buffer[count - 2])) buffer[count - 2] = ' ';
    const int y = lineHeight * line;
    // With the line feed consumed, the last cell drawn is the stored zero: a blank.
    TextOut(dc, 0, y, buffer, count);

    if (MatchLength > 0 && pos <= MatchOffset && MatchOffset <= std::int64_t{pos} + count) {
      const auto column = static_cast<std::int32_t>(MatchOffset - pos);
      const std::int32_t cells = std::min<std::int32_t>(MatchLength, count - column);
      if (cells > 0) {
        const COLORREF previousText = SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        const COLORREF previousBk = SetBkColor(dc, GetSysColor(COLOR_HIGHLIGHT));
        TextOut(dc, charWidth * column, y, buffer + column, cells);
        SetTextColor(dc, previousText);
        SetBkColor(dc, previousBk);
      }
    }
  }
  return true;
}

void EntryDetailWindow::Paint(HDC dc, PAINTSTRUCT& paintInfo) {
  HGDIOBJ previousFont = SelectObject(dc, GetStockObject(OEM_FIXED_FONT));
  TEXTMETRIC metrics;
  GetTextMetrics(dc, &metrics);

  if (lineStarts.empty()) FindDisplayLines();
  const auto lines = static_cast<std::int32_t>(lineStarts.size() - 1);
  if (Listing != nullptr && Listing->is_open() && metrics.tmHeight > 0 && lines > 0) {
    // Only the lines that meet the update rectangle (in the scrolled view's coordinates).
    const RECT& update = paintInfo.rcPaint;
    const std::int32_t first = std::clamp<std::int32_t>(update.top / metrics.tmHeight, 0, lines);
    const std::int32_t last = std::clamp<std::int32_t>(
        (update.bottom + metrics.tmHeight - 1) / metrics.tmHeight, first, lines);
    if (!DrawDisplayLines(dc, first, last, metrics.tmHeight, metrics.tmAveCharWidth)) {
      // The listing is not what it was: its lines are found again and drawn as they are now.
      FindDisplayLines();
      const auto now = static_cast<std::int32_t>(lineStarts.size() - 1);
      (void)DrawDisplayLines(dc, std::min(first, now), std::min(last, now), metrics.tmHeight,
                             metrics.tmAveCharWidth);
    }
    Listing->clear();
  }

  Scroller->SetUnits(metrics.tmAveCharWidth, metrics.tmHeight);
  Scroller->SetRange(kDetailColumns, static_cast<std::int32_t>(lineStarts.size() - 1));
  SelectObject(dc, previousFont);
}
