// The plain types the toolkit's interface is written in: handles, rectangles, points, messages.
// Handles are opaque: only the toolkit knows what stands behind them.
#pragma once

#include <cstdint>

using UINT = unsigned int;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using LONGLONG = std::int64_t;
using BOOL = int;
using SHORT = std::int16_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using COLORREF = std::uint32_t;

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

struct WindowElement;
struct MenuElement;
struct DeviceContext;
struct GdiObject;
struct CursorElement;
struct DropElement;

using HWND = WindowElement*;    // a window that exists on the screen
using HMENU = MenuElement*;     // a menu bar or popup
using HDC = DeviceContext*;     // a device context for painting
using HGDIOBJ = GdiObject*;     // a font (the only drawing object the windows select)
using HFONT = HGDIOBJ;
using HCURSOR = CursorElement*;
using HDROP = DropElement*;      // the files of one drop, while WM_DROPFILES is handled

struct RECT {
  int left = 0;
  int top = 0;
  int right = 0;   // exclusive
  int bottom = 0;  // exclusive
};

struct POINT {
  int x = 0;
  int y = 0;
};

struct PAINTSTRUCT {
  HDC hdc = nullptr;
  BOOL fErase = FALSE;
  RECT rcPaint;  // the update rectangle, in client coordinates
};

struct TEXTMETRIC {
  int tmHeight = 0;        // character cell height in pixels
  int tmAscent = 0;
  int tmDescent = 0;
  int tmAveCharWidth = 0;  // character cell width of the fixed-pitch font
  int tmMaxCharWidth = 0;
};

struct MSG {
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};

inline constexpr WORD LOWORD(std::uintptr_t value) { return static_cast<WORD>(value & 0xFFFF); }
inline constexpr WORD HIWORD(std::uintptr_t value) { return static_cast<WORD>((value >> 16) & 0xFFFF); }
inline constexpr LPARAM MAKELPARAM(WORD low, WORD high) {
  return static_cast<LPARAM>(static_cast<DWORD>(low) | (static_cast<DWORD>(high) << 16));
}
inline constexpr COLORREF RGB(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  return static_cast<COLORREF>(red) | (static_cast<COLORREF>(green) << 8) |
         (static_cast<COLORREF>(blue) << 16);
}
inline constexpr std::uint8_t GetRValue(COLORREF color) { return static_cast<std::uint8_t>(color & 0xFF); }
inline constexpr std::uint8_t GetGValue(COLORREF color) { return static_cast<std::uint8_t>((color >> 8) & 0xFF); }
inline constexpr std::uint8_t GetBValue(COLORREF color) { return static_cast<std::uint8_t>((color >> 16) & 0xFF); }

// A message as a window's responses see it. `Result` is what SendMessage answers.
struct TMessage {
  HWND Receiver = nullptr;
  UINT Message = 0;
  WPARAM WParam = 0;
  LPARAM LParam = 0;
  LRESULT Result = 0;
  // Set by default processing, so that the toolkit lets the window system act on input nobody took.
  bool ReachedDefault = false;

  WORD LParamLo() const { return LOWORD(static_cast<std::uintptr_t>(LParam)); }
  WORD LParamHi() const { return HIWORD(static_cast<std::uintptr_t>(LParam)); }
};
