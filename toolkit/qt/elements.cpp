// Screen elements on Qt Widgets: the registry of live handles, message delivery to the objects
// behind them and the client surface that turns Qt input into messages.
#include "toolkit/qt/elements.h"

#include <QApplication>
#include <QCursor>
#include <QFontDatabase>
#include <QGridLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStringDecoder>
#include <QWheelEvent>

#include <algorithm>
#include <cstdint>
#include <unordered_map>

#include "toolkit/gdi.h"
#include "toolkit/messages.h"
#include "toolkit/qt/accessible_rows.h"
#include "toolkit/qt/event_filter.h"
#include "toolkit/qt/keyboard.h"
#include "toolkit/qt/paint_context.h"
#include "toolkit/testing.h"

namespace {

// Two maps tie handles and widgets together: this one decides whether a handle is live, and its
// inverse finds the handle from a widget. RegisterElement fills both, and the widget's destruction
// clears them and deletes the element. Input reaches a client surface as Qt events, is packed into
// a message, and goes through Deliver, which looks the handle up here before touching the object.
// The answer travels back in the same TMessage, as a result or as whether the default was reached.
// Because a handler can destroy its own window, code that needs the element after a delivery must
// look it up again.
std::unordered_map<HWND, QWidget*>& Registry() {
  static std::unordered_map<HWND, QWidget*> registry;
  return registry;
}

std::unordered_map<QWidget*, HWND>& OwnerIndex() {
  static std::unordered_map<QWidget*, HWND> index;
  return index;
}

// Packs both coordinates as signed 16-bit words, so points left of or above the origin survive: x
// = -5 becomes 0xFFFB, which reads back as -5 when taken as a signed word.
LPARAM PointParam(const QPoint& point) {
  return MAKELPARAM(static_cast<WORD>(static_cast<std::int16_t>(point.x())),
                    static_cast<WORD>(static_cast<std::int16_t>(point.y())));
}

WPARAM MouseKeys(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
  WPARAM keys = 0;
  if (buttons & Qt::LeftButton) keys |= MK_LBUTTON;
  if (modifiers & Qt::ShiftModifier) keys |= MK_SHIFT;
  if (modifiers & Qt::ControlModifier) keys |= MK_CONTROL;
  return keys;
}

// Clamping comes before the narrowing cast, so a huge turn keeps its direction: 40000 becomes
// 32767 instead of wrapping to a negative number. An ordinary -120 becomes 0xFF88.
WORD WheelWord(int delta) {
  return static_cast<WORD>(static_cast<std::int16_t>(std::clamp(delta, -32768, 32767)));
}

}  // namespace

void DeliverWheel(HWND window, const QWheelEvent& event, bool sideways) {
  const WORD keys = static_cast<WORD>(MouseKeys(event.buttons(), event.modifiers()));
  // Wheel messages carry the screen position, unlike the button and move messages below, which
  // carry client coordinates.
  const LPARAM at = PointParam(event.globalPosition().toPoint());
  const QPoint angle = event.angleDelta();
  // Qt's angles are positive away from the user and to the left; WM_MOUSEHWHEEL's to the right.
  const int upward = sideways ? 0 : angle.y();
  // Over a horizontal bar both axes are added, so a wheel that reports either one scrolls across.
  // An angle of (0, 120) gives rightward = -120, a scroll to the left. When not sideways, a
  // diagonal turn sends two messages, the vertical one first.
  const int rightward = sideways ? -(angle.x() + angle.y()) : -angle.x();
  if (upward != 0) {
    DeliverInput(window, WM_MOUSEWHEEL, static_cast<WPARAM>(MAKELPARAM(keys, WheelWord(upward))), at);
  }
  if (rightward != 0) {
    DeliverInput(window, WM_MOUSEHWHEEL, static_cast<WPARAM>(MAKELPARAM(keys, WheelWord(rightward))), at);
  }
}

void RouteScrollBarWheel(HWND window, QScrollBar* bar) {
  const bool sideways = bar->orientation() == Qt::Horizontal;
  // The filter is a child of the bar and goes with it. It holds only the handle, which may go
  // stale first; delivery then does nothing. The orientation is read once, at installation.
  bar->installEventFilter(new EventFilter(bar, [window, sideways](QEvent* event) {
    if (event->type() != QEvent::Wheel) return false;
    DeliverWheel(window, *static_cast<QWheelEvent*>(event), sideways);
    // Accepting as well as returning true matters: Qt offers an unaccepted wheel event to the
    // parent widget, which could scroll a second time.
    event->accept();
    return true;
  }));
}

bool IsLiveElement(HWND window) {
  return window != nullptr && Registry().count(window) != 0;
}

// Passes ownership of the element to `owner`: the handler on the widget's destruction deletes it.
// Register an element once only, and allocate it with new, because each registration adds a
// handler that deletes.
void RegisterElement(HWND window, QWidget* owner) {
  Registry()[window] = owner;
  OwnerIndex()[owner] = window;
  QObject::connect(owner, &QObject::destroyed, [window, owner] {
    OwnerIndex().erase(owner);
    auto found = Registry().find(window);
    // The entry goes only if it still names this widget, so that a handle since registered for
    // another widget keeps its place. After UnregisterElement there is nothing left to find, and
    // only the delete remains.
    if (found != Registry().end() && found->second == owner) Registry().erase(found);
    delete window;
  });
}

// Makes the handle stale at once without freeing the element, which lives on until its widget is
// destroyed. A second call finds nothing and returns.
void UnregisterElement(HWND window) {
  auto found = Registry().find(window);
  if (found == Registry().end()) return;
  OwnerIndex().erase(found->second);
  Registry().erase(found);
}

HWND ElementOfWidget(QWidget* widget) {
  // Climbs from the widget itself to its parents, so the nearest registered one wins: a control's
  // inner widget yields the control, not the dialog around it.
  for (QWidget* at = widget; at != nullptr; at = at->parentWidget()) {
    auto found = OwnerIndex().find(at);
    if (found != OwnerIndex().end() && IsLiveElement(found->second)) return found->second;
  }
  return nullptr;
}

QWidget* ContainerOf(HWND window) {
  if (!IsLiveElement(window)) return nullptr;
  if (window->kind == ElementKind::Dialog) return window->outer;
  return window->client ? window->client.data() : window->outer.data();
}

QString DisplayText(const std::string& bytes) {
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  // The decoder converts lazily, when its answer is turned into a QString. Naming the type here
  // forces that before hasError is read; with `auto` the error would be checked too early.
  QString text = utf8.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
  if (!utf8.hasError()) return text;
  // One bad sequence switches the whole text to code page 437, not just the bad bytes. A lone byte
  // 0x82 is invalid UTF-8 and shows as é, while the bytes C3 A9 are valid and also show as é.
  return QString::fromStdString(Cp437ToUtf8(bytes));
}

// Reads the element's stored `text`, so callers must store new text there first. Controls of other
// widget types are left as they are.
void ShowElementText(HWND window) {
  if (!IsLiveElement(window)) return;
  const QString text = DisplayText(window->text);
  switch (window->kind) {
    case ElementKind::MdiChild:
      if (window->subWindow) window->subWindow->setWindowTitle(text);
      if (window->client) window->client->setAccessibleName(text);
      break;
    case ElementKind::Control:
      if (auto* label = qobject_cast<QLabel*>(window->outer.data())) {
        label->setText(text);
        // Must follow setText, since the fit measures the text the label holds now.
        FitTextToPlace(window);
      } else if (auto* button = qobject_cast<QPushButton*>(window->outer.data())) {
        button->setText(text);
      } else if (auto* line = qobject_cast<QLineEdit*>(window->outer.data())) {
        line->setText(text);
      } else if (auto* plain = qobject_cast<QPlainTextEdit*>(window->outer.data())) {
        plain->setPlainText(text);
      }
      break;
    default:
      if (window->outer) window->outer->setWindowTitle(text);
      break;
  }
}

void FitTextToPlace(HWND control) {
  if (!IsLiveElement(control) || control->place.isNull()) return;
  auto* label = qobject_cast<QLabel*>(control->outer.data());
  if (label == nullptr) return;
  // Starts from the template's place and not from the label's present geometry, so repeated calls
  // do not add up and a shorter text shrinks back.
  QRect place = control->place;
  const int needed = label->fontMetrics().horizontalAdvance(label->text()) + 2;
  if (needed > place.width()) {
    const int extra = needed - place.width();
    // With a place at x = 40, 50 wide, and a text needing 70, extra is 20: centred text moves to x
    // = 30, right-aligned text to x = 20, and left-aligned text stays at 40. All become 70 wide.
    if (label->alignment() & Qt::AlignHCenter) {
      place.translate(-extra / 2, 0);
    } else if (label->alignment() & Qt::AlignRight) {
      place.translate(-extra, 0);
    }
    place.setWidth(needed);
  }
  label->setGeometry(place);
}

ClientPixelsForTesting GrabClientForTesting(HWND window) {
  ClientPixelsForTesting grabbed;
  if (!IsLiveElement(window) || window->client == nullptr) return grabbed;
  // Grabbing renders the widget through its paint event, so the window's WM_PAINT response runs
  // here. The size is in device pixels and can exceed the widget's own on a scaled screen.
  const QImage image = window->client->grab().toImage().convertToFormat(QImage::Format_RGB32);
  grabbed.width = image.width();
  grabbed.height = image.height();
  grabbed.pixels.reserve(static_cast<std::size_t>(grabbed.width) * static_cast<std::size_t>(grabbed.height));
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QRgb pixel = image.pixel(x, y);
      // Rows are stored top to bottom, so pixel (x, y) is at y * width + x. The colour is rebuilt
      // because QRgb and COLORREF keep red and blue in opposite places.
      grabbed.pixels.push_back(RGB(static_cast<std::uint8_t>(qRed(pixel)), static_cast<std::uint8_t>(qGreen(pixel)),
                                   static_cast<std::uint8_t>(qBlue(pixel))));
    }
  }
  return grabbed;
}

int TextWidthForTesting(HWND control, const std::string& text) {
  if (!IsLiveElement(control) || control->outer == nullptr) return 0;
  return control->outer->fontMetrics().horizontalAdvance(DisplayText(text));
}

namespace {

// Hands the message to the element's object; false when there is none.
bool Deliver(HWND window, TMessage& msg) {
  // Liveness is tested first because a stale handle may point at freed memory. After HandleMessage
  // the window is not touched again, as the handler may have destroyed it; the caller reads the
  // answer from `msg`.
  if (!IsLiveElement(window) || window->object == nullptr) return false;
  msg.Receiver = window;
  window->object->HandleMessage(msg);
  return true;
}

TMessage MessageOf(UINT message, WPARAM wParam, LPARAM lParam) {
  TMessage msg;
  msg.Message = message;
  msg.WParam = wParam;
  msg.LParam = lParam;
  return msg;
}

}  // namespace

bool DeliverInput(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  TMessage msg = MessageOf(message, wParam, lParam);
  // A message that reached the default handling counts as not taken, even though an object
  // received it.
  return Deliver(window, msg) && !msg.ReachedDefault;
}

LRESULT DeliverMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  TMessage msg = MessageOf(message, wParam, lParam);
  return Deliver(window, msg) ? msg.Result : 0;
}

WPARAM VirtualKeyOf(int qtKey, Qt::KeyboardModifiers modifiers) {
  // The number pad's plus and minus come as the main keyboard's keys with the keypad modifier.
  if (modifiers & Qt::KeypadModifier) {
    // This has to come before the switch, which would give the main keyboard's codes for plus and
    // minus. Number pad digits fall through and get the same codes as the main row.
    if (qtKey == Qt::Key_Plus) return VK_ADD;
    if (qtKey == Qt::Key_Minus) return VK_SUBTRACT;
  }
  switch (qtKey) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Tab: return VK_TAB;
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_Plus:
    // Plus and equals share one code, so the key answers alike with and without Shift on layouts
    // where they are the same key.
    case Qt::Key_Equal: return VK_OEM_PLUS;
    case Qt::Key_Minus: return VK_OEM_MINUS;
    default: break;
  }
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12) {
    // Both ranges are consecutive, so the offset carries over: Key_F5 is 4 past Key_F1 and gives
    // VK_F1 + 4, which is VK_F5.
    return VK_F1 + static_cast<WPARAM>(qtKey - Qt::Key_F1);
  }
  if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)) {
    return static_cast<WPARAM>(qtKey);  // the same codes as the letters and digits
  }
  return 0;
}

ClientSurface::ClientSurface(HWND windowElement, QWidget* parent) : QWidget(parent), element(windowElement) {
  setFocusPolicy(Qt::StrongFocus);
  // The surface erases what it repaints itself, so that Qt can scroll it by moving pixels and
  // repaint only the strip a scroll uncovers.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_InputMethodEnabled, false);
}

void ClientSurface::paintEvent(QPaintEvent* event) {
  if (!IsLiveElement(element) || element->object == nullptr) return;
  QPainter painter(this);
  // Qt does not clear the background of an opaque widget, so without this fill old pixels would
  // stay wherever the window draws nothing.
  painter.fillRect(event->rect(), palette().color(QPalette::Base));
  {
    // Makes the painter available to the WM_PAINT response. The inner block ends the context while
    // the painter still exists and before the accessible rows are read again.
    PaintContext context(element, &painter, event->rect());
    DeliverInput(element, WM_PAINT, 0, 0);
  }
  AccessibleRowsPainted(this);
}

void ClientSurface::keyPressEvent(QKeyEvent* event) {
  const WPARAM key = VirtualKeyOf(event->key(), event->modifiers());
  // The repeat count is always 1; a held key arrives as a series of such messages. Ignoring a key
  // that has no code or that no response took lets Qt offer it to the parent widget.
  if (key == 0 || !DeliverInput(element, WM_KEYDOWN, key, MAKELPARAM(1, 0))) {
    event->ignore();
  }
}

void ClientSurface::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  DeliverInput(element, WM_LBUTTONDOWN, MouseKeys(event->buttons(), event->modifiers()),
               PointParam(event->position().toPoint()));
}

void ClientSurface::mouseDoubleClickEvent(QMouseEvent* event) {
  // The liveness test is needed here because classStyle is read directly, before delivery makes
  // its own check. Qt sends this event in place of the second press.
  if (event->button() != Qt::LeftButton || !IsLiveElement(element)) return;
  // Without CS_DBLCLKS the second click of a double-click is a plain click.
  const UINT message = (element->classStyle & CS_DBLCLKS) ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN;
  DeliverInput(element, message, MouseKeys(event->buttons(), event->modifiers()),
               PointParam(event->position().toPoint()));
}

void ClientSurface::mouseMoveEvent(QMouseEvent* event) {
  DeliverInput(element, WM_MOUSEMOVE, MouseKeys(event->buttons(), event->modifiers()),
               PointParam(event->position().toPoint()));
}

void ClientSurface::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // On a release Qt's buttons() no longer includes the released button, so MK_LBUTTON is clear
  // here, while it is set on the press.
  DeliverInput(element, WM_LBUTTONUP, MouseKeys(event->buttons(), event->modifiers()),
               PointParam(event->position().toPoint()));
}

void ClientSurface::wheelEvent(QWheelEvent* event) {
  DeliverWheel(element, *event, false);
  event->accept();
}

void SendMouseForTesting(HWND window, UINT message, int x, int y, UINT flags) {
  if (!IsLiveElement(window)) return;
  QWidget* client = window->client ? window->client.data() : window->outer.data();
  if (client == nullptr) return;
  const Qt::KeyboardModifiers modifiers = ModifiersOf(flags);
  QEvent::Type type = QEvent::MouseMove;
  Qt::MouseButton button = Qt::NoButton;
  // The left button counts as held except on release, so a WM_MOUSEMOVE sent from here is a drag.
  // Messages other than these four send nothing.
  Qt::MouseButtons held = Qt::LeftButton;
  switch (message) {
    case WM_LBUTTONDOWN: type = QEvent::MouseButtonPress; button = Qt::LeftButton; break;
    case WM_LBUTTONDBLCLK: type = QEvent::MouseButtonDblClick; button = Qt::LeftButton; break;
    case WM_LBUTTONUP: type = QEvent::MouseButtonRelease; button = Qt::LeftButton; held = Qt::NoButton; break;
    case WM_MOUSEMOVE: break;
    default: return;
  }
  const QPointF at(x, y);
  QMouseEvent event(type, at, QPointF(client->mapToGlobal(QPoint(x, y))), button, held, modifiers);
  QApplication::sendEvent(client, &event);
}

void SendWheelForTesting(HWND window, int x, int y, int angleX, int angleY, UINT flags) {
  if (!IsLiveElement(window)) return;
  QWidget* client = window->client ? window->client.data() : window->outer.data();
  if (client == nullptr) return;
  const QPoint global = client->mapToGlobal(QPoint(x, y));
  QWidget* top = client->window();
  // The target is searched from the top-level window, so a point outside the client can hit a
  // scroll bar and pass through its wheel filter. x and y stay relative to the client; the angles
  // follow Qt's signs.
  QWidget* target = top->childAt(top->mapFromGlobal(global));
  if (target == nullptr) target = top;
  const Qt::KeyboardModifiers modifiers = ModifiersOf(flags);
  QWheelEvent wheel(QPointF(target->mapFromGlobal(global)), QPointF(global), QPoint(),
                    QPoint(angleX, angleY), Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
  QApplication::sendEvent(target, &wheel);
}

void ClientSurface::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (!IsLiveElement(element)) return;
  WPARAM state = SIZE_RESTORED;
  if (element->subWindow) {
    if (element->subWindow->isMaximized()) state = SIZE_MAXIMIZED;
    // Tested last so that minimized wins when both states are set. A window without a subwindow
    // always reports SIZE_RESTORED.
    if (element->subWindow->isMinimized()) state = SIZE_MINIMIZED;
  }
  // A scroll asked for while the size changes cannot move pixels: part of what it would move has not
  // been painted at the new size yet. The whole client is painted afresh instead.
  element->resizing = true;
  DeliverInput(element, WM_SIZE, state,
               MAKELPARAM(static_cast<WORD>(width()), static_cast<WORD>(height())));
  // The WM_SIZE response may have destroyed the window, so the element is looked up again before
  // the flag is cleared.
  if (IsLiveElement(element)) element->resizing = false;
  update();
}

QSize DialogBaseUnits() {
  QScreen* screen = QGuiApplication::primaryScreen();
  // At 120 dots per inch the scale is 1.25 and the answer 10 by 20. Without a screen it is 8 by
  // 16, and neither side falls below 1.
  const qreal scale = screen != nullptr ? screen->logicalDotsPerInch() / 96.0 : 1.0;
  return QSize(std::max(1, qRound(8 * scale)), std::max(1, qRound(16 * scale)));
}

