// How listing text becomes the character cells the windows draw: the bytes decoded a character at a
// time, a tab widened to the next multiple of kTabColumns, and a laid-out line cut into display rows
// of a window's width. Every cell keeps the listing offset of the byte its character starts at, so a
// match maps onto the cells that show it wherever a row begins.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/character_set.h"
#include "toolkit/window_types.h"

// Tab stops stand at every multiple of this many columns from the start of the line.
inline constexpr std::int32_t kTabColumns = 8;

struct DisplayCell {
  char32_t glyph;       // the code point drawn in the cell (a blank for the cells a tab widens to)
  std::int32_t offset;  // the listing offset of the first byte of the character the cell shows
};
using DisplayCells = std::vector<DisplayCell>;

// Whether a tab widens to the next tab stop (the whole-line view) or shows its code page 437 glyph
// in one cell, as every other control byte does (the 80-column view).
enum class TabRule { Expand, Glyph };

// Appends the cells of `bytes`, the listing's bytes from offset `offset` on, read in `set`, to
// `cells`. `startColumn` is the column of the line at which the bytes begin (tab stops are counted
// from the line's start).
void LayOutText(std::string_view bytes, std::int32_t offset, CharacterSet set, TabRule tabs,
                DisplayCells& cells, std::int32_t startColumn = 0);
DisplayCells LayOutLine(std::string_view bytes, std::int32_t offset, CharacterSet set,
                        TabRule tabs = TabRule::Expand);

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

// Draws `count` cells at (x, y) in `dc`'s colours, then the cells that show listing bytes
// matchStart..matchEnd (exclusive) again in the highlight colours. `cellWidth` is the width of one
// cell in pixels.
void DrawCells(HDC dc, int x, int y, const DisplayCell* cells, std::size_t count, int cellWidth,
               std::int64_t matchStart = 0, std::int64_t matchEnd = 0);
