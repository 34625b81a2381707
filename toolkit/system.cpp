// The window-system services on Qt: message delivery and the pump, window text and geometry,
// painting requests, scroll bars, menus, cursors, metrics and the module path.
#include "toolkit/system.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>

#include <algorithm>

#include "toolkit/messages.h"
#include "toolkit/qt/elements.h"
#include "toolkit/testing.h"

namespace {

// The hook lives in a function-local static, so it exists from its first use. An empty function
// means no hook, and PeekMessage tests for that before calling it.
std::function<void()>& PumpHook() {
  static std::function<void()> hook;
  return hook;
}

// Empty unless a test has set a counter; QueryPerformanceCounter then reads the real clock.
std::function<LONGLONG()>& CounterOverride() {
  static std::function<LONGLONG()> counter;
  return counter;
}

// Matches the nanoseconds that nsecsElapsed counts: a difference of 2,500,000 ticks divided by
// this is 0.0025 s. An overriding counter is measured by the same frequency, so it must count
// nanoseconds too.
constexpr LONGLONG kCounterTicksPerSecond = 1'000'000'000;

// A default QSize is -1 by -1, which GetSystemMetrics takes as not set, since it uses a dimension
// only when it is above 0.
QSize& FullScreenOverride() {
  static QSize size;
  return size;
}

// A message queued by PostMessage, delivered to its window if that still exists.
class PostedMessage : public QEvent {
 public:
  // The number is registered once and kept, because the receiver recognises a posted message by
  // comparing against this same value.
  static QEvent::Type EventType() {
    static const int type = QEvent::registerEventType();
    return static_cast<QEvent::Type>(type);
  }
  explicit PostedMessage(const MSG& queued) : QEvent(EventType()), msg(queued) {}
  MSG msg;
};

// One object receives the posted messages of all windows, so the queue holds no tie to the target.
// A window that goes away in the meantime is found out by SendMessage, which then drops the
// message.
class PostedMessageReceiver : public QObject {
 protected:
  bool event(QEvent* event) override {
    if (event->type() != PostedMessage::EventType()) return QObject::event(event);
    auto* posted = static_cast<PostedMessage*>(event);
    SendMessage(posted->msg.hwnd, posted->msg.message, posted->msg.wParam, posted->msg.lParam);
    return true;
  }
};

// The QPointer turns null if the receiver is deleted, and the next call makes a new one. The
// receiver belongs to the thread that creates it, and posted messages are delivered there.
QObject* Receiver() {
  static QPointer<QObject> receiver;
  if (!receiver) receiver = new PostedMessageReceiver;
  return receiver;
}

// Null for a dead window and for one without that bar; the scroll functions below treat both the
// same way. Any `bar` other than SB_HORZ means the vertical one.
QScrollBar* BarOf(HWND window, int bar) {
  if (!IsLiveElement(window)) return nullptr;
  if (window->kind == ElementKind::MdiClient && window->mdiArea) {
    // The workspace's own bars, shown while children reach beyond it.
    return bar == SB_HORZ ? window->mdiArea->horizontalScrollBar() : window->mdiArea->verticalScrollBar();
  }
  return bar == SB_HORZ ? window->hBar.data() : window->vBar.data();
}

// By position only this menu's own items count, and the result may be a separator or null. By
// command the search takes this menu's items first and then its popups, depth first, so the first
// of two items with the same id wins.
QAction* FindItem(HMENU menu, UINT item, UINT flags) {
  if (menu == nullptr) return nullptr;
  if (flags & MF_BYPOSITION) {
    if (item < menu->items.size()) return menu->items[item];
    return nullptr;
  }
  for (const QPointer<QAction>& action : menu->items) {
    // Separators are passed over because an action without data reads as id 0 and would answer a
    // search for command 0.
    if (action && !action->isSeparator() && action->data().toUInt() == item) return action;
  }
  for (const auto& popup : menu->popups) {
    if (QAction* found = FindItem(popup.get(), item, flags)) return found;
  }
  return nullptr;
}

}  // namespace

LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!IsLiveElement(window)) return 0;
  if (window->object != nullptr) return DeliverMessage(window, message, wParam, lParam);
  // An element without a window object has nobody to deliver to, so only WM_SETTEXT has an effect
  // here. Its lParam must be the address of zero-terminated text, which is copied into the
  // element.
  if (message == WM_SETTEXT) {
    window->text = reinterpret_cast<const char*>(lParam);
    ShowElementText(window);
  }
  return 0;
}

// Only the bare numbers are queued: anything wParam or lParam points to must stay alive until the
// event loop runs. TRUE means queued, not delivered.
BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!IsLiveElement(window)) return FALSE;
  // The event must come from new, since Qt's queue takes ownership and deletes it after delivery.
  QCoreApplication::postEvent(Receiver(), new PostedMessage(MSG{window, message, wParam, lParam}));
  return TRUE;
}

void SetPumpHook(std::function<void()> hook) { PumpHook() = std::move(hook); }

BOOL PeekMessage(MSG* msg, HWND, UINT, UINT, UINT) {
  // The hook runs before the events and on each call, even when nothing turns out to be pending,
  // so whatever it posts can be handled in the same turn.
  if (PumpHook()) PumpHook()();
  bool handled = false;
  if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) {
    handled = dispatcher->processEvents(QEventLoop::AllEvents);
  }
  // processEvents has already delivered everything, so the caller gets an empty message instead of
  // one to dispatch a second time.
  if (msg != nullptr) *msg = MSG{};
  return handled ? TRUE : FALSE;
}

// Claims the empty message PeekMessage leaves, so a loop of the usual form skips TranslateMessage
// and DispatchMessage for it.
BOOL IsDialogMessage(HWND, MSG* msg) { return msg != nullptr && msg->message == WM_NULL; }
BOOL TranslateMessage(const MSG*) { return FALSE; }
LRESULT DispatchMessage(const MSG* msg) {
  if (msg == nullptr || msg->message == WM_NULL) return 0;
  return SendMessage(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

BOOL PumpWaitingMessages(HWND dialog) {
  MSG message;
  if (!PeekMessage(&message, nullptr, 0, 0, PM_REMOVE)) return FALSE;
  if (!IsDialogMessage(dialog, &message)) {
    TranslateMessage(&message);
    DispatchMessage(&message);
  }
  return TRUE;
}

// An empty function brings the real clock back.
void SetPerformanceCounterForTesting(std::function<LONGLONG()> counter) {
  CounterOverride() = std::move(counter);
}

BOOL QueryPerformanceCounter(LONGLONG* count) {
  if (count == nullptr) return FALSE;
  if (CounterOverride()) {
    *count = CounterOverride()();
    return TRUE;
  }
  // Qt's monotonic clock, in nanoseconds from the first call.
  static QElapsedTimer clock;
  // Started on the first reading, which is therefore close to 0; only differences between readings
  // carry meaning.
  if (!clock.isValid()) clock.start();
  *count = clock.nsecsElapsed();
  return TRUE;
}

BOOL QueryPerformanceFrequency(LONGLONG* frequency) {
  if (frequency == nullptr) return FALSE;
  *frequency = kCounterTicksPerSecond;
  return TRUE;
}

BOOL IsWindow(HWND window) { return IsLiveElement(window) ? TRUE : FALSE; }

BOOL IsWindowEnabled(HWND window) {
  if (!IsLiveElement(window) || !window->outer) return FALSE;
  const QWidget* modal = QApplication::activeModalWidget();
  // The modal widget is compared with the top-level window around the element, so a control inside
  // the modal dialog still counts as enabled while everything outside it does not.
  if (modal != nullptr && modal != window->outer->window()) return FALSE;
  return window->outer->isEnabled() ? TRUE : FALSE;
}

BOOL ShowWindow(HWND window, int command) {
  if (!IsLiveElement(window) || !window->outer) return FALSE;
  // Read before anything changes, because the answer is the earlier visibility and not success:
  // showing a hidden window answers FALSE.
  const bool wasVisible = window->outer->isVisible();
  // Hiding is the same for every kind of window, so it is settled before the switch on the kind.
  if (command == SW_HIDE) {
    window->outer->hide();
    return wasVisible ? TRUE : FALSE;
  }
  switch (window->kind) {
    case ElementKind::MdiChild:
      if (!window->subWindow) break;
      if (command == SW_SHOWMAXIMIZED) {
        window->subWindow->showMaximized();
      } else if (command == SW_SHOWMINIMIZED) {
        window->subWindow->showMinimized();
      } else {
        window->subWindow->show();
      }
      // Activation follows showing, and the focus then goes to the client widget, so that keys
      // reach the child's contents and not its frame.
      if (QMdiArea* area = window->subWindow->mdiArea()) area->setActiveSubWindow(window->subWindow);
      if (window->client) window->client->setFocus();
      break;
    case ElementKind::MdiClient:
      break;
    default:
      if (command == SW_SHOWMAXIMIZED) {
        window->outer->showMaximized();
      } else if (command == SW_SHOWMINIMIZED) {
        window->outer->showMinimized();
      } else {
        window->outer->show();
      }
      break;
  }
  return wasVisible ? TRUE : FALSE;
}

BOOL GetWindowPlacement(HWND window, WINDOWPLACEMENT* placement) {
  if (!IsLiveElement(window) || !window->outer || placement == nullptr) return FALSE;
  // An MDI child is moved and maximised through its sub-window, so place and state are read there;
  // SetWindowPlacement picks the same widget.
  QWidget* widget = window->subWindow ? window->subWindow.data() : window->outer.data();
  // A maximised or minimised window remembers where it was before.
  const QRect normal = widget->isWindow() && !widget->normalGeometry().isEmpty() ? widget->normalGeometry()
                                                                                   : widget->geometry();
  // The right and bottom edges lie one past the last pixel. For x = 10 and width = 200 this gives
  // 210, where QRect::right() would give 209; SetWindowPlacement subtracts them again to get 200.
  placement->rcNormalPosition = RECT{normal.x(), normal.y(), normal.x() + normal.width(), normal.y() + normal.height()};
  placement->showCmd = widget->isMaximized() ? SW_SHOWMAXIMIZED : widget->isMinimized() ? SW_SHOWMINIMIZED : SW_SHOW;
  return TRUE;
}

// Of the show states only SW_SHOWMAXIMIZED is acted on; a placement taken while minimised comes
// back in the normal state.
BOOL SetWindowPlacement(HWND window, const WINDOWPLACEMENT* placement) {
  if (!IsLiveElement(window) || !window->outer || placement == nullptr) return FALSE;
  QWidget* widget = window->subWindow ? window->subWindow.data() : window->outer.data();
  const RECT& normal = placement->rcNormalPosition;
  // The state is cleared before the geometry is set, so the rectangle is applied to a normal
  // window; maximising comes last and leaves that rectangle as the one to return to.
  if (widget->isMaximized() || widget->isMinimized()) widget->setWindowState(Qt::WindowNoState);
  widget->setGeometry(normal.left, normal.top, normal.right - normal.left, normal.bottom - normal.top);
  // A window not shown yet takes the state when it is shown.
  if (placement->showCmd == SW_SHOWMAXIMIZED) widget->setWindowState(Qt::WindowMaximized);
  return TRUE;
}

HWND GetDlgItem(HWND dialog, int id) {
  if (!IsLiveElement(dialog)) return nullptr;
  auto found = dialog->controls.find(id);
  return found != dialog->controls.end() && IsLiveElement(found->second) ? found->second : nullptr;
}

UINT SetTimer(HWND window, UINT id, UINT milliseconds) {
  if (!IsLiveElement(window)) return 0;
  QWidget* host = window->client ? window->client.data() : window->outer.data();
  if (host == nullptr) return 0;
  // Indexing creates an empty entry for a new id. The timer is a child of the host widget and is
  // deleted with it, which empties the QPointer, and a later call then makes a fresh one.
  QPointer<QTimer>& timer = window->timers[id];
  if (!timer) {
    timer = new QTimer(host);
    // The host is the connection's context, so the connection ends with it. The element is checked
    // again at each tick because the lambda holds only a plain pointer.
    QObject::connect(timer, &QTimer::timeout, host, [window, id] {
      if (IsLiveElement(window)) DeliverMessage(window, WM_TIMER, id, 0);
    });
  }
  timer->setInterval(static_cast<int>(milliseconds));
  // Starting a running timer begins a full new interval. The connection is made only on creation,
  // so setting a timer repeatedly still yields one WM_TIMER per tick.
  timer->start();
  return id;
}

BOOL KillTimer(HWND window, UINT id) {
  if (!IsLiveElement(window)) return FALSE;
  auto found = window->timers.find(id);
  if (found == window->timers.end() || !found->second) return FALSE;
  // The timer is stopped but kept for the next SetTimer with this id, so killing it a second time
  // also answers TRUE.
  found->second->stop();
  return TRUE;
}

BOOL GetCursorPos(POINT* point) {
  if (point == nullptr) return FALSE;
  const QPoint at = QCursor::pos();
  *point = POINT{at.x(), at.y()};
  return TRUE;
}

BOOL ScreenToClient(HWND window, POINT* point) {
  if (!IsLiveElement(window) || point == nullptr) return FALSE;
  QWidget* widget = window->client ? window->client.data() : window->outer.data();
  if (widget == nullptr) return FALSE;
  const QPoint at = widget->mapFromGlobal(QPoint(point->x, point->y));
  *point = POINT{at.x(), at.y()};
  return TRUE;
}

short GetAsyncKeyState(WPARAM virtualKey) {
  if (virtualKey != VK_LBUTTON) return 0;
  // 0x8000 is the sign bit of a short, hence the negative answer. Qt updates the button state as
  // it handles events, so a loop waiting for the release has to pump events between calls.
  return (QApplication::mouseButtons() & Qt::LeftButton) ? static_cast<short>(0x8000) : 0;
}

// Posted events go first, then the window system's, and the last step delivers what handling those
// has posted.
void ProcessPendingEvents() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  QCoreApplication::sendPostedEvents();
}

std::string GetWindowText(HWND window) { return IsLiveElement(window) ? window->text : std::string(); }

void SetWindowText(HWND window, const std::string& text) {
  if (!IsLiveElement(window)) return;
  // The text is stored before the window object is told, so a TextChanged that asks GetWindowText
  // sees the new text. The element is used again afterwards and must survive that call.
  window->text = text;
  if (window->object != nullptr) window->object->TextChanged(text);
  ShowElementText(window);
}

BOOL GetClientRect(HWND window, RECT* rect) {
  if (!IsLiveElement(window) || rect == nullptr) return FALSE;
  QWidget* widget = window->client ? window->client.data() : window->outer.data();
  if (widget == nullptr) return FALSE;
  *rect = RECT{0, 0, widget->width(), widget->height()};
  return TRUE;
}

// Each point goes through screen coordinates, and a null or dead window stands for the screen
// itself. With `from` at (100, 50) and `to` at (30, 20) on the screen, (5, 5) becomes (105, 55)
// and then (75, 35). The result is 0 in every case and does not carry the offset.
int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count) {
  QWidget* source = IsLiveElement(from) ? (from->client ? from->client.data() : from->outer.data()) : nullptr;
  QWidget* target = IsLiveElement(to) ? (to->kind == ElementKind::Dialog ? to->outer.data()
                                          : (to->client ? to->client.data() : to->outer.data()))
                                      : nullptr;
  for (UINT i = 0; i < count; ++i) {
    QPoint at(points[i].x, points[i].y);
    if (source != nullptr) at = source->mapToGlobal(at);
    if (target != nullptr) at = target->mapFromGlobal(at);
    points[i] = POINT{at.x(), at.y()};
  }
  return 0;
}

BOOL IsZoomed(HWND window) {
  if (!IsLiveElement(window)) return FALSE;
  if (window->subWindow) return window->subWindow->isMaximized() ? TRUE : FALSE;
  return window->outer && window->outer->isMaximized() ? TRUE : FALSE;
}

namespace {

QLabel* StatusLabelOf(HWND frame) {
  auto* window = IsLiveElement(frame) ? qobject_cast<QMainWindow*>(frame->outer.data()) : nullptr;
  // The label is found by its object name, "status". QMainWindow::statusBar() creates an empty bar
  // when the frame has none, in which case no label is found and the answer is null.
  return window != nullptr ? window->statusBar()->findChild<QLabel*>(QStringLiteral("status")) : nullptr;
}

}  // namespace

void SetStatusText(HWND frame, const std::string& text) {
  if (QLabel* label = StatusLabelOf(frame)) label->setText(DisplayText(text));
}

std::string GetStatusText(HWND frame) {
  QLabel* label = StatusLabelOf(frame);
  return label != nullptr ? label->text().toStdString() : std::string();
}

std::string FormatGroupedNumber(long long number) {
  QLocale locale;
  if (locale.language() == QLocale::C) locale = QLocale(QLocale::English, QLocale::UnitedStates);
  // Done after the locale is chosen, so grouping is on for either one: 1234567 becomes "1,234,567"
  // in US English.
  locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
  return locale.toString(number).toStdString();
}

std::string FitCaption(HWND window, const std::string& before, const std::string& text, const std::string& after) {
  const std::string whole = before + text + after;
  if (!IsLiveElement(window) || !window->outer) return whole;
  QWidget* widget = window->outer;
  // Window managers draw titles in a bold face as often as not: measured bold, a caption fits either.
  QFont font = QApplication::font();
  font.setBold(true);
  const QFontMetrics metrics(font);
  // The title bar's icon, buttons and margins: about four title-bar heights.
  const int titleBar = widget->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, widget);
  // The larger of the two heights counts, in case the style reports a title bar lower than the
  // font. With a title bar of 30 and a font height of 20 the reserve is 120 pixels.
  const int reserve = 4 * std::max(titleBar, metrics.height());
  const QString head = QString::fromStdString(before);
  const QString tail = QString::fromStdString(after);
  const QString middle = QString::fromStdString(text);
  // Includes the reserve, so it compares directly with the widget's width: a caption of 420 pixels
  // with a reserve of 120 needs 540.
  const int needed = metrics.horizontalAdvance(head + middle + tail) + reserve;
  // A dialog of fixed size grows up to half as wide again, its controls kept centred (a line across
  // the whole dialog grows with it); beyond that the text is shortened.
  if (needed > widget->width() && window->kind == ElementKind::Dialog &&
      widget->minimumWidth() == widget->maximumWidth()) {
    const int widthBefore = widget->width();
    // For a dialog 400 wide the limit is 600. A need of 540 is met in full, with a shift of 70; a
    // need of 720 stops at 600, with a shift of 100.
    const int grown = std::min(needed, widthBefore * 3 / 2);
    const int shift = (grown - widthBefore) / 2;
    // Only direct children are moved, since anything nested in them moves along with its parent.
    for (QWidget* child : widget->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
      // A child that spans the old width is stretched from where it is; shifting it would leave a
      // gap at the left.
      if (child->x() <= 0 && child->width() >= widthBefore) {
        child->resize(grown, child->height());
      } else {
        child->move(child->x() + shift, child->y());
      }
    }
    widget->setFixedWidth(grown);
    // Moving left by half the growth keeps the dialog's centre where it was on the screen.
    widget->move(widget->x() - shift, widget->y());
  }
  // The width is read again because the dialog may just have grown. In the example of 720 it is
  // now 600, leaving room for 480 pixels against a caption of 600, so the text is shortened.
  const int room = widget->width() - reserve;
  if (needed - reserve <= room) return whole;
  const int left = room - metrics.horizontalAdvance(head + tail);
  // Only the middle part gives way. If `before` and `after` alone exceed the room, the width left
  // for it is held at 0 and those two still stand whole.
  return (head + metrics.elidedText(middle, Qt::ElideMiddle, std::max(left, 0)) + tail).toStdString();
}

BOOL IsIconic(HWND window) {
  if (!IsLiveElement(window)) return FALSE;
  if (window->subWindow) return window->subWindow->isMinimized() ? TRUE : FALSE;
  return window->outer && window->outer->isMinimized() ? TRUE : FALSE;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL) {
  if (!IsLiveElement(window) || !window->outer) return FALSE;
  window->outer->setGeometry(x, y, width, height);
  return TRUE;
}

HWND GetFocus() {
  QWidget* focus = QApplication::focusWidget();
  return focus != nullptr ? ElementOfWidget(focus) : nullptr;
}

HWND SetFocus(HWND window) {
  // Taken before the focus moves, and answered even when `window` is dead and nothing changes.
  HWND previous = GetFocus();
  if (IsLiveElement(window)) {
    QWidget* widget = window->client ? window->client.data() : window->outer.data();
    if (widget != nullptr) widget->setFocus();
  }
  return previous;
}

BOOL InvalidateRect(HWND window, const RECT* rect, BOOL) {
  if (!IsLiveElement(window)) return FALSE;
  QWidget* widget = window->client ? window->client.data() : window->outer.data();
  if (widget == nullptr) return FALSE;
  if (rect == nullptr) {
    widget->update();
  } else {
    // RECT edges are exclusive, so their differences are the size. update() only schedules a
    // paint, and Qt merges several requests into one; UpdateWindow carries it out at once.
    widget->update(QRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top));
  }
  return TRUE;
}

BOOL UpdateWindow(HWND window) {
  if (!IsLiveElement(window) || !window->outer) return FALSE;
  // While the size changes, the layout is not settled: the paint follows the resize instead.
  if (window->resizing) return TRUE;
  // Painting is requested of the top-level window; handling that request now paints exactly the
  // regions that are invalid, and nothing when none is.
  QWidget* topLevel = window->outer->window();
  // Restricting this to update requests leaves other posted events in the queue, so no posted
  // message is delivered in the middle of the caller's work.
  if (topLevel->isVisible()) QCoreApplication::sendPostedEvents(topLevel, QEvent::UpdateRequest);
  return TRUE;
}

BOOL ScrollWindow(HWND window, int dx, int dy) {
  if (!IsLiveElement(window) || !window->client) return FALSE;
  // During a resize UpdateWindow does not paint, so shifting the old pixels is replaced by marking
  // the whole client area for the paint that follows.
  if (window->resizing) {
    window->client->update();
  } else {
    // Negative dy moves the contents up and uncovers a strip at the bottom; Qt invalidates that
    // strip.
    window->client->scroll(dx, dy);
  }
  return TRUE;
}

void SetScrollRange(HWND window, int bar, int minPos, int maxPos, int pageSize) {
  if (QScrollBar* scrollBar = BarOf(window, bar)) {
    // Narrowing the range can clamp the value, which would emit valueChanged. With signals blocked
    // until the end of the scope, a change made by the program is not reported like a scroll by
    // the user.
    const QSignalBlocker blocker(scrollBar);
    // A maximum below the minimum collapses to an empty range. The bar is then disabled but not
    // hidden: 0 to 0 gives a grey bar at 0.
    scrollBar->setRange(minPos, std::max(minPos, maxPos));
    scrollBar->setPageStep(std::max(1, pageSize));
    scrollBar->setEnabled(maxPos > minPos);
  }
}

void SetScrollPos(HWND window, int bar, int pos) {
  if (QScrollBar* scrollBar = BarOf(window, bar)) {
    const QSignalBlocker blocker(scrollBar);
    // Qt clamps the value to the bar's current range, so a new range has to be set before the
    // position: with 0 to 10 still in force, 50 ends up as 10.
    scrollBar->setValue(pos);
    scrollBar->setSliderPosition(pos);
  }
}

int GetScrollPos(HWND window, int bar) {
  QScrollBar* scrollBar = BarOf(window, bar);
  // 0 stands both for the first position and for a missing bar; GetScrollRange tells the two
  // apart.
  return scrollBar != nullptr ? scrollBar->value() : 0;
}

BOOL GetScrollRange(HWND window, int bar, int* minPos, int* maxPos) {
  QScrollBar* scrollBar = BarOf(window, bar);
  if (scrollBar == nullptr) return FALSE;
  if (minPos != nullptr) *minPos = scrollBar->minimum();
  if (maxPos != nullptr) *maxPos = scrollBar->maximum();
  return TRUE;
}

HMENU GetMenu(HWND window) { return IsLiveElement(window) ? window->menu.get() : nullptr; }

HMENU GetSubMenu(HMENU menu, int position) {
  if (menu == nullptr || position < 0 || static_cast<std::size_t>(position) >= menu->popups.size()) {
    return nullptr;
  }
  return menu->popups[static_cast<std::size_t>(position)].get();
}

int GetMenuItemCount(HMENU menu) {
  if (menu == nullptr) return -1;
  if (menu->bar) return static_cast<int>(menu->popups.size());
  // The child items follow the ordinary ones but are not reachable by position. With 5 items and 2
  // child items the count is 7, while GetMenuItemID knows positions 0 to 4 only.
  return static_cast<int>(menu->items.size() + menu->childItems.size());
}

int EnableMenuItem(HMENU menu, UINT item, UINT flags) {
  QAction* action = FindItem(menu, item, flags);
  if (action == nullptr) return -1;
  const int previous = action->isEnabled() ? static_cast<int>(MF_ENABLED) : static_cast<int>(MF_GRAYED);
  // `flags` serves twice, for finding the item and for its new state. Grayed and disabled are one
  // state to Qt, so either one reads back as MF_GRAYED.
  action->setEnabled((flags & (MF_GRAYED | MF_DISABLED)) == 0);
  return previous;
}

int CheckMenuItem(HMENU menu, UINT item, UINT flags) {
  QAction* action = FindItem(menu, item, flags);
  if (action == nullptr) return -1;
  const int previous = action->isChecked() ? static_cast<int>(MF_CHECKED) : static_cast<int>(MF_UNCHECKED);
  // An action shows a check mark only once it is checkable. It stays so afterwards, and Qt then
  // flips the mark itself when the user picks the item, so a response wanting a particular state
  // has to set it.
  action->setCheckable(true);
  action->setChecked((flags & MF_CHECKED) != 0);
  return previous;
}

int GetMenuState(HMENU menu, UINT item, UINT flags) {
  QAction* action = FindItem(menu, item, flags);
  if (action == nullptr) return -1;
  const UINT enabled = action->isEnabled() ? MF_ENABLED : MF_GRAYED;
  return static_cast<int>(enabled | (action->isChecked() ? MF_CHECKED : MF_UNCHECKED));
}

std::string GetMenuString(HMENU menu, UINT item, UINT flags) {
  QAction* action = FindItem(menu, item, flags);
  return action != nullptr ? action->text().toStdString() : std::string();
}

UINT GetMenuItemID(HMENU menu, int position) {
  if (menu == nullptr || position < 0 || static_cast<std::size_t>(position) >= menu->items.size()) {
    return 0;
  }
  QAction* action = menu->items[static_cast<std::size_t>(position)];
  // Separators carry no data and answer 0, the same as a position out of range.
  return action != nullptr ? action->data().toUInt() : 0;
}

BOOL InsertMenu(HMENU menu, UINT position, UINT flags, UINT id, const std::string& text) {
  if (menu == nullptr || !menu->menu) return FALSE;
  // A position past the end is cut back to the end: with 4 items, 99 becomes 4.
  const std::size_t at = std::min<std::size_t>(position, menu->items.size());
  QAction* before = at < menu->items.size() ? menu->items[at].data() : nullptr;
  // Appending to the items must still land ahead of the child items, so the first of those is the
  // anchor. With no anchor at all, insertAction appends to the menu.
  if (before == nullptr && !menu->childItems.empty()) before = menu->childItems.front().data();
  QAction* action = nullptr;
  if (flags & MF_SEPARATOR) {
    action = new QAction(menu->menu);
    action->setSeparator(true);
  } else {
    action = MakeCommandItem(*menu, text, id);
    action->setEnabled((flags & (MF_GRAYED | MF_DISABLED)) == 0);
  }
  menu->menu->insertAction(before, action);
  // The list takes the action at the place it has in the Qt menu; lookups by position depend on
  // the two staying in the same order.
  menu->items.insert(menu->items.begin() + static_cast<std::ptrdiff_t>(at), action);
  return TRUE;
}

// Looks at this popup's own items only and does not descend into nested popups as FindItem does.
// By command, the first match is removed and the rest stay.
BOOL DeleteMenu(HMENU menu, UINT item, UINT flags) {
  if (menu == nullptr || !menu->menu) return FALSE;
  for (std::size_t at = 0; at < menu->items.size(); ++at) {
    QAction* action = menu->items[at];
    const bool match = (flags & MF_BYPOSITION)
                           ? at == item
                           : action != nullptr && !action->isSeparator() && action->data().toUInt() == item;
    if (!match) continue;
    menu->items.erase(menu->items.begin() + static_cast<std::ptrdiff_t>(at));
    if (action != nullptr) {
      menu->menu->removeAction(action);
      // Deletion waits for the event loop, because this may be running in response to the very
      // action being removed, which must outlive its own signal.
      action->deleteLater();
    }
    return TRUE;
  }
  return FALSE;
}

struct CursorElement {
  int id;
};

// The handles point to two statics, so they stay valid, need no release and can be compared by
// address. Any id other than IDC_WAIT gives the arrow.
HCURSOR LoadCursor(void*, int cursorId) {
  static CursorElement arrow{IDC_ARROW};
  static CursorElement wait{IDC_WAIT};
  return cursorId == IDC_WAIT ? &wait : &arrow;
}

namespace {

HCURSOR& CurrentCursor() {
  static HCURSOR current = LoadCursor(nullptr, IDC_ARROW);
  return current;
}

}  // namespace

HCURSOR GetCursor() { return CurrentCursor(); }

// SetCursor answers the cursor it replaces, so one call both shows the arrow and saves what to
// restore. Nested instances unwind correctly because they end in reverse order.
ArrowWhileWaiting::ArrowWhileWaiting() : previous(SetCursor(LoadCursor(nullptr, IDC_ARROW))) {}

ArrowWhileWaiting::~ArrowWhileWaiting() { SetCursor(previous); }

HCURSOR SetCursor(HCURSOR cursor) {
  HCURSOR& current = CurrentCursor();
  HCURSOR previous = current;
  // Null changes nothing and serves only to ask for the current cursor.
  if (cursor == nullptr) return previous;
  current = cursor;
  while (QApplication::overrideCursor() != nullptr) QApplication::restoreOverrideCursor();
  // Qt keeps override cursors on a stack. It has been emptied first, so at most one entry stands
  // however often the wait cursor is set. For the arrow no override is set, and widgets show their
  // own cursors.
  if (cursor->id == IDC_WAIT) QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  return previous;
}

// Each dimension counts on its own: (800, 0) forces the width and leaves the height to the screen.
// Zero for both ends the override.
void SetFullScreenSizeForTesting(int width, int height) { FullScreenOverride() = QSize(width, height); }

int GetSystemMetrics(int index) {
  const QSize forced = FullScreenOverride();
  QScreen* screen = QGuiApplication::primaryScreen();
  // The available area leaves out what the desktop reserves, such as a taskbar. Without a screen,
  // 1024 by 768 is assumed for both areas.
  const QRect available = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
  const QRect whole = screen != nullptr ? screen->geometry() : QRect(0, 0, 1024, 768);
  switch (index) {
    case SM_CXSCREEN: return whole.width();
    case SM_CYSCREEN: return whole.height();
    case SM_CXFULLSCREEN: return forced.width() > 0 ? forced.width() : available.width();
    case SM_CYFULLSCREEN: return forced.height() > 0 ? forced.height() : available.height();
    default: return 0;
  }
}

// Needs the application object to exist, since Qt derives the path from it; the result is UTF-8.
std::string GetModuleFileName() { return QCoreApplication::applicationFilePath().toStdString(); }
