// EntryDetailWindow: the whole text of one entry in display lines, with the match in the highlight
// colours wherever it falls and the other places of its text in a paler shade of them (on the
// 80-column screen: in pieces of at most 80 characters, each place on the line where it starts); a
// paint reads only the lines it shows.
#include "ui/entry_detail_window.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/character_set.h"
#include "engine/find_pattern.h"
#include "engine/listing_index.h"
#include "resources/viewer_ids.h"

#include "toolkit/accelerators.h"
#include "toolkit/clipboard.h"
#include "toolkit/gdi.h"
#include "toolkit/messages.h"
#include "toolkit/scroller.h"
#include "toolkit/system.h"
#include "ui/listing_font.h"
#include "ui/search_history.h"
#include "ui/view_options.h"

namespace {

// A display line: at most 80 characters of a listing line, its line feed consumed but not stored.
constexpr std::streamsize kPieceChars = 80;
constexpr std::int32_t kDetailColumns = 80;
// The entry is read in blocks of this size when its display lines are found.
constexpr std::size_t kReadBlock = 64 * 1024;

// `percent` of colour `a` and the rest of `b`.
COLORREF Mixed(COLORREF a, COLORREF b, int percent) {
  const auto mix = [&](std::uint8_t x, std::uint8_t y) {
    return static_cast<std::uint8_t>((x * percent + y * (100 - percent)) / 100);
  };
  return RGB(mix(GetRValue(a), GetRValue(b)), mix(GetGValue(a), GetGValue(b)), mix(GetBValue(a), GetBValue(b)));
}

// A character of a word as a double-click takes it: letters, digits and the '.', '_' and '-' of
// file names. Beyond ASCII, letters of the Latin, Greek and other scripts count, the
// punctuation, arrows, box drawing, blocks and shapes of U+2000 to U+2BFF and the signs of Latin-1
// do not.
bool IsWordCharacter(char32_t c) {
  if (c < 0x80) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.' || c == '_' ||
           c == '-';
  }
  if (c < 0xC0 || c == 0xD7 || c == 0xF7) return false;
  return c < 0x2000 || c > 0x2BFF;
}

// The other places of the match's text: the window's text on half the highlight colour.
CellMark OtherPlaceMark(std::int64_t start, std::int64_t end) {
  return {start, end, GetSysColor(COLOR_WINDOWTEXT), Mixed(GetSysColor(COLOR_HIGHLIGHT), GetSysColor(COLOR_WINDOW), 50)};
}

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
  findText.clear();
  textSearchedLast = false;
  matchesFound = false;
  noMatch = false;
  if (HWindow == nullptr) return;
  InvalidateRect(HWindow, nullptr, TRUE);
  UpdateWindow(HWindow);
}

std::optional<std::int32_t> EntryDetailWindow::SelectedEntry(const ListingIndex& index) const {
  return index.Find(EntryStart);
}

const char* EntryDetailWindow::GetClassName() { return "FylexDetail"; }

void EntryDetailWindow::GetWindowClass(WindowClassInfo& info) {
  ViewWindow::GetWindowClass(info);
  info.Style |= CS_DBLCLKS;
}

void EntryDetailWindow::CharacterSetChanged(CharacterSet set) {
  ViewWindow::CharacterSetChanged(set);
  if (Listing != nullptr && HWindow != nullptr && GetWindowText(HWindow).starts_with(kDetailTitlePrefix)) {
    SetCaption(DetailTitleOf(*Listing, EntryStart, set));
  }
}

void EntryDetailWindow::CopyEntry() {
  if (Listing != nullptr) (void)CopyListingText(*Listing, EntryStart, EntryEnd);
}

bool EntryDetailWindow::DispatchResponse(ResponseRoute route, UINT number, TMessage& msg) {
  static constexpr ResponseEntry<EntryDetailWindow> kResponses[] = {
      OnMessage(WM_KEYDOWN, &EntryDetailWindow::WMKeyDown),
      OnMessage(WM_SIZE, &EntryDetailWindow::WMSize),
      OnMessage(WM_LBUTTONDOWN, &EntryDetailWindow::WMLButtonDown),
      OnMessage(WM_MOUSEMOVE, &EntryDetailWindow::WMMouseMove),
      OnMessage(WM_LBUTTONUP, &EntryDetailWindow::WMLButtonUp),
      OnMessage(WM_LBUTTONDBLCLK, &EntryDetailWindow::WMLButtonDblClk),
      OnMessage(WM_TIMER, &EntryDetailWindow::WMTimer),
  };
  return Respond(*this, kResponses, route, number, msg) ||
         ViewWindow::DispatchResponse(route, number, msg);
}

void EntryDetailWindow::WMKeyDown(TMessage& msg) {
  if (IsCopyKey(msg)) {
    if (HasSelection()) {
      (void)SetClipboardText(SelectedText());
    } else {
      CopyEntry();
    }
    return;
  }
  TScroller& scroller = *Scroller;
  const TKeyView key(msg);
  const bool arrow = key.Key == VK_LEFT || key.Key == VK_RIGHT || key.Key == VK_UP || key.Key == VK_DOWN;
  if (arrow && GetKeyState(VK_SHIFT) < 0 && GetKeyState(VK_CONTROL) >= 0) {
    for (std::int32_t step = 0; step < std::max(1, key.Repeat); ++step) MoveSelectionEnd(key.Key);
    return;
  }
  const std::int32_t repeat = key.Repeat;
  const std::int32_t page = static_cast<std::int32_t>(
      std::min<std::int64_t>(std::int64_t{scroller.YPage} * repeat, INT32_MAX));
  // As a text viewer reads: a line, a page, the top or the last page, a column across; a step
  // toward the end stops where the last line is the last one fully shown.
  switch (key.Key) {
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

bool EntryDetailWindow::PieceCells(std::size_t line, DisplayCells& cells) {
  const std::int32_t pos = lineStarts[line];
  const std::int32_t expected = lineStarts[line + 1] - pos;
  char buffer[kPieceChars + 2] = {};
  if (!SetListingTo(*Listing, pos)) return false;
  Listing->getline(buffer, kPieceChars + 1);
  const auto count = static_cast<std::int32_t>(Listing->gcount());
  if (count != expected) return false;
  // The carriage return of a CR LF line is blanked; any other character there (the last one of
  // a line-feed-only line, the 79th of a cut piece, the last line's) is shown.
  if (count >= 2 && IsLineEnd(buffer[count - 2])) buffer[count - 2] = ' ';
  // With the line feed consumed, the last cell is the stored zero: a blank.
  cells = LayOutLine(std::string_view(buffer, static_cast<std::size_t>(count)), pos, ListingCharacterSet,
                     TabRule::Glyph, CodeRule::Show);
  return true;
}

bool EntryDetailWindow::DrawDisplayLines(HDC dc, std::int32_t first, std::int32_t last,
                                         std::int32_t lineHeight, std::int32_t cellWidth) {
  for (std::int32_t line = first; line < last; ++line) {
    DisplayCells cells;
    if (!PieceCells(static_cast<std::size_t>(line), cells)) return false;
    const std::int32_t pos = lineStarts[static_cast<std::size_t>(line)];
    const std::int64_t count = lineStarts[static_cast<std::size_t>(line) + 1] - pos;
    // The match (and each other place) shows on the piece where it starts, up to that piece's end.
    DrawCells(dc, 0, lineHeight * line, cells.data(), cells.size(), cellWidth, MarksOn(pos, pos + count, true));
  }
  return true;
}

std::int32_t EntryDetailWindow::WrapWidth() const {
  if (!CurrentViewOptions().WrapLines) return 0;
  RECT client{};
  if (HWindow == nullptr || charWidth <= 0 || !GetClientRect(HWindow, &client)) return 1;
  return std::max<std::int32_t>(1, (client.right - client.left) / charWidth);
}

void EntryDetailWindow::FindWholeLines(std::int32_t wrapWidth) {
  wholeLines.clear();
  wholeLinesFound = true;
  wrappedAt = wrapWidth;
  widestLine = 0;
  laidOutStart = -1;
  if (Listing == nullptr || !Listing->is_open()) return;
  // Ctrl-Z bytes that end the listing are no text of its last entry.
  const std::int64_t shownEnd = ShownEndOf(*Listing);
  const std::int64_t end = std::min<std::int64_t>(EntryEnd, shownEnd);
  std::int64_t pos = EntryStart;
  std::string line;
  // The entry starts in the window's colours.
  TextColours colours;
  // Lines are read while their start lies before the end, each one whole.
  while (pos < end && SetListingTo(*Listing, static_cast<std::int32_t>(pos))) {
    std::getline(*Listing, line);
    const bool fed = !Listing->eof();
    if (line.empty() && !fed) break;  // nothing more could be read
    const std::int64_t consumed = static_cast<std::int64_t>(line.size()) + (fed ? 1 : 0);
    if (pos + static_cast<std::int64_t>(line.size()) > shownEnd) {
      line.resize(static_cast<std::size_t>(std::max<std::int64_t>(0, shownEnd - pos)));
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const auto start = static_cast<std::int32_t>(pos);
    const TextColours lineColours = colours;
    const DisplayCells cells = LayOutLine(line, start, ListingCharacterSet, TabRule::Expand, CodeRule::Colour, &colours);
    widestLine = std::max(widestLine, static_cast<std::int32_t>(cells.size()));
    const auto lineEnd = static_cast<std::int32_t>(pos + static_cast<std::int64_t>(line.size()));
    if (wrapWidth > 0) {
      for (const DisplayRow& row : WrapCells(cells, wrapWidth)) {
        wholeLines.push_back(
            {start, lineEnd, static_cast<std::int32_t>(row.begin), static_cast<std::int32_t>(row.end), lineColours});
      }
    } else {
      wholeLines.push_back({start, lineEnd, 0, static_cast<std::int32_t>(cells.size()), lineColours});
    }
    pos += consumed;
    if (!fed) break;
  }
  Listing->clear();
}

const DisplayCells& EntryDetailWindow::LaidOutLineOf(std::size_t line) {
  static const DisplayCells kNone;
  if (line >= wholeLines.size() || Listing == nullptr || !Listing->is_open()) return kNone;
  const WholeLinePart& part = wholeLines[line];
  if (laidOutStart != part.start) {
    const std::string bytes = ReadListingBytes(*Listing, part.start, std::int64_t{part.end} - part.start);
    TextColours colours = part.colours;
    laidOut = LayOutLine(bytes, part.start, ListingCharacterSet, TabRule::Expand, CodeRule::Colour, &colours);
    laidOutStart = part.start;
  }
  return laidOut;
}

DisplayCells EntryDetailWindow::WholeLineCells(std::size_t line) {
  const DisplayCells& whole = LaidOutLineOf(line);
  if (whole.empty()) return {};
  const WholeLinePart& part = wholeLines[line];
  const std::size_t begin = std::min(whole.size(), static_cast<std::size_t>(part.cellBegin));
  const std::size_t end = std::min(whole.size(), static_cast<std::size_t>(part.cellEnd));
  return DisplayCells(whole.begin() + static_cast<std::ptrdiff_t>(begin),
                      whole.begin() + static_cast<std::ptrdiff_t>(end));
}

void EntryDetailWindow::DrawWholeLines(HDC dc, std::int32_t first, std::int32_t last,
                                       std::int32_t lineHeight, std::int32_t cellWidth) {
  RECT client{};
  if (HWindow != nullptr) GetClientRect(HWindow, &client);
  // Of a long unwrapped line only the cells in view are drawn.
  const std::size_t shown = static_cast<std::size_t>(cellWidth > 0 ? client.right / cellWidth + 2 : 0);
  const std::size_t column = static_cast<std::size_t>(std::max(0, Scroller->XPos));
  for (std::int32_t line = first; line < last; ++line) {
    const DisplayCells cells = WholeLineCells(static_cast<std::size_t>(line));
    const std::size_t from = std::min(cells.size(), column);
    const std::size_t to = std::min(cells.size(), column + shown);
    if (from == to) continue;  // nothing of the line in view
    DrawCells(dc, cellWidth * static_cast<int>(from), lineHeight * line, cells.data() + from, to - from, cellWidth,
              MarksOn(cells[from].offset, cells[to - 1].offset, false));
  }
}

void EntryDetailWindow::FindMatches() {
  matchesFound = true;
  matchOffsets.clear();
  currentMatch = -1;
  if (Listing == nullptr || !Listing->is_open()) return;
  if (findText.empty() && MatchLength > 0) findText = ReadListingBytes(*Listing, MatchOffset, MatchLength);
  if (findText.empty()) return;
  const std::int64_t end = std::min<std::int64_t>(EntryEnd, ShownEndOf(*Listing));
  const std::string text = ReadListingBytes(*Listing, EntryStart, end - EntryStart);
  if (text.empty()) return;
  // The search's own matching (letters a to z fold case), each place after the one before.
  const PatternFinder finder(findText.data(), findText.size());
  finder.FindEach(text.data(), text.size(), [&](std::size_t at) {
    matchOffsets.push_back(EntryStart + static_cast<std::int32_t>(at));
    return at + findText.size();
  });
  if (MatchLength > 0) {
    const auto at = std::lower_bound(matchOffsets.begin(), matchOffsets.end(), MatchOffset);
    // The match asked for is one of the places even where the entry's bytes say otherwise.
    if (at == matchOffsets.end() || *at != MatchOffset) {
      currentMatch = static_cast<std::int32_t>(matchOffsets.insert(at, MatchOffset) - matchOffsets.begin());
    } else {
      currentMatch = static_cast<std::int32_t>(at - matchOffsets.begin());
    }
  }
}

const std::vector<std::int32_t>& EntryDetailWindow::MatchOffsets() {
  if (!matchesFound) FindMatches();
  return matchOffsets;
}

std::int32_t EntryDetailWindow::CurrentMatch() {
  if (!matchesFound) FindMatches();
  return currentMatch;
}

void EntryDetailWindow::FindAgain(bool backward) {
  if (!matchesFound) FindMatches();
  if (findText.empty() || textSearchedLast) {
    // No match of its own: the text Find searched for last, in the listing's bytes.
    const std::vector<std::string> history = SearchHistory::Load();
    const std::optional<std::string> text =
        history.empty() ? std::nullopt : EncodeFromUtf8(ListingCharacterSet, history.front());
    if (!text || text->empty() || text->size() > static_cast<std::size_t>(INT16_MAX)) return;
    if (*text != findText) {
      findText = *text;
      textSearchedLast = true;
      MatchLength = 0;
      FindMatches();
    }
  }
  noMatch = matchOffsets.empty();
  if (noMatch) return;
  const auto count = static_cast<std::int32_t>(matchOffsets.size());
  if (currentMatch < 0) {
    currentMatch = backward ? count - 1 : 0;
  } else {
    currentMatch = (currentMatch + (backward ? count - 1 : 1)) % count;
  }
  MatchOffset = matchOffsets[static_cast<std::size_t>(currentMatch)];
  MatchLength = static_cast<std::int16_t>(findText.size());
  ScrollIntoView(MatchOffset, MatchLength);
  if (HWindow == nullptr) return;
  InvalidateRect(HWindow, nullptr, TRUE);
  UpdateWindow(HWindow);
}

std::vector<CellMark> EntryDetailWindow::MarksOn(std::int64_t from, std::int64_t to, bool piece) {
  std::vector<CellMark> marks;
  const std::vector<std::int32_t>& places = MatchOffsets();
  const auto length = static_cast<std::int64_t>(findText.size());
  // The places that meet the line; on a piece, those that start on it.
  auto at = std::lower_bound(places.begin(), places.end(), piece ? from : from - length + 1);
  for (; at != places.end() && *at <= to; ++at) {
    if (*at == MatchOffset && MatchLength > 0) continue;
    marks.push_back(OtherPlaceMark(*at, piece ? std::min(*at + length, to) : *at + length));
  }
  if (MatchLength > 0) {
    const std::int64_t end = std::int64_t{MatchOffset} + MatchLength;
    const bool shown = piece ? from <= MatchOffset && MatchOffset <= to : MatchOffset <= to && end > from;
    if (shown) {
      marks.push_back({MatchOffset, piece ? std::min(end, to) : end, GetSysColor(COLOR_HIGHLIGHTTEXT),
                       GetSysColor(COLOR_HIGHLIGHT)});
    }
  }
  if (!HasSelection() || SelectionEnd() <= from || SelectionStart() > to) return marks;
  // The selection over all of them; where it covers a place, a darker shade tells the two apart,
  // and a darker one still the match.
  const std::size_t placesMarked = marks.size();
  const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
  const COLORREF selectedText = GetSysColor(COLOR_HIGHLIGHTTEXT);
  marks.push_back({SelectionStart(), SelectionEnd(), selectedText, highlight});
  for (std::size_t i = 0; i < placesMarked; ++i) {
    const std::int64_t start = std::max<std::int64_t>(marks[i].start, SelectionStart());
    const std::int64_t end = std::min<std::int64_t>(marks[i].end, SelectionEnd());
    const bool match = marks[i].background == highlight;
    if (start < end) marks.push_back({start, end, selectedText, Mixed(highlight, RGB(0, 0, 0), match ? 40 : 70)});
  }
  return marks;
}

std::string EntryDetailWindow::SelectedText() {
  if (!HasSelection() || Listing == nullptr || !Listing->is_open()) return {};
  const std::string bytes =
      ReadListingBytes(*Listing, SelectionStart(), std::int64_t{SelectionEnd()} - SelectionStart());
  return ClipboardTextOf(bytes, ListingCharacterSet);
}

DisplayCells EntryDetailWindow::LineCells(std::int32_t line) {
  FindLinesIfNeeded();
  return FoundLineCells(line);
}

DisplayCells EntryDetailWindow::FoundLineCells(std::int32_t line) {
  if (line < 0 || line >= DisplayLineCount()) return {};
  if (!CurrentViewOptions().EightyColumns) return WholeLineCells(static_cast<std::size_t>(line));
  DisplayCells cells;
  return PieceCells(static_cast<std::size_t>(line), cells) ? cells : DisplayCells();
}

std::int32_t EntryDetailWindow::LineEndOffset(std::int32_t line) {
  FindLinesIfNeeded();
  if (line < 0 || line >= DisplayLineCount()) return EntryStart;
  const auto at = static_cast<std::size_t>(line);
  if (CurrentViewOptions().EightyColumns) return lineStarts[at + 1];
  const WholeLinePart& part = wholeLines[at];
  const DisplayCells& cells = LaidOutLineOf(at);
  const auto next = static_cast<std::size_t>(part.cellEnd);
  return next < cells.size() ? cells[next].offset : part.end;
}

std::int32_t EntryDetailWindow::BoundaryOf(std::int32_t line, std::int32_t column) {
  const DisplayCells cells = LineCells(line);
  if (column >= 0 && static_cast<std::size_t>(column) < cells.size()) return cells[static_cast<std::size_t>(column)].offset;
  return column < 0 && !cells.empty() ? cells.front().offset : LineEndOffset(line);
}

bool EntryDetailWindow::CellAt(int x, int y, std::int32_t& line, std::int32_t& column) {
  FindLinesIfNeeded();
  const std::int32_t width = Scroller->XUnit;
  const std::int32_t height = Scroller->YUnit;
  if (width <= 0 || height <= 0 || DisplayLineCount() == 0) return false;
  const auto floorDiv = [](int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
  line = floorDiv(y, height) + Scroller->YPos;
  column = floorDiv(x, width) + Scroller->XPos;
  return true;
}

std::int32_t EntryDetailWindow::BoundaryAt(int x, int y) {
  std::int32_t line = 0;
  std::int32_t column = 0;
  // The place between two cells nearest x: half a cell to the right.
  if (!CellAt(x + Scroller->XUnit / 2, y, line, column)) return -1;
  const std::int32_t lines = DisplayLineCount();
  if (line < 0) return BoundaryOf(0, 0);
  if (line >= lines) return LineEndOffset(lines - 1);
  return BoundaryOf(line, std::max(0, column));
}

void EntryDetailWindow::SelectWordAt(int x, int y) {
  std::int32_t line = 0;
  std::int32_t column = 0;
  if (!CellAt(x, y, line, column) || line < 0 || line >= DisplayLineCount() || column < 0) return;
  // The word may go on past the row's edge: it is looked for in the whole line.
  DisplayCells cells;
  std::int32_t lineEnd = 0;
  std::size_t at = static_cast<std::size_t>(column);
  if (CurrentViewOptions().EightyColumns) {
    cells = LineCells(line);
    lineEnd = LineEndOffset(line);
  } else {
    const WholeLinePart& part = wholeLines[static_cast<std::size_t>(line)];
    at += static_cast<std::size_t>(part.cellBegin);
    cells = LaidOutLineOf(static_cast<std::size_t>(line));
    lineEnd = part.end;
  }
  if (at >= cells.size()) return;
  std::size_t first = at;
  std::size_t last = at + 1;
  if (IsWordCharacter(cells[at].glyph)) {
    while (first > 0 && IsWordCharacter(cells[first - 1].glyph)) --first;
    while (last < cells.size() && IsWordCharacter(cells[last].glyph)) ++last;
  }
  // A tab's cells are one character.
  while (last < cells.size() && cells[last].offset == cells[last - 1].offset) ++last;
  while (first > 0 && cells[first - 1].offset == cells[first].offset) --first;
  SetSelection(cells[first].offset, last < cells.size() ? cells[last].offset : lineEnd);
}

void EntryDetailWindow::MoveSelectionEnd(UINT key) {
  const std::int32_t lines = DisplayLineCount();
  if (lines == 0) return;
  // Without a selection the end starts at the first character in view.
  const std::int32_t caret = selectionCaret >= 0 ? selectionCaret
                                                 : BoundaryOf(std::clamp(Scroller->YPos, 0, lines - 1), Scroller->XPos);
  const std::int32_t anchor = selectionAnchor >= 0 ? selectionAnchor : caret;
  std::int32_t line = lines - 1;
  std::int32_t column = static_cast<std::int32_t>(LineCells(lines - 1).size());
  if (caret < LineEndOffset(lines - 1)) (void)PositionOf(caret, line, column);
  // Every place between two characters of display line `n`, in order.
  const auto placesOf = [this](std::int32_t n) {
    std::vector<std::int32_t> places;
    for (const DisplayCell& cell : LineCells(n)) {
      if (places.empty() || places.back() != cell.offset) places.push_back(cell.offset);
    }
    places.push_back(LineEndOffset(n));
    return places;
  };
  std::int32_t moved = caret;
  switch (key) {
    case VK_LEFT:
      for (std::int32_t n = line; n >= std::max(0, line - 1) && moved == caret; --n) {
        const std::vector<std::int32_t> places = placesOf(n);
        const auto before = std::lower_bound(places.begin(), places.end(), caret);
        if (before != places.begin()) moved = *(before - 1);
      }
      break;
    case VK_RIGHT:
      for (std::int32_t n = line; n <= std::min(lines - 1, line + 1) && moved == caret; ++n) {
        const std::vector<std::int32_t> places = placesOf(n);
        const auto after = std::upper_bound(places.begin(), places.end(), caret);
        if (after != places.end()) moved = *after;
      }
      break;
    case VK_UP: moved = line > 0 ? BoundaryOf(line - 1, column) : BoundaryOf(0, 0); break;
    case VK_DOWN: moved = line + 1 < lines ? BoundaryOf(line + 1, column) : LineEndOffset(lines - 1); break;
    default: return;
  }
  SetSelection(anchor, moved);
  ScrollIntoView(moved, 1);
}

void EntryDetailWindow::SetSelection(std::int32_t anchor, std::int32_t caret) {
  if (anchor == selectionAnchor && caret == selectionCaret) return;
  const bool shownBefore = HasSelection();
  selectionAnchor = anchor;
  selectionCaret = caret;
  if (HWindow != nullptr && (shownBefore || HasSelection())) InvalidateRect(HWindow, nullptr, TRUE);
}

void EntryDetailWindow::WMLButtonDown(TMessage& msg) {
  TWindow::WMLButtonDown(msg);
  const TSignedPointView point(msg);
  dragX = point.X;
  dragY = point.Y;
  const std::int32_t at = BoundaryAt(dragX, dragY);
  if (at < 0) return;
  dragging = true;
  SetSelection((msg.WParam & MK_SHIFT) != 0 && selectionAnchor >= 0 ? selectionAnchor : at, at);
}

void EntryDetailWindow::WMMouseMove(TMessage& msg) {
  if (!dragging) return;
  if ((msg.WParam & MK_LBUTTON) == 0) {
    dragging = false;
    return;
  }
  const TSignedPointView point(msg);
  dragX = point.X;
  dragY = point.Y;
  const std::int32_t at = BoundaryAt(dragX, dragY);
  if (at >= 0) SetSelection(selectionAnchor, at);
}

void EntryDetailWindow::WMLButtonUp(TMessage& msg) {
  dragging = false;
  TWindow::WMLButtonUp(msg);
}

void EntryDetailWindow::WMLButtonDblClk(TMessage& msg) {
  dragging = false;
  const TSignedPointView point(msg);
  SelectWordAt(point.X, point.Y);
}

void EntryDetailWindow::WMTimer(TMessage& msg) {
  TWindow::WMTimer(msg);
  // The text scrolled under a pointer held beyond the edge: the selection's end follows it.
  if (!dragging) return;
  const std::int32_t at = BoundaryAt(dragX, dragY);
  if (at >= 0) SetSelection(selectionAnchor, at);
}

void EntryDetailWindow::FindLinesIfNeeded() {
  if (CurrentViewOptions().EightyColumns) {
    if (lineStarts.empty()) FindDisplayLines();
  } else if (!wholeLinesFound || WrapWidth() != wrappedAt) {
    FindWholeLines(WrapWidth());
  }
}

bool EntryDetailWindow::PositionOf(std::int32_t offset, std::int32_t& line, std::int32_t& column) {
  FindLinesIfNeeded();
  const auto firstCellAtOrAfter = [offset](const DisplayCells& cells) {
    return static_cast<std::int32_t>(
        std::lower_bound(cells.begin(), cells.end(), offset,
                         [](const DisplayCell& cell, std::int32_t at) { return cell.offset < at; }) -
        cells.begin());
  };
  if (CurrentViewOptions().EightyColumns) {
    if (lineStarts.size() < 2 || offset < lineStarts.front() || offset >= lineStarts.back()) return false;
    const auto after = std::upper_bound(lineStarts.begin(), lineStarts.end() - 1, offset);
    line = static_cast<std::int32_t>(after - lineStarts.begin()) - 1;
    DisplayCells cells;
    if (!PieceCells(static_cast<std::size_t>(line), cells)) return false;
    column = firstCellAtOrAfter(cells);
    return true;
  }
  const auto after = std::upper_bound(wholeLines.begin(), wholeLines.end(), offset,
                                      [](std::int32_t at, const WholeLinePart& part) { return at < part.start; });
  if (after == wholeLines.begin()) return false;
  auto row = static_cast<std::size_t>(after - wholeLines.begin()) - 1;
  const std::int32_t start = wholeLines[row].start;
  while (row > 0 && wholeLines[row - 1].start == start) --row;
  const std::int32_t cell = firstCellAtOrAfter(LaidOutLineOf(row));
  while (row + 1 < wholeLines.size() && wholeLines[row + 1].start == start && wholeLines[row + 1].cellBegin <= cell) {
    ++row;
  }
  line = static_cast<std::int32_t>(row);
  column = cell - wholeLines[row].cellBegin;
  return true;
}

void EntryDetailWindow::ScrollIntoView(std::int32_t offset, std::int32_t length) {
  if (HWindow == nullptr) return;
  // The lines are laid out at the width a paint measures.
  if (charWidth <= 0) UpdateWindow(HWindow);
  std::int32_t line = 0;
  std::int32_t column = 0;
  if (!PositionOf(offset, line, column)) return;
  Scroller->SetRange(Scroller->XRange, std::max(Scroller->YRange, DisplayLineCount()));
  std::int32_t x = Scroller->XPos;
  std::int32_t y = Scroller->YPos;
  const std::int32_t rows = std::max<std::int32_t>(1, Scroller->YPage);
  if (line < y) y = line;
  if (line >= y + rows) y = line - rows + 1;
  // An unwrapped line scrolls across to the match (the 80-column screen and wrapped lines are in view).
  if (!CurrentViewOptions().EightyColumns && wrappedAt == 0) {
    const std::int32_t columns = std::max<std::int32_t>(1, Scroller->XPage);
    const std::int32_t last = column + std::max<std::int32_t>(1, length) - 1;
    if (column < x || last >= x + columns) {
      // A quarter of the view before it for what leads up to it; from the line's start when it fits.
      x = last < columns ? 0 : std::max<std::int32_t>(0, column - columns / 4);
      if (last >= x + columns) x = last - columns + 1;
    }
  }
  Scroller->ScrollTo(x, y);
}

std::int32_t EntryDetailWindow::DisplayLineCount() const {
  if (CurrentViewOptions().EightyColumns) {
    return lineStarts.empty() ? 0 : static_cast<std::int32_t>(lineStarts.size() - 1);
  }
  return static_cast<std::int32_t>(wholeLines.size());
}

bool EntryDetailWindow::GetAccessibleRows(AccessibleRows& rows) {
  VisibleAccessibleRows(rows, Scroller->YPos, DisplayLineCount(), -1, Scroller->YUnit,
                        [this](std::int32_t line) { return ShownLineText(line); });
  return true;
}

std::string EntryDetailWindow::ShownLineText(std::int32_t line) { return ShownText(FoundLineCells(line)); }

void EntryDetailWindow::ViewOptionsChanged() {
  lineStarts.clear();
  wholeLinesFound = false;
  laidOutStart = -1;
  Scroller->ScrollTo(0, 0);
  ViewWindow::ViewOptionsChanged();
}

void EntryDetailWindow::WMSize(TMessage& msg) {
  TWindow::WMSize(msg);
  RewrapKeepingTop();
}

void EntryDetailWindow::FontChanged() {
  if (HWindow == nullptr) return;
  std::int32_t lineHeight = 0;
  MeasureListingFont(charWidth, lineHeight);
  Scroller->SetUnits(charWidth, lineHeight);
  RewrapKeepingTop();
  ViewWindow::FontChanged();
}

void EntryDetailWindow::RewrapKeepingTop() {
  if (CurrentViewOptions().EightyColumns || !wholeLinesFound || WrapWidth() == wrappedAt) return;
  // The line at the top of the view stays there, wrapped anew.
  const std::size_t top = static_cast<std::size_t>(std::max(0, Scroller->YPos));
  const WholeLinePart before = top < wholeLines.size() ? wholeLines[top] : WholeLinePart{EntryStart, 0, 0, 0, {}};
  FindWholeLines(WrapWidth());
  std::int32_t newTop = 0;
  for (std::size_t line = 0; line < wholeLines.size(); ++line) {
    const WholeLinePart& part = wholeLines[line];
    if (part.start > before.start) break;
    if (part.start == before.start && part.cellBegin > before.cellBegin) break;
    newTop = static_cast<std::int32_t>(line);
  }
  Scroller->SetRange(0, static_cast<std::int32_t>(wholeLines.size()));
  Scroller->ScrollTo(0, newTop);
  if (HWindow != nullptr) InvalidateRect(HWindow, nullptr, TRUE);
}

void EntryDetailWindow::Paint(HDC dc, PAINTSTRUCT& paintInfo) {
  HGDIOBJ previousFont = SelectObject(dc, ListingFontObject());
  TEXTMETRIC metrics;
  GetTextMetrics(dc, &metrics);
  charWidth = metrics.tmAveCharWidth;
  const bool open = Listing != nullptr && Listing->is_open();
  const RECT& update = paintInfo.rcPaint;
  (void)PaintPcScreen(dc, update);
  // Only the lines that meet the update rectangle (in the scrolled view's coordinates).
  const auto visible = [&](std::int32_t lines, std::int32_t& first, std::int32_t& last) {
    first = std::clamp<std::int32_t>(update.top / metrics.tmHeight, 0, lines);
    last = std::clamp<std::int32_t>((update.bottom + metrics.tmHeight - 1) / metrics.tmHeight, first, lines);
  };
  std::int32_t first = 0;
  std::int32_t last = 0;
  FindLinesIfNeeded();

  if (!CurrentViewOptions().EightyColumns) {
    const auto lines = static_cast<std::int32_t>(wholeLines.size());
    if (open && metrics.tmHeight > 0 && lines > 0) {
      visible(lines, first, last);
      DrawWholeLines(dc, first, last, metrics.tmHeight, metrics.tmAveCharWidth);
    }
    Scroller->SetUnits(metrics.tmAveCharWidth, metrics.tmHeight);
    Scroller->SetRange(wrappedAt > 0 ? 0 : std::max<std::int32_t>(0, widestLine - Scroller->XPage), lines);
    SelectObject(dc, previousFont);
    return;
  }

  const auto lines = static_cast<std::int32_t>(lineStarts.size() - 1);
  if (open && metrics.tmHeight > 0 && lines > 0) {
    visible(lines, first, last);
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

std::string EntryDetailWindow::StatusText(const ListingIndex& index) {
  const std::int32_t lines = DisplayLineCount();
  const std::optional<std::int32_t> entry = SelectedEntry(index);
  std::string text = entry.has_value() && *entry >= 0 ? "Entry " + FormatGroupedNumber(*entry + 1) + ", lines "
                                                      : std::string("Lines ");
  if (lines == 0) return entry.has_value() && *entry >= 0 ? "Entry " + FormatGroupedNumber(*entry + 1) : std::string();
  const std::int32_t first = std::clamp<std::int32_t>(Scroller->YPos + 1, 1, lines);
  std::int32_t shown = 1;
  RECT client;
  if (HWindow != nullptr && GetClientRect(HWindow, &client) && Scroller->YUnit > 0) {
    shown = std::max<std::int32_t>(1, (client.bottom - client.top) / Scroller->YUnit);
  }
  const std::int32_t last = std::min(lines, first + shown - 1);
  text += FormatGroupedNumber(first) + "-" + FormatGroupedNumber(last) + " of " + FormatGroupedNumber(lines);
  if (noMatch) return text + "; No match";
  if (MatchLength <= 0 || CurrentMatch() < 0) return text;
  return text + "; Match " + FormatGroupedNumber(currentMatch + 1) + " of " +
         FormatGroupedNumber(static_cast<std::int32_t>(matchOffsets.size()));
}
