// The device context behind an HDC, and the paint in progress that WM_PAINT answers. Private to the
// toolkit.
#pragma once

#include <QFont>
#include <QPainter>
#include <QRawFont>
#include <QRect>

#include "toolkit/window_types.h"

struct GdiObject {
  QFont font;
  QRawFont raw;  // the font's glyph access, made on first use
  bool stock = true;  // stock objects live for the whole run; others go with DeleteObject

  const QRawFont& Raw() {
    if (!raw.isValid()) raw = QRawFont::fromFont(font);
    return raw;
  }
};

struct DeviceContext {
  HWND window = nullptr;
  QPainter* painter = nullptr;  // null for a context that only measures (GetDC)
  HGDIOBJ font = nullptr;
  COLORREF textColor = 0;
  COLORREF bkColor = 0;
  QPoint origin;                // added to every drawing position (the scroller's view origin)
};

// Set by the client surface for the duration of one paint; WM_PAINT's response takes it.
class PaintContext {
 public:
  PaintContext(HWND window, QPainter* painter, const QRect& updateRect);
  ~PaintContext();
  PaintContext(const PaintContext&) = delete;
  PaintContext& operator=(const PaintContext&) = delete;

  // The paint in progress for `window`, or null.
  static PaintContext* Current(HWND window);
  DeviceContext dc;
  PAINTSTRUCT paintInfo;

 private:
  PaintContext* outer;
};

// The stock font object for OEM_FIXED_FONT.
HGDIOBJ StockFixedFont();
// The stock fixed-pitch font and the dialog font.
const QFont& OemFixedFont();
// The fixed-pitch font of `face` at `pointSize` points, set up as the stock one is.
QFont FixedFontOf(const QString& face, int pointSize);
const QFont& DialogFont();
