// Painting on Qt: device contexts over QPainter, the stock fixed-pitch font, and code page 437 text
// drawn one byte per cell.
#include "toolkit/gdi.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QPalette>
#include <QRawFont>

#include <array>

#include "toolkit/messages.h"
#include "toolkit/qt/paint_context.h"

namespace {

// Code page 437: the OEM character set of DOS-era listings, with the graphic forms of 1 to 31.
constexpr std::array<char16_t, 256> kCp437 = {
    u' ',    u'\u263A', u'\u263B', u'\u2665', u'\u2666', u'\u2663', u'\u2660', u'\u2022',
    u'\u25D8', u'\u25CB', u'\u25D9', u'\u2642', u'\u2640', u'\u266A', u'\u266B', u'\u263C',
    u'\u25BA', u'\u25C4', u'\u2195', u'\u203C', u'\u00B6', u'\u00A7', u'\u25AC', u'\u21A8',
    u'\u2191', u'\u2193', u'\u2192', u'\u2190', u'\u221F', u'\u2194', u'\u25B2', u'\u25BC',
    u' ', u'!', u'"', u'#', u'$', u'%', u'&', u'\'', u'(', u')', u'*', u'+', u',', u'-', u'.', u'/',
    u'0', u'1', u'2', u'3', u'4', u'5', u'6', u'7', u'8', u'9', u':', u';', u'<', u'=', u'>', u'?',
    u'@', u'A', u'B', u'C', u'D', u'E', u'F', u'G', u'H', u'I', u'J', u'K', u'L', u'M', u'N', u'O',
    u'P', u'Q', u'R', u'S', u'T', u'U', u'V', u'W', u'X', u'Y', u'Z', u'[', u'\\', u']', u'^', u'_',
    u'`', u'a', u'b', u'c', u'd', u'e', u'f', u'g', u'h', u'i', u'j', u'k', u'l', u'm', u'n', u'o',
    u'p', u'q', u'r', u's', u't', u'u', u'v', u'w', u'x', u'y', u'z', u'{', u'|', u'}', u'~', u'\u2302',
    u'\u00C7', u'\u00FC', u'\u00E9', u'\u00E2', u'\u00E4', u'\u00E0', u'\u00E5', u'\u00E7',
    u'\u00EA', u'\u00EB', u'\u00E8', u'\u00EF', u'\u00EE', u'\u00EC', u'\u00C4', u'\u00C5',
    u'\u00C9', u'\u00E6', u'\u00C6', u'\u00F4', u'\u00F6', u'\u00F2', u'\u00FB', u'\u00F9',
    u'\u00FF', u'\u00D6', u'\u00DC', u'\u00A2', u'\u00A3', u'\u00A5', u'\u20A7', u'\u0192',
    u'\u00E1', u'\u00ED', u'\u00F3', u'\u00FA', u'\u00F1', u'\u00D1', u'\u00AA', u'\u00BA',
    u'\u00BF', u'\u2310', u'\u00AC', u'\u00BD', u'\u00BC', u'\u00A1', u'\u00AB', u'\u00BB',
    u'\u2591', u'\u2592', u'\u2593', u'\u2502', u'\u2524', u'\u2561', u'\u2562', u'\u2556',
    u'\u2555', u'\u2563', u'\u2551', u'\u2557', u'\u255D', u'\u255C', u'\u255B', u'\u2510',
    u'\u2514', u'\u2534', u'\u252C', u'\u251C', u'\u2500', u'\u253C', u'\u255E', u'\u255F',
    u'\u255A', u'\u2554', u'\u2569', u'\u2566', u'\u2560', u'\u2550', u'\u256C', u'\u2567',
    u'\u2568', u'\u2564', u'\u2565', u'\u2559', u'\u2558', u'\u2552', u'\u2553', u'\u256B',
    u'\u256A', u'\u2518', u'\u250C', u'\u2588', u'\u2584', u'\u258C', u'\u2590', u'\u2580',
    u'\u03B1', u'\u00DF', u'\u0393', u'\u03C0', u'\u03A3', u'\u03C3', u'\u00B5', u'\u03C4',
    u'\u03A6', u'\u0398', u'\u03A9', u'\u03B4', u'\u221E', u'\u03C6', u'\u03B5', u'\u2229',
    u'\u2261', u'\u00B1', u'\u2265', u'\u2264', u'\u2320', u'\u2321', u'\u00F7', u'\u2248',
    u'\u00B0', u'\u2219', u'\u00B7', u'\u221A', u'\u207F', u'\u00B2', u'\u25A0', u'\u00A0',
};

// Missing entries would leave zeros at the end of the array and shift those before them, so
// checking the last entry and one in the middle catches a dropped character at compile time.
static_assert(kCp437[255] == u'\u00A0' && kCp437[0x7F] == u'\u2302', "all 256 code points are mapped");

std::function<void(const TextOutRecord&)>& Recorder() {
  static std::function<void(const TextOutRecord&)> recorder;
  return recorder;
}

QColor ColorOf(COLORREF color) { return QColor(GetRValue(color), GetGValue(color), GetBValue(color)); }

COLORREF RefOf(const QColor& color) {
  return RGB(static_cast<std::uint8_t>(color.red()), static_cast<std::uint8_t>(color.green()),
             static_cast<std::uint8_t>(color.blue()));
}

// The innermost paint in progress, the head of a chain linked through `outer`. It is returned by
// reference so that the constructor and destructor of PaintContext can push and pop it.
PaintContext*& CurrentPaint() {
  static PaintContext* current = nullptr;
  return current;
}

// The answer refers to the selected object's font or to the static default, so it must not outlive
// the selection.
const QFont& FontOf(const DeviceContext* dc) {
  return dc->font != nullptr ? dc->font->font : OemFixedFont();
}

}  // namespace

const QFont& OemFixedFont() {
  // Built once, on first use. The style hint and fixed pitch steer Qt to another monospaced font
  // where the named family is missing, and kerning is off because it would move characters off
  // their columns.
  static const QFont font = [] {
    QFont fixed("DejaVu Sans Mono");
    fixed.setStyleHint(QFont::TypeWriter);
    fixed.setFixedPitch(true);
    fixed.setPointSize(10);
    fixed.setKerning(false);
    return fixed;
  }();
  return font;
}

const QFont& DialogFont() {
  // Taken at the first call and kept, so a later change of the application font is not followed.
  static const QFont font = QApplication::font();
  return font;
}

// Makes itself the current paint for its lifetime and fills the device context with the defaults a
// window expects: fixed font and the system's text and window colours.
PaintContext::PaintContext(HWND window, QPainter* painter, const QRect& updateRect)
    : outer(CurrentPaint()) {
  dc.window = window;
  dc.painter = painter;
  dc.font = StockFixedFont();
  dc.textColor = GetSysColor(COLOR_WINDOWTEXT);
  dc.bkColor = GetSysColor(COLOR_WINDOW);
  paintInfo.hdc = &dc;
  paintInfo.fErase = TRUE;
  // QRect's right and bottom are the last pixels inside, while rcPaint's lie just past them: an
  // area 10 wide from 0 has right() 9 and is stored as 10.
  paintInfo.rcPaint = {updateRect.left(), updateRect.top(), updateRect.right() + 1,
                       updateRect.bottom() + 1};
  CurrentPaint() = this;
}

// Restores the paint that was current before, so contexts must end in the reverse order of their
// creation, as objects on the stack do.
PaintContext::~PaintContext() { CurrentPaint() = outer; }

// Searches from the innermost paint outwards, because painting one window can start the painting
// of another; null means that `window` is not being painted now.
PaintContext* PaintContext::Current(HWND window) {
  for (PaintContext* at = CurrentPaint(); at != nullptr; at = at->outer) {
    if (at->dc.window == window) return at;
  }
  return nullptr;
}

// One shared object for the whole run, never to be deleted by a caller.
HGDIOBJ StockFixedFont() {
  static GdiObject font{OemFixedFont(), QRawFont()};
  return &font;
}

// Answers the device context inside the running PaintContext, so it is valid only during that
// paint and must not go to ReleaseDC, which would delete it. Outside a paint of `window` the
// answer is null.
HDC BeginPaint(HWND window, PAINTSTRUCT* paintInfo) {
  PaintContext* paint = PaintContext::Current(window);
  if (paint == nullptr) return nullptr;
  if (paintInfo != nullptr) *paintInfo = paint->paintInfo;
  return &paint->dc;
}

// Nothing to release: the device context belongs to the PaintContext, which ends by itself.
void EndPaint(HWND, const PAINTSTRUCT*) {}

// Only stores the origin; the painter is not moved. TextOut adds it to its coordinates, so with an
// origin of -8 text at x 16 is drawn at 8.
BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* previous) {
  if (dc == nullptr) return FALSE;
  if (previous != nullptr) *previous = POINT{dc->origin.x(), dc->origin.y()};
  dc->origin = QPoint(x, y);
  return TRUE;
}

// This context gets no painter: it serves for measuring, and TextOut on it records but draws
// nothing. The caller owns it and must pass it to ReleaseDC.
HDC GetDC(HWND window) {
  auto* dc = new DeviceContext;
  dc->window = window;
  dc->font = StockFixedFont();
  dc->textColor = GetSysColor(COLOR_WINDOWTEXT);
  dc->bkColor = GetSysColor(COLOR_WINDOW);
  return dc;
}

void ReleaseDC(HWND, HDC dc) { delete dc; }

HGDIOBJ GetStockObject(int stockObject) {
  switch (stockObject) {
    case OEM_FIXED_FONT:
    // Both fixed fonts are the same object, so their cell sizes agree.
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

// Every object here is a font. The previous one is answered so that the caller can select it back;
// a null object changes nothing, so an unknown stock object passed on from GetStockObject leaves
// the font as it was.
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
  // The same whole-pixel advance of "M" that TextOut uses as its cell, so columns computed from
  // this metric meet the drawn characters.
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

// Draws `count` bytes, which need no terminator, with (x, y) as the top left corner of the first
// cell. Each byte fills one cell with background and then gets its glyph.
BOOL TextOut(HDC dc, int x, int y, const char* text, int count) {
  if (dc == nullptr || text == nullptr || count < 0) return FALSE;
  const int drawX = x + dc->origin.x();
  const int drawY = y + dc->origin.y();
  // Recording comes before the painter test, so text sent to a context without a painter is seen
  // too, with the origin already added.
  if (Recorder()) {
    Recorder()(TextOutRecord{dc->window, drawX, drawY,
                             std::string(text, static_cast<std::size_t>(count)), dc->textColor,
                             dc->bkColor});
  }
  if (dc->painter == nullptr || count == 0) return TRUE;

  const QFont& font = FontOf(dc);
  const QFontMetrics fm(font);
  const int cell = fm.horizontalAdvance(QLatin1Char('M'));
  QPainter& painter = *dc->painter;
  painter.setFont(font);
  // The background covers whole cells, spaces included, so new text fully replaces old text
  // beneath it: 40 characters with a cell of 8 fill 320 pixels.
  painter.fillRect(drawX, drawY, cell * count, fm.height(), ColorOf(dc->bkColor));
  painter.setPen(ColorOf(dc->textColor));
  // Every glyph is placed at the left of its own cell: the font's own advance is fractional, and a
  // run drawn as text would drift off the cell grid (a 40-character box line by a whole cell).
  QString cells;
  cells.reserve(count);
  // The cast keeps bytes above 127 from becoming negative indexes: 0xC4 must read entry 196, the
  // horizontal line, and not -60.
  for (int i = 0; i < count; ++i) cells.append(QChar(kCp437[static_cast<unsigned char>(text[i])]));
  const QRawFont& raw = dc->font != nullptr ? dc->font->Raw() : StockFixedFont()->Raw();
  const QList<quint32> glyphs = raw.glyphIndexesForString(cells);
  QList<quint32> present;
  QList<QPointF> positions;
  present.reserve(count);
  positions.reserve(count);
  // Each byte became exactly one QChar, so index i means the same character in `cells` and
  // `glyphs` and also gives its cell.
  for (int i = 0; i < count && i < glyphs.size(); ++i) {
    // The background fill has already drawn a space.
    if (cells[i] == QLatin1Char(' ')) continue;
    if (glyphs[i] != 0) {
      present.append(glyphs[i]);
      // Positions are relative to the run's start on the baseline, so the third cell at width 8
      // lies at 16.
      positions.append(QPointF(i * cell, 0));
    } else {
      // A character this font lacks comes from another font, still in its own cell.
      painter.drawText(drawX + i * cell, drawY + fm.ascent(), QString(cells[i]));
    }
  }
  if (!present.isEmpty()) {
    QGlyphRun run;
    run.setRawFont(raw);
    run.setGlyphIndexes(present);
    run.setPositions(positions);
    // Glyphs are placed by their baseline, while y is the top of the cell; the ascent is the
    // distance between them.
    painter.drawGlyphRun(QPointF(drawX, drawY + fm.ascent()), run);
  }
  return TRUE;
}

COLORREF GetSysColor(int index) {
  // The palette is read at each call and from its Active group, so colours follow a theme change
  // but do not fade when the window loses focus. Indexes not listed answer a light grey.
  const QPalette palette = QApplication::palette();
  switch (index) {
    case COLOR_HIGHLIGHT: return RefOf(palette.color(QPalette::Active, QPalette::Highlight));
    case COLOR_HIGHLIGHTTEXT:
      return RefOf(palette.color(QPalette::Active, QPalette::HighlightedText));
    case COLOR_WINDOW: return RefOf(palette.color(QPalette::Active, QPalette::Base));
    case COLOR_WINDOWTEXT: return RefOf(palette.color(QPalette::Active, QPalette::Text));
    default: return RGB(192, 192, 192);
  }
}

std::string Cp437ToUtf8(std::string_view bytes) {
  QString text;
  text.reserve(static_cast<qsizetype>(bytes.size()));
  // Every byte becomes a visible character: 0x82 gives "é", two bytes in UTF-8, and a line feed
  // gives a graphic sign, so text must be split into lines before it comes here. Byte 0 becomes a
  // space.
  for (char byte : bytes) text.append(QChar(kCp437[static_cast<unsigned char>(byte)]));
  return text.toStdString();
}

std::string Utf8ToCp437(std::string_view utf8) {
  const QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(text.size()));
  for (QChar ch : text) {
    const char16_t code = ch.unicode();
    // Printable ASCII is the same in both sets and skips the search; 0x7F is left out because its
    // table entry is another character.
    if (code >= 0x20 && code < 0x7F) {
      bytes.push_back(static_cast<char>(code));
      continue;
    }
    char found = '?';
    // Searches the table backwards from character to byte: "é" is found at 130 and gives 0x82. The
    // search starts at 1, so no zero byte is ever produced, and a character not in the table, a
    // line feed included, stays "?".
    for (int i = 1; i < 256; ++i) {
      if (kCp437[static_cast<std::size_t>(i)] == code) {
        found = static_cast<char>(i);
        break;
      }
    }
    bytes.push_back(found);
  }
  return bytes;
}

void SetTextOutRecorder(std::function<void(const TextOutRecord&)> recorder) {
  // Replaces any earlier recorder; an empty function stops recording, since TextOut tests it
  // before each call.
  Recorder() = std::move(recorder);
}
