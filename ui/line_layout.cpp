// Laying out listing text into cells: decoding, tab stops, wrapping into rows, and drawing the
// cells with a match highlighted.
#include "ui/line_layout.h"

#include <algorithm>

#include "toolkit/gdi.h"
#include "toolkit/messages.h"

void LayOutText(std::string_view bytes, std::int32_t offset, CharacterSet set, TabRule tabs,
                DisplayCells& cells, std::int32_t startColumn) {
  // The column of the next cell within its line.
  const auto column = [&, first = cells.size()] {
    return static_cast<std::size_t>(std::max<std::int32_t>(0, startColumn)) + (cells.size() - first);
  };
  for (std::size_t at = 0; at < bytes.size();) {
    const auto cellOffset = static_cast<std::int32_t>(offset + static_cast<std::int64_t>(at));
    if (bytes[at] == '\t' && tabs == TabRule::Expand) {
      const std::size_t widened = kTabColumns - column() % kTabColumns;
      cells.insert(cells.end(), widened, DisplayCell{U' ', cellOffset});
      ++at;
      continue;
    }
    const DecodedCharacter decoded = DecodeCharacter(set, bytes.substr(at));
    cells.push_back({decoded.codePoint, cellOffset});
    at += static_cast<std::size_t>(std::max(1, decoded.length));
  }
}

DisplayCells LayOutLine(std::string_view bytes, std::int32_t offset, CharacterSet set, TabRule tabs) {
  DisplayCells cells;
  cells.reserve(bytes.size());
  LayOutText(bytes, offset, set, tabs, cells);
  return cells;
}

std::vector<DisplayRow> WrapCells(const DisplayCells& cells, std::int32_t width) {
  const std::size_t cut = static_cast<std::size_t>(std::max<std::int32_t>(1, width));
  const auto blank = [&](std::size_t at) { return cells[at].glyph == U' '; };
  std::vector<DisplayRow> rows;
  std::size_t begin = 0;
  while (cells.size() - begin > cut) {
    // The last blank among the row's cells and the one just past them ends the row; a blank in the
    // row's first cell does not, so that a row never holds an indent alone.
    std::size_t end = begin + cut;
    for (std::size_t at = begin + cut; at > begin; --at) {
      if (blank(at)) {
        end = at + 1;
        break;
      }
    }
    // Blanks that run to the end of the line get no rows of their own.
    std::size_t rest = end;
    while (rest < cells.size() && blank(rest)) ++rest;
    if (rest == cells.size()) end = rest;
    rows.push_back({begin, end});
    begin = end;
    if (begin == cells.size()) return rows;
  }
  rows.push_back({begin, cells.size()});
  return rows;
}

std::string ShownText(const DisplayCell* cells, std::size_t count) {
  std::string text;
  text.reserve(count);
  for (std::size_t i = 0; i < count; ++i) AppendUtf8(text, cells[i].glyph);
  return text;
}

std::string ShownText(const DisplayCells& cells) { return ShownText(cells.data(), cells.size()); }

void DrawCells(HDC dc, int x, int y, const DisplayCell* cells, std::size_t count, int cellWidth,
               std::int64_t matchStart, std::int64_t matchEnd) {
  std::u32string glyphs;
  glyphs.reserve(count);
  for (std::size_t i = 0; i < count; ++i) glyphs.push_back(cells[i].glyph);
  if (!glyphs.empty()) TextOutCells(dc, x, y, glyphs.data(), static_cast<int>(glyphs.size()));
  if (matchEnd <= matchStart) return;
  // The matched cells are drawn again over themselves, a run at a time, in the highlight colours.
  const auto matched = [&](std::size_t i) {
    return cells[i].offset >= matchStart && cells[i].offset < matchEnd;
  };
  for (std::size_t first = 0; first < count;) {
    if (!matched(first)) {
      ++first;
      continue;
    }
    std::size_t last = first;
    while (last < count && matched(last)) ++last;
    const COLORREF previousText = SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    const COLORREF previousBk = SetBkColor(dc, GetSysColor(COLOR_HIGHLIGHT));
    TextOutCells(dc, x + cellWidth * static_cast<int>(first), y, glyphs.data() + first,
                 static_cast<int>(last - first));
    SetTextColor(dc, previousText);
    SetBkColor(dc, previousBk);
    first = last;
  }
}
