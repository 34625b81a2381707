// How listing text becomes the character cells the windows draw: the bytes decoded a character at a
// time, a tab widened to the next multiple of kTabColumns, colour codes turned into the colours of
// the cells after them, and a laid-out line cut into display rows of a window's width. Every cell keeps the listing offset of the byte its character starts at, so a
// match maps onto the cells that show it wherever a row begins.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/character_set.h"
#include "engine/colour_codes.h"
#include "toolkit/window_types.h"

// Tab stops stand at every multiple of this many columns from the start of the line.
inline constexpr std::int32_t kTabColumns = 8;

struct DisplayCell {
  char32_t glyph;       // the code point drawn in the cell (a blank for the cells a tab widens to)
  std::int32_t offset;  // the listing offset of the first byte of the character the cell shows
  // The colours the colour codes before it give the cell: PC palette colours 0-15, or
  // TextColours::kWindowText and kWindowBackground for the colours the window draws in.
  std::int8_t foreground = TextColours::kWindowText;
  std::int8_t background = TextColours::kWindowBackground;
};
using DisplayCells = std::vector<DisplayCell>;

// Whether a tab widens to the next tab stop (the whole-line view) or shows its code page 437 glyph
// in one cell, as every other control byte does (the 80-column view).
enum class TabRule { Expand, Glyph };

// Whether a colour code takes no cell and colours the cells after it (the whole-line view), or
// shows as the characters it is made of, every cell in the window's colours (the 80-column view).
// Bytes that only look like the start of a code (a lone ESC, "@X" without two hex digits, a
// sequence cut off by the end of the bytes) are characters under either rule.
enum class CodeRule { Colour, Show };

// Appends the cells of `bytes`, the listing's bytes from offset `offset` on, read in `set`, to
// `cells`. `startColumn` is the column of the line at which the bytes begin (tab stops are counted
// from the line's start). Under CodeRule::Colour the cells start in `colours` when given (the
// colours the text before left), else in the window's, and `colours` is left as the codes among
// `bytes` leave it, for the text after them.
void LayOutText(std::string_view bytes, std::int32_t offset, CharacterSet set, TabRule tabs,
                DisplayCells& cells, std::int32_t startColumn = 0, CodeRule codes = CodeRule::Colour,
                TextColours* colours = nullptr);
DisplayCells LayOutLine(std::string_view bytes, std::int32_t offset, CharacterSet set,
                        TabRule tabs = TabRule::Expand, CodeRule codes = CodeRule::Colour,
                        TextColours* colours = nullptr);

// A display row: the cells [begin, end) of a laid-out line.
struct DisplayRow {
  std::size_t begin;
  std::size_t end;
};
// Cuts `cells` into rows of at most `width` cells (1 at least): a row ends after the last blank
// that fits (a blank just past the width stays on the row, clipped at the edge, so the next row
// starts with the word), else at the width. An empty line is one empty row.
std::vector<DisplayRow> WrapCells(const DisplayCells& cells, std::int32_t width);

// What `count` cells show, as UTF-8, one character a cell: the text of a shown row exactly as it is
// drawn.
std::string ShownText(const DisplayCell* cells, std::size_t count);
std::string ShownText(const DisplayCells& cells);

// Whether cells are drawn in the colours their codes gave them, or all in the context's colours (the
// selected row's bar).
enum class CellColours { Own, Context };

// Listing bytes start..end (exclusive) drawn in colours of their own over the cells that show them.
struct CellMark {
  std::int64_t start;
  std::int64_t end;
  COLORREF text;
  COLORREF background;
};

// Draws `count` cells at (x, y), each in its own colours, `dc`'s text and background colours
// standing for the window's (or all in `dc`'s colours for CellColours::Context), then the cells that
// show listing bytes matchStart..matchEnd (exclusive) again in the highlight colours, whatever
// colours they had. `cellWidth` is the width of one cell in pixels. `dc`'s colours are as before.
void DrawCells(HDC dc, int x, int y, const DisplayCell* cells, std::size_t count, int cellWidth,
               std::int64_t matchStart = 0, std::int64_t matchEnd = 0,
               CellColours colours = CellColours::Own);
// The same with the cells of each mark drawn again in its colours instead of the highlight's, the
// marks in order (a later one over an earlier one).
void DrawCells(HDC dc, int x, int y, const DisplayCell* cells, std::size_t count, int cellWidth,
               const std::vector<CellMark>& marks, CellColours colours = CellColours::Own);
