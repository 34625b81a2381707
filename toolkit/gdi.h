// Painting: device contexts, the stock fixed-pitch font, text metrics, colours and TextOut.
//
// Text is drawn one character per fixed character cell, with an opaque background in the
// background colour: TextOut takes bytes and shows them as code page 437 (the character set of BBS
// listings), a zero byte as a blank; TextOutCells takes Unicode code points, one a cell.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/window_types.h"

// A device context for the client area of `window`, to be given back with ReleaseDC.
HDC GetDC(HWND window);
void ReleaseDC(HWND window, HDC dc);

// The context of the paint in progress for `window` (WM_PAINT's response takes it), with the update
// rectangle in `paintInfo`; null when `window` is not being painted. EndPaint closes the response.
HDC BeginPaint(HWND window, PAINTSTRUCT* paintInfo);
void EndPaint(HWND window, const PAINTSTRUCT* paintInfo);
// Moves `dc`'s origin: every later drawing position has (x, y) added. Answers the previous origin
// in `previous` when given.
BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* previous);

HGDIOBJ GetStockObject(int stockObject);

// A fixed-pitch font as the user picks one: its face (family) name and its size in points.
struct FixedFontChoice {
  std::string FaceName;
  int PointSize = 0;
  bool operator==(const FixedFontChoice&) const = default;
};
// The face and size of the stock OEM_FIXED_FONT.
FixedFontChoice GetStockFixedFontChoice();
// The faces of the fixed-pitch fonts the system has, sorted by name.
std::vector<std::string> GetFixedPitchFaces();
// Makes a font object for `choice`, drawn and measured as the stock fixed font is: one cell a
// character. Owned by the caller, who gives it back with DeleteObject once no context selects it.
// A face the system lacks gets the system's nearest font; null for a size below 1.
HFONT CreateFixedFont(const FixedFontChoice& choice);
// Deletes a font made by CreateFixedFont; stock objects and null are left alone.
BOOL DeleteObject(HGDIOBJ object);
// Selects `object` (a font) into `dc`; answers the previously selected one.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
BOOL GetTextMetrics(HDC dc, TEXTMETRIC* metrics);
// Each answers the previous colour.
COLORREF SetTextColor(HDC dc, COLORREF color);
COLORREF SetBkColor(HDC dc, COLORREF color);
// Draws `count` bytes of `text` at (x, y), one cell each.
BOOL TextOut(HDC dc, int x, int y, const char* text, int count);
// With ETO_OPAQUE, fills `rect` (in the same coordinates as x and y) with the background colour,
// then draws `count` bytes of `text` at (x, y) as TextOut does; without it, only the text.
BOOL ExtTextOut(HDC dc, int x, int y, UINT options, const RECT* rect, const char* text, int count);
// Draws `count` code points at (x, y), one cell each; a character the font lacks comes from another
// font, still in its own cell, and a zero or a code point beyond Unicode shows as a blank.
BOOL TextOutCells(HDC dc, int x, int y, const char32_t* cells, int count);

COLORREF GetSysColor(int index);
// The 16 colours of the PC's text screen as colour codes number them: 0 black, 1 blue, 2 green,
// 3 cyan, 4 red, 5 magenta, 6 brown, 7 light grey, and 8 to 15 their bright forms (8 dark grey,
// 14 yellow, 15 white). Other indexes are taken modulo 16.
COLORREF GetPcPaletteColor(int index);

// Code page 437 to Unicode (UTF-8), each byte as its cell shows it (a zero byte as a blank).
std::string Cp437ToUtf8(std::string_view bytes);

// What one TextOut or TextOutCells drew, for tests that check the text handed to the screen.
struct TextOutRecord {
  HWND window;   // the window painted, or null for a context not bound to a window
  int x, y;      // in device (client) coordinates, after any origin shift
  std::string bytes;  // TextOut's bytes; for TextOutCells the cells' text in UTF-8
  COLORREF textColor, bkColor;
  std::string text;   // what the cells show, in UTF-8, one character a cell
};
// Every TextOut and TextOutCells calls `recorder` while one is set; pass an empty function to stop.
void SetTextOutRecorder(std::function<void(const TextOutRecord&)> recorder);
