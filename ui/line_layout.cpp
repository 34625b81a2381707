// Laying out listing text into cells: decoding, tab stops, colour codes, wrapping into rows, and
// drawing the cells in their colours with a match highlighted.
#include "ui/line_layout.h"

#include <algorithm>
#include <limits>

#include "toolkit/gdi.h"
#include "toolkit/messages.h"

void LayOutText(std::string_view bytes, std::int32_t offset, CharacterSet set, TabRule tabs,
                DisplayCells& cells, std::int32_t startColumn, CodeRule codes, TextColours* colours) {
  // The column of the next cell within its line.
  const auto column = [&, first = cells.size()] {
    return static_cast<std::size_t>(std::max<std::int32_t>(0, startColumn)) + (cells.size() - first);
  };
  // Under CodeRule::Show no code is applied: the cells keep the window's colours.
  TextColours own;
  TextColours& current = codes == CodeRule::Colour && colours != nullptr ? *colours : own;
  for (std::size_t at = 0; at < bytes.size();) {
    if (codes == CodeRule::Colour && MayBeginColourCode(bytes[at])) {
      const auto left = static_cast<std::int32_t>(
          std::min<std::size_t>(bytes.size() - at, std::numeric_limits<std::int32_t>::max()));
      const std::int32_t code = ColourCodeLength(bytes.data() + at, left);
      if (code > 0) {
        ApplyColourCode(bytes.data() + at, code, current);
        at += static_cast<std::size_t>(code);
        continue;
      }
    }
    const auto cellOffset = static_cast<std::int32_t>(offset + static_cast<std::int64_t>(at));
    const DisplayCell cell{U' ', cellOffset, current.ShownForeground(), current.ShownBackground()};
    if (bytes[at] == '\t' && tabs == TabRule::Expand) {
      const std::size_t widened = kTabColumns - column() % kTabColumns;
      cells.insert(cells.end(), widened, cell);
      ++at;
      continue;
    }
    const DecodedCharacter decoded = DecodeCharacter(set, bytes.substr(at));
    cells.push_back(cell);
    cells.back().glyph = decoded.codePoint;
    at += static_cast<std::size_t>(std::max(1, decoded.length));
  }
}

DisplayCells LayOutLine(std::string_view bytes, std::int32_t offset, CharacterSet set, TabRule tabs,
                        CodeRule codes, TextColours* colours) {
  DisplayCells cells;
  cells.reserve(bytes.size());
  LayOutText(bytes, offset, set, tabs, cells, 0, codes, colours);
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

namespace {

// Draws the cells in runs of one colour pair, each run in its cells' colours; the context's colours
// stand for the window's.
void DrawColouredRuns(HDC dc, int x, int y, const DisplayCell* cells, const std::u32string& glyphs,
                      int cellWidth) {
  const COLORREF windowText = SetTextColor(dc, 0);
  const COLORREF windowBackground = SetBkColor(dc, 0);
  const auto colourOf = [&](std::int8_t colour) {
    if (colour == TextColours::kWindowText) return windowText;
    if (colour == TextColours::kWindowBackground) return windowBackground;
    return GetPcPaletteColor(colour);
  };
  const std::size_t count = glyphs.size();
  for (std::size_t first = 0; first < count;) {
    std::size_t last = first + 1;
    while (last < count && cells[last].foreground == cells[first].foreground &&
           cells[last].background == cells[first].background) {
      ++last;
    }
    SetTextColor(dc, colourOf(cells[first].foreground));
    SetBkColor(dc, colourOf(cells[first].background));
    TextOutCells(dc, x + cellWidth * static_cast<int>(first), y, glyphs.data() + first,
                 static_cast<int>(last - first));
    first = last;
  }
  SetTextColor(dc, windowText);
  SetBkColor(dc, windowBackground);
}

}  // namespace

void DrawCells(HDC dc, int x, int y, const DisplayCell* cells, std::size_t count, int cellWidth,
               std::int64_t matchStart, std::int64_t matchEnd, CellColours colours) {
  std::vector<CellMark> marks;
  if (matchEnd > matchStart) {
    marks.push_back({matchStart, matchEnd, GetSysColor(COLOR_HIGHLIGHTTEXT), GetSysColor(COLOR_HIGHLIGHT)});
  }
  DrawCells(dc, x, y, cells, count, cellWidth, marks, colours);
}

void DrawCells(HDC dc, int x, int y, const DisplayCell* cells, std::size_t count, int cellWidth,
               const std::vector<CellMark>& marks, CellColours colours) {
  std::u32string glyphs;
  glyphs.reserve(count);
  for (std::size_t i = 0; i < count; ++i) glyphs.push_back(cells[i].glyph);
  const bool coloured = colours == CellColours::Own && std::any_of(cells, cells + count, [](const DisplayCell& cell) {
    return cell.foreground != TextColours::kWindowText || cell.background != TextColours::kWindowBackground;
  });
  if (coloured) {
    DrawColouredRuns(dc, x, y, cells, glyphs, cellWidth);
  } else if (!glyphs.empty()) {
    TextOutCells(dc, x, y, glyphs.data(), static_cast<int>(glyphs.size()));
  }
  // The marked cells are drawn again over themselves, a run at a time, in the mark's colours,
  // whatever colours they had.
  for (const CellMark& mark : marks) {
    if (mark.end <= mark.start) continue;
    const auto marked = [&](std::size_t i) { return cells[i].offset >= mark.start && cells[i].offset < mark.end; };
    for (std::size_t first = 0; first < count;) {
      if (!marked(first)) {
        ++first;
        continue;
      }
      std::size_t last = first;
      while (last < count && marked(last)) ++last;
      const COLORREF previousText = SetTextColor(dc, mark.text);
      const COLORREF previousBk = SetBkColor(dc, mark.background);
      TextOutCells(dc, x + cellWidth * static_cast<int>(first), y, glyphs.data() + first,
                   static_cast<int>(last - first));
      SetTextColor(dc, previousText);
      SetBkColor(dc, previousBk);
      first = last;
    }
  }
}
