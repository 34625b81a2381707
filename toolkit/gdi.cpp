// Painting on Qt: device contexts over QPainter, the stock fixed-pitch font, and code page 437 text
// drawn one byte per cell.
#include "toolkit/gdi.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QPalette>
#include <QRawFont>

#include <algorithm>
#include <array>

#include "toolkit/messages.h"
#include "toolkit/oem_characters.h"
#include "toolkit/qt/paint_context.h"

namespace {

std::function<void(const TextOutRecord&)>& Recorder() {
  static std::function<void(const TextOutRecord&)> recorder;
  return recorder;
}

QColor ColorOf(COLORREF color) { return QColor(GetRValue(color), GetGValue(color), GetBValue(color)); }

COLORREF RefOf(const QColor& color) {
  return RGB(static_cast<std::uint8_t>(color.red()), static_cast<std::uint8_t>(color.green()),
             static_cast<std::uint8_t>(color.blue()));
}

// The innermost paint in progress, head of a chain linked through `outer`; null when nothing is
// being painted.
PaintContext*& CurrentPaint() {
  static PaintContext* current = nullptr;
  return current;
}

const QFont& FontOf(const DeviceContext* dc) {
  return dc->font != nullptr ? dc->font->font : OemFixedFont();
}

// The cast keeps the upper half of the code page positive: where char is signed, byte 0xC4 is -60
// and becomes 196.
QChar Cp437Cell(char byte) { return QChar(OemCharacter(static_cast<unsigned char>(byte))); }

}  // namespace

namespace {

constexpr const char* kStockFixedFace = "DejaVu Sans Mono";
constexpr int kStockFixedPointSize = 10;

}  // namespace

// The TypeWriter hint steers Qt to a monospaced substitute when `face` is not installed. Kerning
// is off so that no pair of letters moves closer together than the cells allow.
QFont FixedFontOf(const QString& face, int pointSize) {
  QFont fixed(face);
  fixed.setStyleHint(QFont::TypeWriter);
  fixed.setFixedPitch(true);
  fixed.setPointSize(pointSize);
  fixed.setKerning(false);
  return fixed;
}

// Built on first call rather than at start-up, because a QFont needs the application object to
// exist.
const QFont& OemFixedFont() {
  static const QFont font = FixedFontOf(QString::fromLatin1(kStockFixedFace), kStockFixedPointSize);
  return font;
}

FixedFontChoice GetStockFixedFontChoice() { return {kStockFixedFace, kStockFixedPointSize}; }

std::vector<std::string> GetFixedPitchFaces() {
  std::vector<std::string> faces;
  for (const QString& family : QFontDatabase::families()) {
    // Faces the database keeps apart from the user's choice (symbol and private ones) are left out.
    if (QFontDatabase::isPrivateFamily(family) || !QFontDatabase::isFixedPitch(family)) continue;
    faces.push_back(family.toStdString());
  }
  // Sorted first, since `unique` removes only adjacent duplicates.
  std::sort(faces.begin(), faces.end());
  faces.erase(std::unique(faces.begin(), faces.end()), faces.end());
  return faces;
}

// The caller owns the font and frees it with DeleteObject. Sizes below 1 give null, as QFont takes
// only positive point sizes.
HFONT CreateFixedFont(const FixedFontChoice& choice) {
  if (choice.PointSize < 1) return nullptr;
  return new GdiObject{FixedFontOf(QString::fromStdString(choice.FaceName), choice.PointSize), QRawFont(), false};
}

// Objects marked stock are refused: the stock fonts are static objects and must never reach
// `delete`. A context keeps a bare pointer to its font, so select another one before deleting it.
BOOL DeleteObject(HGDIOBJ object) {
  if (object == nullptr || object->stock) return FALSE;
  delete object;
  return TRUE;
}

// Copied at the first call; a later change of the application font does not show here.
const QFont& DialogFont() {
  static const QFont font = QApplication::font();
  return font;
}

// Saves the paint in progress as `outer` before taking its place, so that paints can nest.
PaintContext::PaintContext(HWND window, QPainter* painter, const QRect& updateRect)
    : outer(CurrentPaint()) {
  dc.window = window;
  dc.painter = painter;
  dc.font = StockFixedFont();
  dc.textColor = GetSysColor(COLOR_WINDOWTEXT);
  dc.bkColor = GetSysColor(COLOR_WINDOW);
  paintInfo.hdc = &dc;
  paintInfo.fErase = TRUE;
  // QRect's right() and bottom() are the last pixels inside, while a RECT ends one past them: left
  // 10 and width 5 give right() 14 and rcPaint.right 15.
  paintInfo.rcPaint = {updateRect.left(), updateRect.top(), updateRect.right() + 1,
                       updateRect.bottom() + 1};
  CurrentPaint() = this;
}

// Puts the outer paint back, so contexts must be destroyed in the reverse order of their creation.
PaintContext::~PaintContext() { CurrentPaint() = outer; }

// Searches from the innermost paint outwards, so a window still finds its own context while
// another window's paint is nested inside it.
PaintContext* PaintContext::Current(HWND window) {
  for (PaintContext* at = CurrentPaint(); at != nullptr; at = at->outer) {
    if (at->dc.window == window) return at;
  }
  return nullptr;
}

HGDIOBJ StockFixedFont() {
  static GdiObject font{OemFixedFont(), QRawFont()};
  return &font;
}

// Starts nothing itself: it finds the PaintContext already open for `window`, and answers null
// outside a paint. The context returned belongs to that PaintContext and is valid only as long as
// it lives.
HDC BeginPaint(HWND window, PAINTSTRUCT* paintInfo) {
  PaintContext* paint = PaintContext::Current(window);
  if (paint == nullptr) return nullptr;
  if (paintInfo != nullptr) *paintInfo = paint->paintInfo;
  return &paint->dc;
}

// Nothing to release, because the PaintContext ends the paint when it is destroyed.
void EndPaint(HWND, const PAINTSTRUCT*) {}

// Replaces the origin rather than adding to it. The drawing functions add it to their coordinates:
// with origin (5, 0), text at x 16 lands at 21.
BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* previous) {
  if (dc == nullptr) return FALSE;
  if (previous != nullptr) *previous = POINT{dc->origin.x(), dc->origin.y()};
  dc->origin = QPoint(x, y);
  return TRUE;
}

// Gets no painter, so it serves for measuring and for recorded text, not for drawing. The caller
// must hand it to ReleaseDC.
HDC GetDC(HWND window) {
  auto* dc = new DeviceContext;
  dc->window = window;
  dc->font = StockFixedFont();
  dc->textColor = GetSysColor(COLOR_WINDOWTEXT);
  dc->bkColor = GetSysColor(COLOR_WINDOW);
  return dc;
}

// Only for contexts from GetDC. One from BeginPaint is a member of its PaintContext and must not
// be deleted.
void ReleaseDC(HWND, HDC dc) { delete dc; }

HGDIOBJ GetStockObject(int stockObject) {
  switch (stockObject) {
    case OEM_FIXED_FONT:
    case ANSI_FIXED_FONT:
      return StockFixedFont();
    case SYSTEM_FONT: {
      static GdiObject font{DialogFont(), QRawFont()};
      return &font;
    }
    default:
      return nullptr;
  }
}

// Every object is taken as a font. The previous one is returned so that the caller can select it
// again; a null argument changes nothing.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  if (dc == nullptr || object == nullptr) return nullptr;
  HGDIOBJ previous = dc->font;
  dc->font = object;
  if (dc->painter != nullptr) dc->painter->setFont(object->font);
  return previous;
}

BOOL GetTextMetrics(HDC dc, TEXTMETRIC* metrics) {
  if (dc == nullptr || metrics == nullptr) return FALSE;
  const QFontMetrics fm(FontOf(dc));
  metrics->tmHeight = fm.height();
  metrics->tmAscent = fm.ascent();
  metrics->tmDescent = fm.descent();
  // The same advance of 'M' that DrawCells uses as its cell width, so columns worked out from
  // these metrics meet the drawn cells.
  metrics->tmAveCharWidth = fm.horizontalAdvance(QLatin1Char('M'));
  metrics->tmMaxCharWidth = fm.maxWidth();
  return TRUE;
}

COLORREF SetTextColor(HDC dc, COLORREF color) {
  if (dc == nullptr) return 0;
  const COLORREF previous = dc->textColor;
  dc->textColor = color;
  return previous;
}

COLORREF SetBkColor(HDC dc, COLORREF color) {
  if (dc == nullptr) return 0;
  const COLORREF previous = dc->bkColor;
  dc->bkColor = color;
  return previous;
}

namespace {

// Draws one character a cell at (x, y) of `dc`'s origin-shifted space, over the background colour.
// Every glyph is placed at the left of its own cell: the font's own advance is fractional, and a
// run drawn as text would drift off the cell grid (a 40-character box line by a whole cell).
void DrawCells(HDC dc, int drawX, int drawY, const std::u32string& cells) {
  const QFont& font = FontOf(dc);
  const QFontMetrics fm(font);
  const int cell = fm.horizontalAdvance(QLatin1Char('M'));
  const auto count = static_cast<int>(cells.size());
  QPainter& painter = *dc->painter;
  painter.setFont(font);
  // Fills the whole run, spaces included, which is why the loop below can skip them.
  painter.fillRect(drawX, drawY, cell * count, fm.height(), ColorOf(dc->bkColor));
  painter.setPen(ColorOf(dc->textColor));
  const QRawFont& raw = dc->font != nullptr ? dc->font->Raw() : StockFixedFont()->Raw();
  // One glyph lookup for the whole run; a code point beyond 16 bits stands in as U+FFFF (no glyph).
  QString units;
  units.reserve(count);
  // Exactly one unit per cell, so that glyph i belongs to cell i. A surrogate pair would add two
  // units and shift every glyph after it.
  for (char32_t code : cells) units.append(QChar(code <= 0xFFFF ? static_cast<char16_t>(code) : u'\uFFFF'));
  const QList<quint32> glyphs = raw.glyphIndexesForString(units);
  QList<quint32> present;
  QList<QPointF> positions;
  present.reserve(count);
  positions.reserve(count);
  for (int i = 0; i < count; ++i) {
    const char32_t code = cells[static_cast<std::size_t>(i)];
    if (code == U' ') continue;
    // Index 0 is the font's missing glyph; it also stands for code points beyond 16 bits and for a
    // glyph list shorter than the run.
    const quint32 glyph = code <= 0xFFFF && i < glyphs.size() ? glyphs[i] : 0;
    if (glyph != 0) {
      present.append(glyph);
      // Relative to the start of the run: with cells 8 pixels wide, the character at index 3 sits
      // at 24.
      positions.append(QPointF(i * cell, 0));
    } else {
      // A character this font lacks comes from another font, still in its own cell.
      const char32_t one[] = {code};
      painter.drawText(drawX + i * cell, drawY + fm.ascent(), QString::fromUcs4(one, 1));
    }
  }
  if (!present.isEmpty()) {
    QGlyphRun run;
    run.setRawFont(raw);
    run.setGlyphIndexes(present);
    run.setPositions(positions);
    // Glyph runs are placed by their baseline, so the ascent is added to the top of the cell.
    painter.drawGlyphRun(QPointF(drawX, drawY + fm.ascent()), run);
  }
}

std::string Utf8Of(const std::u32string& cells) {
  const QString text = QString::fromUcs4(cells.data(), static_cast<qsizetype>(cells.size()));
  return text.toStdString();
}

// Records and draws `cells`; `bytes` is what the record shows as TextOut's bytes.
BOOL DrawRecordedCells(HDC dc, int x, int y, const std::u32string& cells, std::string bytes) {
  const int drawX = x + dc->origin.x();
  const int drawY = y + dc->origin.y();
  // Recorded before the painter is checked, so text on a context without one, or an empty run, is
  // still reported. The coordinates given already include the origin.
  if (Recorder()) {
    Recorder()(TextOutRecord{dc->window, drawX, drawY, std::move(bytes), dc->textColor, dc->bkColor,
                             Utf8Of(cells)});
  }
  if (dc->painter != nullptr && !cells.empty()) DrawCells(dc, drawX, drawY, cells);
  return TRUE;
}

}  // namespace

// Reads exactly `count` bytes, so `text` needs no terminator and a zero byte takes a cell like any
// other. A count of 0 succeeds.
BOOL TextOut(HDC dc, int x, int y, const char* text, int count) {
  if (dc == nullptr || text == nullptr || count < 0) return FALSE;
  std::u32string cells;
  cells.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) cells.push_back(Cp437Cell(text[i]).unicode());
  return DrawRecordedCells(dc, x, y, cells, std::string(text, static_cast<std::size_t>(count)));
}

// ETO_OPAQUE is the one option acted on; text is not clipped to `rect`. The fill happens even with
// a count of 0, which lets a caller clear an area without text, and then `text` may be null and
// nothing is recorded.
BOOL ExtTextOut(HDC dc, int x, int y, UINT options, const RECT* rect, const char* text, int count) {
  if (dc == nullptr || count < 0 || (count > 0 && text == nullptr)) return FALSE;
  if ((options & ETO_OPAQUE) != 0 && rect != nullptr && dc->painter != nullptr) {
    dc->painter->fillRect(QRect(rect->left + dc->origin.x(), rect->top + dc->origin.y(), rect->right - rect->left,
                                rect->bottom - rect->top),
                          ColorOf(dc->bkColor));
  }
  return count > 0 ? TextOut(dc, x, y, text, count) : TRUE;
}

BOOL TextOutCells(HDC dc, int x, int y, const char32_t* cells, int count) {
  if (dc == nullptr || cells == nullptr || count < 0) return FALSE;
  std::u32string shown(cells, static_cast<std::size_t>(count));
  for (char32_t& code : shown) {
    // Zero, surrogates and values above 0x10FFFF are not drawable characters. Each becomes a space
    // instead of being dropped, so later characters keep their columns. The change is made in a
    // copy, not in the caller's cells.
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = U' ';
  }
  std::string bytes = Utf8Of(shown);
  return DrawRecordedCells(dc, x, y, shown, std::move(bytes));
}

// Reads the palette at each call, so a changed theme shows at the next one. The active colours are
// used even for an inactive window, and an index not listed gives light grey.
COLORREF GetSysColor(int index) {
  const QPalette palette = QApplication::palette();
  switch (index) {
    case COLOR_HIGHLIGHT: return RefOf(palette.color(QPalette::Active, QPalette::Highlight));
    case COLOR_HIGHLIGHTTEXT:
      return RefOf(palette.color(QPalette::Active, QPalette::HighlightedText));
    case COLOR_WINDOW: return RefOf(palette.color(QPalette::Active, QPalette::Base));
    case COLOR_WINDOWTEXT: return RefOf(palette.color(QPalette::Active, QPalette::Text));
    case COLOR_BTNFACE: return RefOf(palette.color(QPalette::Active, QPalette::Button));
    case COLOR_BTNTEXT: return RefOf(palette.color(QPalette::Active, QPalette::ButtonText));
    default: return RGB(192, 192, 192);
  }
}

COLORREF GetPcPaletteColor(int index) {
  static constexpr COLORREF kPalette[16] = {
      RGB(0x00, 0x00, 0x00), RGB(0x00, 0x00, 0xAA), RGB(0x00, 0xAA, 0x00), RGB(0x00, 0xAA, 0xAA),
      RGB(0xAA, 0x00, 0x00), RGB(0xAA, 0x00, 0xAA), RGB(0xAA, 0x55, 0x00), RGB(0xAA, 0xAA, 0xAA),
      RGB(0x55, 0x55, 0x55), RGB(0x55, 0x55, 0xFF), RGB(0x55, 0xFF, 0x55), RGB(0x55, 0xFF, 0xFF),
      RGB(0xFF, 0x55, 0x55), RGB(0xFF, 0x55, 0xFF), RGB(0xFF, 0xFF, 0x55), RGB(0xFF, 0xFF, 0xFF),
  };
  // The unsigned cast and the remainder keep any index inside the table: 17 gives entry 1, and -1
  // gives entry 15.
  return kPalette[static_cast<unsigned>(index) % 16];
}

std::string Cp437ToUtf8(std::string_view bytes) {
  QString text;
  text.reserve(static_cast<qsizetype>(bytes.size()));
  for (char byte : bytes) text.append(Cp437Cell(byte));
  return text.toStdString();
}

// An empty function stops the recording, as DrawRecordedCells tests the recorder before calling
// it.
void SetTextOutRecorder(std::function<void(const TextOutRecord&)> recorder) {
  Recorder() = std::move(recorder);
}
