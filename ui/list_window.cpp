// ListWindow: the fixed-pitch rows with the selection, the key table, clicks, resizing, Goto and
// the detail windows it opens.
#include "ui/list_window.h"

#include <algorithm>
#include <memory>

#include "toolkit/application.h"
#include "toolkit/gdi.h"
#include "toolkit/mdi.h"
#include "toolkit/messages.h"
#include "toolkit/scroller.h"
#include "toolkit/system.h"
#include "ui/entry_detail_window.h"
#include "ui/listing_font.h"
#include "ui/view_options.h"

namespace {

// The horizontal range of the 80-column rows.
constexpr std::int32_t kEightyColumnRange = 80;

}  // namespace

ListWindow::ListWindow(TWindow* parent, const std::string& title, ListingStream* listing)
    : ViewWindow(parent, title), Listing(listing) {
  // The view moves when the thumb is released, and rows are drawn from YPos by the list itself.
  Scroller->TrackMode = false;
  Scroller->AutoOrg = false;
}

ListWindow::~ListWindow() = default;

void ListWindow::GetWindowClass(WindowClassInfo& info) {
  ViewWindow::GetWindowClass(info);
  info.Style |= CS_DBLCLKS;
}

const char* ListWindow::GetClassName() { return "FylexViewer"; }

void ListWindow::SetupWindow() {
  ViewWindow::SetupWindow();
  MeasureFont();
}

void ListWindow::MeasureFont() {
  std::int32_t charWidth = 0;
  std::int32_t lineHeight = 0;
  MeasureListingFont(charWidth, lineHeight);
  CharWidth = static_cast<std::int16_t>(charWidth);
  LineHeight = static_cast<std::int16_t>(lineHeight);
  Scroller->SetUnits(CharWidth, LineHeight);
}

void ListWindow::FontChanged() {
  if (HWindow == nullptr) return;
  TScroller& scroller = *Scroller;
  const bool selectionShown =
      Selection >= scroller.YPos && std::int64_t{Selection} <= std::int64_t{scroller.YPos} + scroller.YPage;
  MeasureFont();
  // The top row stays; a selected row that was in view and no longer fits becomes the last fully
  // visible row.
  std::int32_t top = scroller.YPos;
  if (selectionShown && std::int64_t{Selection} > std::int64_t{top} + scroller.YPage) top = Selection - scroller.YPage;
  InvalidateRect(HWindow, nullptr, TRUE);
  scroller.ScrollTo(scroller.XPos, top);
  UpdateColumnRange();
  UpdateWindow(HWindow);
}

bool ListWindow::IsListingOpen() const { return Listing != nullptr && Listing->is_open(); }

void ListWindow::Paint(HDC dc, PAINTSTRUCT& paintInfo) {
  if (!IsListingOpen() || LineHeight <= 0) return;
  HGDIOBJ previousFont = SelectObject(dc, ListingFontObject());
  const RECT& update = paintInfo.rcPaint;
  // A coloured listing's rows, and the area around them, are on the PC's screen.
  (void)PaintPcScreen(dc, update);
  std::int32_t row = Scroller->YPos;
  std::int64_t y = 0;
  // Only the rows from the first visible one that meet the update rectangle are read and drawn.
  while (row < Scroller->YRange && y <= update.bottom) {
    if (y + LineHeight >= update.top) {
      const bool selected = row == Selection;
      COLORREF previousText = 0;
      COLORREF previousBk = 0;
      if (selected) {
        previousText = SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        previousBk = SetBkColor(dc, GetSysColor(COLOR_HIGHLIGHT));
      }
      PaintRow(dc, row, static_cast<std::int32_t>(y));
      if (selected) {
        SetTextColor(dc, previousText);
        SetBkColor(dc, previousBk);
      }
    }
    ++row;
    y += LineHeight;
  }
  SelectObject(dc, previousFont);
  UpdateColumnRange();
}

std::int32_t ListWindow::ReadRowText(std::int32_t offset, char* buffer, std::streamsize limit) {
  if (!IsListingOpen() || !SetListingTo(*Listing, offset)) return 0;
  // get() stores a zero after what it read; that cell is put back to a blank, like the rest.
  Listing->get(buffer, limit + 1, '\n');
  const auto count = static_cast<std::int32_t>(Listing->gcount());
  buffer[count] = ' ';
  // The carriage return of a CR LF line is blanked; a last character of any other kind (a line-feed
  // only listing, a line cut at the limit) is shown.
  if (count > 0 && IsLineEnd(buffer[count - 1])) buffer[count - 1] = ' ';
  return count;
}

std::int64_t ListWindow::ShownEnd() {
  if (shownEnd < 0 && IsListingOpen()) shownEnd = ShownEndOf(*Listing);
  return std::max<std::int64_t>(0, shownEnd);
}

DisplayCells ListWindow::RowCellsAt(std::int32_t offset, std::int32_t pieceCells) {
  if (!CurrentViewOptions().EightyColumns) {
    if (offset < 0 || !IsListingOpen()) return {};
    return LayOutLine(ReadShownLine(*Listing, offset, kWholeRowBytes, ShownEnd()), offset, ListingCharacterSet);
  }
  std::string buffer(static_cast<std::size_t>(pieceCells) + 1, ' ');
  if (offset >= 0) ReadRowText(offset, buffer.data(), pieceCells - 1);
  buffer.resize(static_cast<std::size_t>(pieceCells));
  return LayOutLine(buffer, std::max(0, offset), ListingCharacterSet, TabRule::Glyph, CodeRule::Show);
}

void ListWindow::PaintRow(HDC dc, std::int32_t row, std::int32_t y) {
  DrawRow(dc, y, RowCells(row), row == Selection ? CellColours::Context : CellColours::Own);
}

std::string ListWindow::ShownRowText(std::int32_t row) { return ShownText(RowCells(row)); }

bool ListWindow::GetAccessibleRows(AccessibleRows& rows) {
  if (!IsListingOpen()) return true;
  VisibleAccessibleRows(rows, Scroller->YPos, Scroller->YRange, Selection, LineHeight,
                        [this](std::int32_t row) { return ShownRowText(row); });
  return true;
}

void ListWindow::DrawRow(HDC dc, std::int32_t y, const DisplayCells& cells, CellColours colours) {
  const std::size_t first = static_cast<std::size_t>(std::max(0, Scroller->XPos));
  const std::size_t from = std::min(cells.size(), first);
  if (CurrentViewOptions().EightyColumns) {
    DrawCells(dc, 0, y, cells.data() + from, cells.size() - from, CharWidth, 0, 0, colours);
    return;
  }
  WidestRow = std::max(WidestRow, static_cast<std::int32_t>(cells.size()));
  // Only the cells the window can show are drawn; a short line is padded with blanks to 80 cells,
  // so that the selected row is the bar it always was.
  RECT client{};
  if (HWindow != nullptr) GetClientRect(HWindow, &client);
  const std::size_t shown = static_cast<std::size_t>(CharWidth > 0 ? client.right / CharWidth + 1 : 0);
  const std::size_t padded =
      static_cast<std::size_t>(std::max<std::int64_t>(0, kEightyColumnRange - static_cast<std::int64_t>(first)));
  const std::size_t to = std::min(cells.size(), first + shown);
  DisplayCells visible(cells.begin() + static_cast<std::ptrdiff_t>(from), cells.begin() + static_cast<std::ptrdiff_t>(to));
  if (visible.size() < std::min(shown, padded)) visible.resize(std::min(shown, padded), DisplayCell{U' ', -1});
  DrawCells(dc, 0, y, visible.data(), visible.size(), CharWidth, 0, 0, colours);
}

std::int32_t ListWindow::ColumnRange() const {
  if (CurrentViewOptions().EightyColumns) return kEightyColumnRange;
  return std::max<std::int32_t>(0, WidestRow - Scroller->XPage);
}

void ListWindow::UpdateColumnRange() {
  const std::int32_t range = ColumnRange();
  if (range == Scroller->XRange) return;
  const std::int32_t before = Scroller->XPos;
  Scroller->SetRange(range, Scroller->YRange);
  if (Scroller->XPos != before && HWindow != nullptr) InvalidateRect(HWindow, nullptr, TRUE);
}

void ListWindow::ViewOptionsChanged() {
  WidestRow = 0;
  Scroller->SetRange(ColumnRange(), Scroller->YRange);
  Scroller->ScrollTo(0, Scroller->YPos);
  ViewWindow::ViewOptionsChanged();
}

void ListWindow::OpenDetailWindow(std::int32_t entryStart, std::int32_t entryEnd,
                                  std::int32_t matchOffset, std::int16_t matchLength,
                                  const std::string& title) {
  if (!IsListingOpen()) return;
  auto* frame = dynamic_cast<TMDIFrame*>(Parent);
  // One detail window per entry, told apart by where the entry starts: the one showing this entry
  // comes forward with the match asked for, and an entry that only shares its name gets its own.
  if (frame != nullptr) {
    for (TWindow* child : frame->GetChildren()) {
      auto* detail = dynamic_cast<EntryDetailWindow*>(child);
      if (detail == nullptr || detail->HWindow == nullptr || detail->EntryStart != entryStart) continue;
      detail->ShowMatch(matchOffset, matchLength);
      frame->ActivateChild(detail);
      return;
    }
  }
  const std::string caption = title.empty() ? DetailTitleOf(*Listing, entryStart, ListingCharacterSet) : title;
  TApplication* application = GetApplicationObject();
  if (application == nullptr) return;
  auto detail = std::make_unique<EntryDetailWindow>(Parent, caption, Listing, entryStart, entryEnd, matchOffset,
                                                    matchLength);
  detail->ListingCharacterSet = ListingCharacterSet;
  detail->ListingColoured = ListingColoured;
  application->MakeWindow(std::move(detail));
}

void ListWindow::Select(std::int32_t row) {
  Selection = row;
  if (HWindow == nullptr) return;
  InvalidateRect(HWindow, nullptr, FALSE);
  UpdateWindow(HWindow);
}

void ListWindow::SelectAndScroll(std::int32_t row, std::int32_t x, std::int32_t y) {
  Selection = row;
  // Invalidated before the view moves, so that the move and the new selection are one paint: a
  // move updates the window at once, after which the update below finds nothing left to paint.
  if (HWindow != nullptr) InvalidateRect(HWindow, nullptr, FALSE);
  Scroller->ScrollTo(x, y);
  if (HWindow != nullptr) UpdateWindow(HWindow);
}

bool ListWindow::DispatchResponse(ResponseRoute route, UINT number, TMessage& msg) {
  static constexpr ResponseEntry<ListWindow> kResponses[] = {
      OnMessage(WM_KEYDOWN, &ListWindow::WMKeyDown),
      OnMessage(WM_LBUTTONDOWN, &ListWindow::WMLButtonDown),
      OnMessage(WM_LBUTTONDBLCLK, &ListWindow::WMLButtonDblClk),
      OnMessage(WM_SIZE, &ListWindow::WMSize),
  };
  return Respond(*this, kResponses, route, number, msg) ||
         ViewWindow::DispatchResponse(route, number, msg);
}

void ListWindow::WMKeyDown(TMessage& msg) {
  TScroller& scroller = *Scroller;
  const TKeyView key(msg);
  const std::int64_t repeat = key.Repeat;
  const std::int64_t page = scroller.YPage;
  const std::int64_t bottom = std::int64_t{scroller.YPos} + scroller.YPage;
  const std::int32_t last = scroller.YRange - 1;
  const std::int32_t first = std::min(FirstLandingRow(), std::max(0, last));

  // Up and Page Up: a selection above the view becomes the top row; one below it (the view was
  // scrolled away) becomes the top row at column 0.
  const auto moveUp = [&](std::int64_t target) {
    const auto selection = static_cast<std::int32_t>(std::max<std::int64_t>(0, target));
    if (selection < scroller.YPos) {
      SelectAndScroll(selection, scroller.XPos, selection);
    } else if (selection > bottom) {
      SelectAndScroll(selection, 0, selection);
    } else {
      Select(selection);
    }
  };
  // Down and Page Down: a selection below the view becomes the last fully visible row; one above
  // it becomes the top row at column 0.
  const auto moveDown = [&](std::int64_t target) {
    const auto selection = static_cast<std::int32_t>(std::min<std::int64_t>(last, target));
    if (selection > bottom) {
      SelectAndScroll(selection, scroller.XPos, static_cast<std::int32_t>(selection - page));
    } else if (selection < scroller.YPos) {
      SelectAndScroll(selection, 0, selection);
    } else {
      Select(selection);
    }
  };

  if (IsCopyKey(msg)) {
    CopyEntry();
    return;
  }
  switch (key.Key) {
    case VK_RETURN:
      ShowDetail();
      break;
    case VK_UP:
      // The rows before the first landing row (the header row) are reached from it alone.
      if (Selection > first) {
        moveUp(std::max<std::int64_t>(first, Selection - repeat));
      } else if (Selection > 0) {
        moveUp(Selection - repeat);
      }
      break;
    case VK_PRIOR:
      if (Selection > first) {
        moveUp(std::max<std::int64_t>(first, Selection - page * repeat));
      } else if (Selection > 0) {
        moveUp(Selection - page * repeat);
      }
      break;
    case VK_DOWN:
      if (Selection < last) moveDown(Selection + repeat);
      break;
    case VK_NEXT:
      if (Selection < last) moveDown(Selection + page * repeat);
      break;
    case VK_HOME:
      if (Selection != first) SelectAndScroll(first, 0, 0);
      break;
    case VK_END:
      if (Selection < last) SelectAndScroll(last, 0, last - scroller.YPage);
      break;
    case VK_LEFT:
      if (scroller.XPos > 0) {
        const auto step = static_cast<std::int32_t>(std::min<std::int64_t>(scroller.XPos, repeat));
        scroller.ScrollTo(scroller.XPos - step, scroller.YPos);
      }
      break;
    case VK_RIGHT: {
      const std::int64_t columnsLeft = std::int64_t{scroller.XRange} - scroller.XPos;
      const auto step = static_cast<std::int32_t>(std::min<std::int64_t>(columnsLeft, repeat));
      scroller.ScrollTo(scroller.XPos + step, scroller.YPos);
      break;
    }
    default:
      DefWndProc(msg);
      break;
  }
}

std::int32_t ListWindow::ClickedRow(const TMessage& msg) const {
  const unsigned line = static_cast<unsigned>(TPointView(msg).Y) / static_cast<unsigned>(LineHeight);
  return static_cast<std::int32_t>(
      std::min<std::int64_t>(std::int64_t{Scroller->YPos} + line, Scroller->YRange));
}

void ListWindow::WMLButtonDown(TMessage& msg) {
  if (!IsListingOpen() || LineHeight <= 0) return;
  const std::int32_t row = ClickedRow(msg);
  if (row < Scroller->YRange) Select(row);
}

void ListWindow::WMLButtonDblClk(TMessage& msg) {
  if (!IsListingOpen() || LineHeight <= 0) return;
  // The first click of the double-click has already selected the row.
  if (ClickedRow(msg) < Scroller->YRange) ShowDetail();
}

void ListWindow::WMSize(TMessage& msg) {
  TWindow::WMSize(msg);
  UpdateColumnRange();
  // Keep the selection in view as the last fully visible row.
  if (std::int64_t{Selection} > std::int64_t{Scroller->YPos} + Scroller->YPage) {
    Scroller->ScrollTo(Scroller->XPos, Selection - Scroller->YPage);
  }
}

void ListWindow::GotoEntry(std::int32_t row) {
  if (row < 0 || row >= Scroller->YRange) return;
  SelectAndScroll(row, 0, row - Scroller->YPage / 2);
}
