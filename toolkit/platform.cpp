// The platform calls on Qt Widgets: the elements of plain windows, MDI children, frames and their
// clients, dialogs and their controls; their destruction and default processing; the event loop.
#include "toolkit/platform.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QWheelEvent>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/gdi.h"
#include "toolkit/messages.h"
#include "toolkit/qt/accessible_rows.h"
#include "toolkit/qt/elements.h"
#include "toolkit/qt/event_filter.h"
#include "toolkit/qt/keyboard.h"
#include "toolkit/qt/paint_context.h"
#include "toolkit/system.h"
#include "toolkit/testing.h"

namespace {

// Qt keeps the argument vector it was started with for its whole life.
// Every event passes the toolkit's preview first, as a message loop translates accelerators before
// it dispatches a message.
class ToolkitApplication : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    // A true answer means the preview used the event up, so its receiver never sees it.
    if (PreviewInputEvent(receiver, event)) return true;
    return QApplication::notify(receiver, event);
  }
};

// The arguments for StartWindowSystem when its caller has none. QApplication keeps a reference to
// the count and the pointers, so they must live as long as the program.
int gArgc = 1;
char gProgram[] = "fylex";
char* gArgv[] = {gProgram, nullptr};

// Sends the scroll-bar message for a Qt scroll-bar action and puts the thumb where the window's
// scroller put it, so that the window, not the bar, decides the position.
void ConnectScrollBar(HWND element, QScrollBar* bar, UINT message) {
  // Without tracking, a drag moves only sliderPosition() and leaves value() at what was last set.
  // That is what allows the thumb to be put back below.
  bar->setTracking(false);
  QObject::connect(bar, &QAbstractSlider::actionTriggered, bar, [element, bar, message](int action) {
    WPARAM code;
    switch (action) {
      case QAbstractSlider::SliderSingleStepAdd: code = SB_LINEDOWN; break;
      case QAbstractSlider::SliderSingleStepSub: code = SB_LINEUP; break;
      case QAbstractSlider::SliderPageStepAdd: code = SB_PAGEDOWN; break;
      case QAbstractSlider::SliderPageStepSub: code = SB_PAGEUP; break;
      case QAbstractSlider::SliderToMinimum: code = SB_TOP; break;
      case QAbstractSlider::SliderToMaximum: code = SB_BOTTOM; break;
      case QAbstractSlider::SliderMove:
        // During a drag the thumb stays under the mouse and is not put back; the message carries
        // the position it has reached.
        DeliverInput(element, message, SB_THUMBTRACK, bar->sliderPosition());
        return;
      default: return;
    }
    DeliverInput(element, message, code, bar->sliderPosition());
    // Qt has moved sliderPosition() but not yet value() when this signal arrives. With value 10
    // and a page of 5 the position is 15; if the window does not scroll, value is still 10 and the
    // thumb returns there. The element is tested again because handling the message may have
    // destroyed the window.
    if (IsLiveElement(element)) bar->setSliderPosition(bar->value());
  });
  // The end of a drag sends one final position, and only then does the thumb go to where the
  // window's value stands.
  QObject::connect(bar, &QAbstractSlider::sliderReleased, bar, [element, bar, message] {
    DeliverInput(element, message, SB_THUMBPOSITION, bar->sliderPosition());
    if (IsLiveElement(element)) bar->setSliderPosition(bar->value());
  });
}

// A scroll bar beside (vertical) or below (horizontal) the client area, sending its messages.
QScrollBar* AddScrollBar(HWND element, QGridLayout* layout, Qt::Orientation orientation) {
  auto* bar = new QScrollBar(orientation, layout->parentWidget());
  // An empty range leaves nothing to scroll until a real one is set.
  bar->setRange(0, 0);
  // The keyboard stays with the client area when a bar is clicked; the wheel over it scrolls the
  // window through its messages.
  bar->setFocusPolicy(Qt::NoFocus);
  RouteScrollBarWheel(element, bar);
  const bool vertical = orientation == Qt::Vertical;
  // The client surface has grid cell (0, 0), so a vertical bar goes to column 1 and a horizontal
  // one to row 1.
  layout->addWidget(bar, vertical ? 0 : 1, vertical ? 1 : 0);
  ConnectScrollBar(element, bar, vertical ? WM_VSCROLL : WM_HSCROLL);
  return bar;
}

// Turns the Close of a child's title bar or system menu into WM_SYSCOMMAND SC_CLOSE, which decides.
bool FilterSystemClose(HWND element, QEvent* event) {
  // Once DestroyElement has set destroying, the close is left to Qt; otherwise tearing the window
  // down would ask the window about closing again.
  if (event->type() != QEvent::Close || !IsLiveElement(element) || element->destroying) return false;
  // Ignoring the event keeps the child open. It goes away only if the handling of SC_CLOSE leads
  // to its destruction.
  event->ignore();
  DeliverInput(element, WM_SYSCOMMAND, SC_CLOSE, 0);
  return true;
}

// Turns the frame's Close (title bar, Alt+F4, window manager) into WM_SYSCOMMAND SC_CLOSE.
class FrameWindow : public QMainWindow {
 public:
  explicit FrameWindow(HWND windowElement) : element(windowElement) {}

 protected:
  void closeEvent(QCloseEvent* event) override {
    // The same rule as for MDI children in FilterSystemClose: the event is refused and the window
    // decides, except while its element is being destroyed or is gone.
    if (IsLiveElement(element) && !element->destroying) {
      event->ignore();
      DeliverInput(element, WM_SYSCOMMAND, SC_CLOSE, 0);
      return;
    }
    QMainWindow::closeEvent(event);
  }

 private:
  HWND element;
};

// The workspace that holds the MDI children. Only its scroll bars move it: keys that no window took
// and the wheel anywhere over it (its background, a child's frame, its own bars) do nothing.
class Workspace : public QMdiArea {
 public:
  explicit Workspace(QWidget* parent) : QMdiArea(parent) {
    for (QScrollBar* bar : {verticalScrollBar(), horizontalScrollBar()}) {
      // The bars get wheel events of their own, which wheelEvent below would not see. Each filter
      // is a child of its bar and goes with it.
      bar->installEventFilter(new EventFilter(bar, [](QEvent* event) {
        if (event->type() != QEvent::Wheel) return false;
        event->accept();
        return true;
      }));
    }
  }

 protected:
  // Passed on to the frame, never read as scrolling keys.
  void keyPressEvent(QKeyEvent* event) override { event->ignore(); }
  // Accepting without scrolling stops the event here, so it is not offered to the parent either.
  void wheelEvent(QWheelEvent* event) override { event->accept(); }
};

std::vector<QMdiSubWindow*> LiveSubWindows(QMdiArea* area) {
  std::vector<QMdiSubWindow*> result;
  for (QMdiSubWindow* sub : area->subWindowList(QMdiArea::CreationOrder)) {
    // Hidden subwindows and those without a registered element are passed over, so tiling and
    // arranging skip a child that is being destroyed.
    if (sub->isVisible() && ElementOfWidget(sub) != nullptr) result.push_back(sub);
  }
  return result;
}

// How far down and right a cascaded child sits from the one before: its content starts below the
// title bar and the frame's top edge, so that each title shows in full.
int CascadeStep(QMdiSubWindow* sub) {
  QStyleOptionTitleBar options;
  options.initFrom(sub);
  int step = std::max(1, sub->style()->pixelMetric(QStyle::PM_TitleBarHeight, &options, sub));
  if (sub->widget() != nullptr) step = std::max(step, sub->widget()->y());
  return step;
}

// Places `windows` as desktop MDI cascades them: a maximised one is restored first, each is placed
// one title bar further down and right than the one before, two thirds of the client in size, back
// at the top left when it would leave the client, and raised in turn.
void CascadeWindows(QMdiArea* area, const std::vector<QMdiSubWindow*>& windows) {
  for (QMdiSubWindow* sub : windows) {
    if (sub->isMaximized()) sub->showNormal();
  }
  int offset = 1;
  for (QMdiSubWindow* sub : windows) offset = std::max(offset, CascadeStep(sub));
  // Scrolled back to the origin first, so that the client's top left is where the cascade starts.
  area->horizontalScrollBar()->setValue(0);
  area->verticalScrollBar()->setValue(0);
  const QSize client = area->viewport()->size();
  int step = 0;
  for (QMdiSubWindow* sub : windows) {
    const QSize size = QSize(client.width() * 2 / 3, client.height() * 2 / 3).expandedTo(sub->minimumSize());
    QPoint place(step * offset, step * offset);
    if (step > 0 && (place.x() + size.width() > client.width() || place.y() + size.height() > client.height())) {
      step = 0;
      place = QPoint(0, 0);
    }
    sub->setGeometry(QRect(place, size));
    sub->raise();
    ++step;
  }
}

// The least a tile may be, across or down: room for its title bar, a few rows of a listing and a
// scroll bar, or for a few columns of it beside its frame. Smaller tiles would show title bars without content.
constexpr int kTileRows = 4;
constexpr int kTileColumns = 24;

int LeastTileExtent(QMdiSubWindow* sub, bool stacked) {
  const QFontMetrics metrics(OemFixedFont());
  if (!stacked) return kTileColumns * metrics.averageCharWidth();
  QStyleOptionTitleBar options;
  options.initFrom(sub);
  const int titleBar = sub->style()->pixelMetric(QStyle::PM_TitleBarHeight, &options, sub);
  const int scrollBar = sub->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, sub);
  return titleBar + kTileRows * metrics.height() + scrollBar;
}

// Tiles the children that are not minimised, stacked top to bottom or side by side; as many as fit
// at a useful size (LeastTileExtent) are tiled, in the order they were made, and the rest are
// cascaded in front of them. Answers how many were tiled: 0 when not one fits.
int Tile(QMdiArea* area, bool stacked) {
  std::vector<QMdiSubWindow*> windows;
  for (QMdiSubWindow* sub : LiveSubWindows(area)) {
    if (!sub->isMinimized()) windows.push_back(sub);
  }
  if (windows.empty()) return 0;
  // The room without the scroll bars: tiled children all fit, so the bars go.
  const QSize size = area->maximumViewportSize();
  const int room = stacked ? size.height() : size.width();
  const int fit = room / std::max(1, LeastTileExtent(windows.front(), stacked));
  if (fit < 1) return 0;
  const int count = std::min(fit, static_cast<int>(windows.size()));
  QMdiSubWindow* active = area->activeSubWindow();
  for (int i = 0; i < count; ++i) {
    QMdiSubWindow* sub = windows[static_cast<std::size_t>(i)];
    if (sub->isMaximized()) sub->showNormal();
    if (stacked) {
      const int top = size.height() * i / count;
      const int bottom = size.height() * (i + 1) / count;
      sub->setGeometry(0, top, size.width(), bottom - top);
    } else {
      const int left = size.width() * i / count;
      const int right = size.width() * (i + 1) / count;
      sub->setGeometry(left, 0, right - left, size.height());
    }
  }
  const std::vector<QMdiSubWindow*> rest(windows.begin() + count, windows.end());
  if (!rest.empty()) {
    CascadeWindows(area, rest);
    if (active != nullptr) {
      area->setActiveSubWindow(active);
      active->raise();
    }
  }
  // Every frame is drawn anew at its new place, edges included.
  area->viewport()->update();
  for (QMdiSubWindow* sub : windows) sub->update();
  return count;
}

// The places a new child of `size` may take by default, in the order they are taken: from the top
// left one title bar (`step`) down and right at a time while the child stays within `room`, then a
// column that starts one step further right at the top, and so on while a column's first place
// fits. A room too small for the child still holds eight places down the diagonal.
std::vector<QPoint> DefaultChildPlaces(QSize room, QSize size, int step) {
  constexpr int kLeastPlaces = 8;
  room = room.expandedTo(size + QSize(step, step) * (kLeastPlaces - 1));
  std::vector<QPoint> places;
  for (int column = 0; column * step + size.width() <= room.width(); ++column) {
    for (int row = 0;; ++row) {
      const QPoint place((column + row) * step, row * step);
      if (place.x() + size.width() > room.width() || place.y() + size.height() > room.height()) break;
      places.push_back(place);
    }
  }
  return places;
}

// Where a new child `sub` of `size` goes when its maker left the place to the client: the place
// after the last one taken among the children, so that the cascade walks on past the newest child.
// Past the last place, the first free one from the start; with all taken, the least taken. Children
// moved elsewhere, minimised or maximised take no place.
QPoint DefaultChildPlace(QMdiArea* area, QMdiSubWindow* sub, QSize size) {
  const std::vector<QPoint> places = DefaultChildPlaces(area->viewport()->size(), size, CascadeStep(sub));
  std::vector<int> taken(places.size(), 0);
  std::size_t next = 0;
  for (QMdiSubWindow* other : area->subWindowList(QMdiArea::CreationOrder)) {
    if (other == sub || other->isMinimized() || other->isMaximized() || ElementOfWidget(other) == nullptr) {
      continue;
    }
    const auto found = std::find(places.begin(), places.end(), other->pos());
    if (found == places.end()) continue;
    const auto at = static_cast<std::size_t>(found - places.begin());
    ++taken[at];
    next = std::max(next, at + 1);
  }
  if (next < places.size() && taken[next] == 0) return places[next];
  return places[static_cast<std::size_t>(std::min_element(taken.begin(), taken.end()) - taken.begin())];
}

// Cascades every child that is not minimised; the active child comes last, in front of the others,
// and stays active.
void Cascade(QMdiArea* area) {
  QMdiSubWindow* active = area->activeSubWindow();
  std::vector<QMdiSubWindow*> windows;
  for (QMdiSubWindow* sub : area->subWindowList(QMdiArea::StackingOrder)) {
    if (sub->isVisible() && !sub->isMinimized() && sub != active && ElementOfWidget(sub) != nullptr) {
      windows.push_back(sub);
    }
  }
  if (active != nullptr && active->isVisible() && !active->isMinimized()) windows.push_back(active);
  if (windows.empty()) return;
  CascadeWindows(area, windows);
  if (active != nullptr) area->setActiveSubWindow(active);
  area->viewport()->update();
}

// Desktop MDI passes activation on from a child being minimised: to the frontmost other child that
// is not minimised, which takes the keyboard focus too. With none, the minimised child stays active.
void PassActivationOn(QMdiSubWindow* minimised) {
  QMdiArea* area = minimised->mdiArea();
  // If another child is already current, minimising this one must not disturb it.
  if (area == nullptr || area->currentSubWindow() != minimised) return;
  const QList<QMdiSubWindow*> backToFront = area->subWindowList(QMdiArea::StackingOrder);
  // The list runs from back to front, so it is searched from its end to meet the frontmost child
  // first.
  for (auto sub = backToFront.rbegin(); sub != backToFront.rend(); ++sub) {
    HWND child = ElementOfWidget(*sub);
    if (*sub == minimised || !(*sub)->isVisible() || (*sub)->isMinimized() || child == nullptr) continue;
    area->setActiveSubWindow(*sub);
    if (child->client) child->client->setFocus();
    return;
  }
}

// Lines the minimised children up along the bottom edge from the left, in creation order. In a
// viewport 500 high, icons of 160 by 30 go to (0, 470), (160, 470) and so on.
void ArrangeMinimised(QMdiArea* area) {
  int x = 0;
  const int height = area->viewport()->height();
  for (QMdiSubWindow* sub : LiveSubWindows(area)) {
    if (!sub->isMinimized()) continue;
    const QSize size = sub->size();
    sub->move(x, height - size.height());
    x += size.width();
  }
}

// The dialog window: its Close and Escape go through the dialog's messages, and activation changes
// arrive as WM_ACTIVATE.
class DialogWindow : public QDialog {
 public:
  // The owner becomes the Qt parent, which keeps the dialog in front of it and deletes the dialog
  // with it.
  DialogWindow(HWND windowElement, QWidget* owner) : QDialog(owner), element(windowElement) {}

  void reject() override {
    // Escape answers as control 2 does, and only while there is a control 2.
    if (GetDlgItem(element, IDCANCEL) == nullptr) return;
    // Sent as if control 2 had been clicked, with the control's element in lParam as ConnectClick
    // does. The dialog's own handling decides whether it ends; QDialog::reject is not called and
    // so nothing is hidden here.
    SendMessage(element, WM_COMMAND, MAKELPARAM(static_cast<WORD>(IDCANCEL), BN_CLICKED),
                reinterpret_cast<LPARAM>(element->controls[IDCANCEL]));
  }
  // QDialog's version would hide the dialog and set a result; here only the dialog's messages may
  // end it.
  void accept() override {}

 protected:
  void closeEvent(QCloseEvent* event) override {
    // Refused in every case: a dialog disappears through DestroyElement, which hides and deletes
    // the widget without closing it.
    event->ignore();
    if (IsLiveElement(element) && !element->destroying) DeliverInput(element, WM_SYSCOMMAND, SC_CLOSE, 0);
  }
  void changeEvent(QEvent* event) override {
    QDialog::changeEvent(event);
    // The element is tested because Qt can still report a change of activation while the widget
    // waits for its deletion.
    if (event->type() == QEvent::ActivationChange && IsLiveElement(element)) {
      DeliverInput(element, WM_ACTIVATE, isActiveWindow() ? WA_ACTIVE : WA_INACTIVE, 0);
    }
  }

 private:
  HWND element;
};

// The element and window of a dialog captioned `title` in the dialog font, owned by the top-level
// window of `ownerWindow` (left in `owner`, null without one); the caller registers it.
DialogWindow* MakeDialogWindow(ElementOwner* object, HWND ownerWindow, const std::string& title, QWidget*& owner,
                               HWND& element) {
  owner = IsLiveElement(ownerWindow) ? ownerWindow->outer.data() : nullptr;
  if (owner != nullptr) owner = owner->window();
  element = new WindowElement;
  element->kind = ElementKind::Dialog;
  element->object = object;
  element->text = title;
  auto* dialog = new DialogWindow(element, owner);
  dialog->setWindowTitle(DisplayText(title));
  dialog->setFont(DialogFont());
  return dialog;
}

// Centres `dialog` on `owner`'s window, frame included.
void CentreOnOwner(QWidget* dialog, const QWidget* owner) {
  dialog->move(owner->frameGeometry().center() - QPoint(dialog->width() / 2, dialog->height() / 2));
}

// Converts template units to pixels: a horizontal unit is a quarter of baseX, a vertical one an
// eighth of baseY. With a base of 8 by 16, 50 units across are 100 pixels and 14 down are 28.
// Fractions are dropped, so 50 units with a baseX of 7 give 87.
struct DialogUnits {
  int baseX;
  int baseY;
  int X(int units) const { return units * baseX / 4; }
  int Y(int units) const { return units * baseY / 8; }
};

DialogUnits UnitsOfScreen() {
  const QSize base = DialogBaseUnits();
  return DialogUnits{base.width(), base.height()};
}

// Sends a button's click to its dialog as WM_COMMAND with the button's id and BN_CLICKED.
void ConnectClick(QPushButton* button, HWND control, HWND dialog) {
  QObject::connect(button, &QPushButton::clicked, button, [control, dialog] {
    // Either element may have been unregistered while the button widget still exists.
    if (!IsLiveElement(control) || !IsLiveElement(dialog)) return;
    // The id is cut to 16 bits to fit the low word, with BN_CLICKED in the high one.
    SendMessage(dialog, WM_COMMAND, MAKELPARAM(static_cast<WORD>(control->id), BN_CLICKED),
                reinterpret_cast<LPARAM>(control));
  });
}

// The control `id` of `dialog` over `widget`, with `text`, registered and kept in the dialog's
// controls; a button's clicks go to the dialog as WM_COMMAND.
HWND AddControlElement(HWND dialog, QWidget* widget, int id, const std::string& text) {
  auto* control = new WindowElement;
  control->kind = ElementKind::Control;
  control->outer = widget;
  control->id = id;
  control->text = text;
  RegisterElement(control, widget);
  if (auto* button = qobject_cast<QPushButton*>(widget)) ConnectClick(button, control, dialog);
  dialog->controls[id] = control;
  return control;
}

// The text a dialog-control button shows: its own glyph text for OK and Cancel.
QString ButtonText(int id, const std::string& text) {
  if (id == IDOK) return QStringLiteral("OK");
  if (id == IDCANCEL) return QStringLiteral("Cancel");
  return DisplayText(text);
}

// Picks the Qt widget by the template's class name; any name not tested for becomes a text label.
// The parent owns the widget, and the caller sets its geometry and focus policy.
QWidget* MakeControlWidget(const DialogItemTemplate& item, QWidget* parent) {
  if (item.className == "BorBtn") {
    auto* button = new QPushButton(ButtonText(item.id, item.text), parent);
    if (item.style & BBS_BITMAP) {
      // A picture button starts flat and without text, whatever its template says.
      button->setText(QString());
      button->setFlat(true);
    }
    // With autoDefault on, Qt would make the focused button the default; off, the default stays
    // with the button whose template asks for it.
    button->setAutoDefault(false);
    // The button type is a number in the lowest hex digit and not a flag, so it is masked and
    // compared as a whole.
    button->setDefault((item.style & 0x0F) == BS_DEFPUSHBUTTON);
    return button;
  }
  if (item.className == "BorShade") {
    auto* frame = new QFrame(parent);
    if ((item.style & 0x0F) == BSS_HDIP) {
      frame->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    } else {
      frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    }
    return frame;
  }
  if (item.className == "Edit") {
    auto* edit = new QLineEdit(DisplayText(item.text), parent);
    return edit;
  }
  auto* label = new QLabel(DisplayText(item.text), parent);
  // The alignment too is a number in the low digit; values other than centre and right fall back
  // to left.
  const DWORD alignment = item.style & 0x0F;
  label->setAlignment((alignment == SS_CENTER ? Qt::AlignHCenter
                       : alignment == SS_RIGHT ? Qt::AlignRight
                                               : Qt::AlignLeft) |
                      Qt::AlignTop);
  return label;
}

// While the application object is made: the program's name, and what the window system said,
// held back until the start has succeeded, as a failure to reach the display is said in one line.
std::string gStartingProgram;
struct HeldMessage {
  QtMsgType type;
  QString text;
};
std::vector<HeldMessage> gHeldMessages;
QtMessageHandler gPreviousHandler = nullptr;

void ShowMessage(QtMsgType type, const QString& text) {
  if (gPreviousHandler != nullptr) {
    gPreviousHandler(type, QMessageLogContext(), text);
  } else if (type != QtDebugMsg && type != QtInfoMsg) {
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
  }
}

// Why no display can be had, asking only the environment: "DISPLAY is not set" when the window
// system would need one and none is named; empty when one is named, or the platform chosen
// (QT_QPA_PLATFORM, such as the tests' offscreen one) needs none.
std::string MissingDisplay() {
  const auto named = [](const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && value[0] != '\0';
  };
  const char* chosen = std::getenv("QT_QPA_PLATFORM");
  const std::string platforms = chosen != nullptr ? chosen : "";
  // The first platform named, without its options ("xcb:...", "wayland;xcb").
  const std::string first = platforms.substr(0, platforms.find_first_of(":;"));
  if (first.empty()) return named("DISPLAY") || named("WAYLAND_DISPLAY") ? std::string() : "DISPLAY is not set";
  if (first == "xcb" && !named("DISPLAY")) return "DISPLAY is not set";
  if (first.starts_with("wayland") && !named("WAYLAND_DISPLAY")) return "WAYLAND_DISPLAY is not set";
  return {};
}

[[noreturn]] void ExitWithoutDisplay(const std::string& reason) {
  std::fprintf(stderr, "%s: cannot open a display (%s); run it on a desktop or under xvfb-run\n",
               gStartingProgram.c_str(), reason.c_str());
  std::fflush(stderr);
  std::_Exit(2);
}

// A display that cannot be reached ends the start with one line on stderr and status 2, where the
// window system would abort; the last warning it gave says why.
void HoldStartMessage(QtMsgType type, const QMessageLogContext&, const QString& text) {
  if (type != QtFatalMsg) {
    gHeldMessages.push_back({type, text});
    return;
  }
  std::string reason = text.toStdString();
  for (auto held = gHeldMessages.rbegin(); held != gHeldMessages.rend(); ++held) {
    if (held->type == QtWarningMsg || held->type == QtCriticalMsg) {
      reason = held->text.toStdString();
      if (held->text.contains(QStringLiteral("display"))) break;
    }
  }
  ExitWithoutDisplay(reason);
}

}  // namespace

void StartWindowSystem(int& argc, char** argv) {
  if (QCoreApplication::instance() != nullptr) return;
  const char* program = argc > 0 && argv != nullptr ? argv[0] : gArgv[0];
  gStartingProgram = program != nullptr ? program : "";
  gStartingProgram = gStartingProgram.substr(gStartingProgram.find_last_of('/') + 1);
  if (const std::string missing = MissingDisplay(); !missing.empty()) ExitWithoutDisplay(missing);
  gPreviousHandler = qInstallMessageHandler(HoldStartMessage);
  if (argc > 0 && argv != nullptr) {
    new ToolkitApplication(argc, argv);
  } else {
    new ToolkitApplication(gArgc, gArgv);
  }
  qInstallMessageHandler(gPreviousHandler);
  for (const HeldMessage& held : gHeldMessages) ShowMessage(held.type, held.text);
  gHeldMessages.clear();
  QApplication::setQuitOnLastWindowClosed(false);
  InstallAccessibleRows();
}

void SetApplicationName(const std::string& name) {
  QApplication::setApplicationName(QString::fromStdString(name));
}

void SetWindowIdentity(const std::string& desktopFileName, const std::vector<std::string_view>& iconImages) {
  QGuiApplication::setDesktopFileName(QString::fromStdString(desktopFileName));
  QIcon icon;
  for (std::string_view image : iconImages) {
    QPixmap pixmap;
    // An image that does not decode as PNG is skipped and the others still count, so the icon may
    // end up with fewer sizes or none.
    if (pixmap.loadFromData(reinterpret_cast<const uchar*>(image.data()), static_cast<uint>(image.size()),
                            "PNG")) {
      icon.addPixmap(pixmap);
    }
  }
  QApplication::setWindowIcon(icon);
}

bool ProcessEvents(bool wait) {
  QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
  // False when there is no dispatcher yet, and also when nothing was processed. With `wait` the
  // call blocks until there is an event.
  if (dispatcher == nullptr) return false;
  return dispatcher->processEvents(wait ? QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents
                                        : QEventLoop::AllEvents);
}

void WakeEventLoop() {
  // Makes a ProcessEvents(true) that is blocked return; without a dispatcher there is nothing to
  // wake.
  if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) dispatcher->wakeUp();
}

// Carries out the deletions that DestroyElement left to deleteLater, for all objects, without
// waiting for the event loop to reach them.
void FlushDeferredDeletions() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// Makes an element whose one widget is both its outer window and its client area. Without a parent
// the surface is a top-level window.
HWND CreatePlainElement(ElementOwner* owner, HWND parent, const std::string& title, UINT classStyle) {
  auto* element = new WindowElement;
  element->kind = ElementKind::Plain;
  element->object = owner;
  element->text = title;
  element->classStyle = classStyle;
  QWidget* container = parent != nullptr ? ContainerOf(parent) : nullptr;
  auto* surface = new ClientSurface(element, container);
  element->outer = surface;
  element->client = surface;
  const TWindowAttr& attr = owner->Attr;
  // CW_USEDEFAULT in either X or W leaves the placing to Qt; Y and H are not tested and count only
  // together with real values for those two.
  if (attr.X != CW_USEDEFAULT && attr.W != CW_USEDEFAULT) {
    surface->setGeometry(attr.X, attr.Y, attr.W, attr.H);
  }
  surface->setWindowTitle(DisplayText(title));
  RegisterElement(element, surface);
  return element;
}

HWND CreateMdiChildElement(ElementOwner* owner, HWND client, const std::string& title,
                           UINT classStyle, bool withSurface) {
  QMdiArea* area = IsLiveElement(client) ? client->mdiArea.data() : nullptr;
  if (area == nullptr) return nullptr;
  auto* element = new WindowElement;
  element->kind = ElementKind::MdiChild;
  element->object = owner;
  element->text = title;
  element->classStyle = classStyle;

  auto* container = new QWidget;
  container->setAutoFillBackground(true);  // nothing of an earlier screen shows through its edges
  auto* layout = new QGridLayout(container);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  if (withSurface) {
    auto* surface = new ClientSurface(element, container);
    surface->setAccessibleName(DisplayText(title));
    layout->addWidget(surface, 0, 0);
    element->client = surface;
    container->setFocusProxy(surface);
  }
  const TWindowAttr& attr = owner->Attr;
  if (attr.Style & WS_VSCROLL) element->vBar = AddScrollBar(element, layout, Qt::Vertical);
  if (attr.Style & WS_HSCROLL) element->hBar = AddScrollBar(element, layout, Qt::Horizontal);

  auto* sub = new QMdiSubWindow;
  sub->setWidget(container);
  sub->setAttribute(Qt::WA_DeleteOnClose, false);
  sub->setWindowTitle(DisplayText(title));
  sub->installEventFilter(new EventFilter(sub,
                                          [element](QEvent* event) { return FilterSystemClose(element, event); }));
  area->addSubWindow(sub);
  QObject::connect(sub, &QMdiSubWindow::windowStateChanged, sub,
                   [sub](Qt::WindowStates before, Qt::WindowStates now) {
                     if (!(before & Qt::WindowMinimized) && (now & Qt::WindowMinimized)) PassActivationOn(sub);
                   });
  element->outer = sub;
  element->subWindow = sub;
  RegisterElement(element, sub);

  if (attr.X != CW_USEDEFAULT && attr.W != CW_USEDEFAULT) {
    sub->setGeometry(attr.X, attr.Y, attr.W, attr.H);
  } else {
    const QSize size(std::max(320, area->width() * 2 / 3), std::max(200, area->height() * 2 / 3));
    sub->setGeometry(QRect(DefaultChildPlace(area, sub, size), size));
  }
  return element;
}

HWND CreateFrameElement(ElementOwner* owner, const std::string& title, const MenuTemplate& menuTemplate,
                        const AcceleratorTemplate* accelerators) {
  auto* element = new WindowElement;
  element->kind = ElementKind::Frame;
  element->object = owner;
  element->text = title;
  auto* window = new FrameWindow(element);
  window->setWindowTitle(DisplayText(title));
  element->outer = window;
  RegisterElement(element, window);
  element->menu = BuildMenuBar(window->menuBar(), menuTemplate, element, accelerators);
  // The status bar below the MDI area: one text (SetStatusText); a screen reader reads the label's
  // text as its name, within the bar named "Status".
  auto* status = new QLabel(window->statusBar());
  status->setObjectName(QStringLiteral("status"));
  window->statusBar()->setAccessibleName(QStringLiteral("Status"));
  status->setTextFormat(Qt::PlainText);
  window->statusBar()->addWidget(status, 1);
  window->statusBar()->setSizeGripEnabled(true);
  const TWindowAttr& attr = owner->Attr;
  if (attr.X != CW_USEDEFAULT && attr.W != CW_USEDEFAULT) {
    window->setGeometry(attr.X, attr.Y, attr.W, attr.H);
  } else {
    window->resize(800, 600);
  }
  return element;
}

HWND CreateMdiClientElement(ElementOwner* owner, HWND frame) {
  if (!IsLiveElement(frame)) return nullptr;
  auto* window = qobject_cast<QMainWindow*>(frame->outer.data());
  if (window == nullptr) return nullptr;
  auto* element = new WindowElement;
  element->kind = ElementKind::MdiClient;
  element->object = owner;
  auto* area = new Workspace(window);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  area->setActivationOrder(QMdiArea::CreationOrder);
  window->setCentralWidget(area);
  element->outer = area;
  element->client = area->viewport();
  element->mdiArea = area;
  RegisterElement(element, area);
  frame->mdiClient = element;
  QObject::connect(area, &QMdiArea::subWindowActivated, area, [frame](QMdiSubWindow* sub) {
    if (!IsLiveElement(frame) || frame->destroying) return;
    HWND child = sub != nullptr ? ElementOfWidget(sub) : nullptr;
    DeliverMessage(frame, WM_MDIACTIVECHANGED, reinterpret_cast<WPARAM>(child), 0);
  });
  return element;
}

void SetChildMenu(HWND frame, int position) {
  // Only the position is recorded; no menu is changed here.
  if (IsLiveElement(frame)) frame->childMenuPos = position;
}

BOOL IsMdiChild(HWND window) {
  // Null and destroyed handles answer FALSE, so callers need not test them first.
  return IsLiveElement(window) && window->kind == ElementKind::MdiChild ? TRUE : FALSE;
}

HWND CreateDialogElement(ElementOwner* object, HWND ownerWindow, const DialogTemplate& form,
                         const std::string& title) {
  const DialogTemplate* dialogTemplate = &form;
  QWidget* owner = nullptr;
  HWND element = nullptr;
  DialogWindow* dialog = MakeDialogWindow(object, ownerWindow, title, owner, element);
  // A dialog window of fixed size: a title and at most a close button, never minimise or maximise.
  Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::MSWindowsFixedSizeDialogHint;
  if (dialogTemplate->style & WS_SYSMENU) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  dialog->setWindowFlags(flags);
  element->outer = dialog;
  RegisterElement(element, dialog);

  const DialogUnits units = UnitsOfScreen();
  dialog->setFixedSize(units.X(dialogTemplate->cx), units.Y(dialogTemplate->cy));
  QWidget* lowest = nullptr;
  for (const DialogItemTemplate& item : dialogTemplate->items) {
    QWidget* widget = MakeControlWidget(item, dialog);
    const QRect place(units.X(item.x), units.Y(item.y), units.X(item.cx), units.Y(item.cy));
    widget->setGeometry(place);
    widget->setFocusPolicy((item.style & WS_TABSTOP) || item.className == "Edit" ? Qt::StrongFocus
                                                                                : Qt::NoFocus);
    HWND control = AddControlElement(element, widget, item.id, item.text);
    control->place = place;
    FitTextToPlace(control);
    if (item.className == "BorShade") {
      // Panels and lines lie beneath the texts and buttons drawn over them.
      if (lowest == nullptr) {
        widget->lower();
      } else {
        widget->stackUnder(lowest);
      }
      lowest = widget;
    }
  }
  // Centred on the owner's window, frame included; without an owner, at the template's place.
  if (owner != nullptr) {
    CentreOnOwner(dialog, owner);
  } else {
    dialog->move(units.X(dialogTemplate->x), units.Y(dialogTemplate->y));
  }
  return element;
}

namespace {

// The window of a dialog that offers a choice in lists: a title, a close button, no help button.
DialogWindow* MakeChooserWindow(ElementOwner* object, HWND ownerWindow, const std::string& title, QWidget*& owner,
                                HWND& element) {
  DialogWindow* dialog = MakeDialogWindow(object, ownerWindow, title, owner, element);
  dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  element->outer = dialog;
  RegisterElement(element, dialog);
  return dialog;
}

// OK or Cancel of such a dialog, registered as its control `id`; OK is the default button.
QPushButton* AddChooserButton(DialogWindow* dialog, HWND element, int id) {
  auto* button = new QPushButton(ButtonText(id, ""), dialog);
  button->setAutoDefault(false);
  button->setDefault(id == IDOK);
  (void)AddControlElement(element, button, id, "");
  return button;
}

// A prompt over its list in a chooser's grid, the prompt naming the list and its key moving there.
QListWidget* AddPromptedList(DialogWindow* dialog, QGridLayout* layout, const QString& prompt, int column, int span) {
  auto* label = new QLabel(prompt, dialog);
  auto* list = new QListWidget(dialog);
  list->setAccessibleName(QString(prompt).remove(QLatin1Char('&')).remove(QLatin1Char(':')));
  label->setBuddy(list);
  layout->addWidget(label, 0, column, 1, span);
  layout->addWidget(list, 1, column, 1, span);
  return list;
}

// A chooser laid out at its size, centred on its owner's window where it has one.
void PlaceChooser(DialogWindow* dialog, QWidget* owner) {
  if (owner == nullptr) return;
  dialog->adjustSize();
  CentreOnOwner(dialog, owner);
}

// The child of the live dialog's window of type T named `name` (any such child without a name).
template <typename T>
T* DialogChild(HWND dialog, const QString& name = QString()) {
  return IsLiveElement(dialog) && dialog->outer ? dialog->outer->findChild<T*>(name) : nullptr;
}

}  // namespace

HWND CreateListDialogElement(ElementOwner* object, HWND ownerWindow, const std::string& title,
                             const std::string& prompt, const std::vector<std::string>& items, int selected) {
  QWidget* owner = nullptr;
  HWND element = nullptr;
  DialogWindow* dialog = MakeChooserWindow(object, ownerWindow, title, owner, element);

  auto* layout = new QGridLayout(dialog);
  QListWidget* list = AddPromptedList(dialog, layout, DisplayText(prompt), 0, 3);
  for (const std::string& item : items) list->addItem(DisplayText(item));
  if (selected >= 0 && selected < list->count()) list->setCurrentRow(selected);
  // Wide enough for a long caption, tall enough for a dozen; longer lists scroll.
  const QFontMetrics metrics(list->font());
  list->setMinimumSize(metrics.averageCharWidth() * 60, metrics.height() * 12);
  layout->setColumnStretch(0, 1);
  for (const int id : {IDOK, IDCANCEL}) {
    QPushButton* button = AddChooserButton(dialog, element, id);
    layout->addWidget(button, 2, id == IDOK ? 1 : 2);
    // Enter or a double-click on an item chooses it as OK does.
    if (id == IDOK) QObject::connect(list, &QListWidget::itemActivated, button, &QPushButton::click);
  }
  list->setFocus();
  PlaceChooser(dialog, owner);
  return element;
}

namespace {

// A sample of what listings hold: letters, digits and the code page 437 drawing characters.
constexpr const char* kFontSample = "AaBbYyZz 0123456789 \u2554\u2550\u2557 \u2591\u2592\u2593 \u00E9\u00FC";

QListWidget* FontDialogListOf(HWND dialog, FontDialogList list) {
  return DialogChild<QListWidget>(dialog, list == FontDialogList::Faces ? QStringLiteral("faces")
                                                                          : QStringLiteral("sizes"));
}

}  // namespace

HWND CreateFontDialogElement(ElementOwner* object, HWND ownerWindow, const std::string& title,
                             const std::vector<std::string>& faces, int selectedFace,
                             const std::vector<int>& sizes, int selectedSize) {
  QWidget* owner = nullptr;
  HWND element = nullptr;
  DialogWindow* dialog = MakeChooserWindow(object, ownerWindow, title, owner, element);

  auto* layout = new QGridLayout(dialog);
  QListWidget* faceList = AddPromptedList(dialog, layout, QStringLiteral("&Font:"), 0, 1);
  faceList->setObjectName(QStringLiteral("faces"));
  QListWidget* sizeList = AddPromptedList(dialog, layout, QStringLiteral("&Size:"), 1, 1);
  sizeList->setObjectName(QStringLiteral("sizes"));
  for (const std::string& face : faces) faceList->addItem(QString::fromStdString(face));
  for (int size : sizes) sizeList->addItem(QString::number(size));
  const QFontMetrics metrics(faceList->font());
  faceList->setMinimumSize(metrics.averageCharWidth() * 32, metrics.height() * 10);
  sizeList->setMinimumSize(metrics.averageCharWidth() * 8, metrics.height() * 10);
  layout->setColumnStretch(0, 1);

  auto* sampleLabel = new QLabel(QStringLiteral("Sample:"), dialog);
  auto* sample = new QLabel(QString::fromUtf8(kFontSample), dialog);
  sample->setObjectName(QStringLiteral("sample"));
  sample->setAccessibleName(QStringLiteral("Sample"));
  sample->setFrameShape(QFrame::StyledPanel);
  // Room for a sample up to 24 points; larger ones are cut at the edges.
  sample->setMinimumHeight(QFontMetrics(FixedFontOf(OemFixedFont().family(), 24)).height());
  sample->setAlignment(Qt::AlignCenter);
  layout->addWidget(sampleLabel, 2, 0, 1, 2);
  layout->addWidget(sample, 3, 0, 1, 2);
  const auto showSample = [faceList, sizeList, sample] {
    const QListWidgetItem* face = faceList->currentItem();
    const QListWidgetItem* size = sizeList->currentItem();
    if (face == nullptr || size == nullptr) return;
    sample->setFont(FixedFontOf(face->text(), size->text().toInt()));
  };
  QObject::connect(faceList, &QListWidget::currentRowChanged, sample, showSample);
  QObject::connect(sizeList, &QListWidget::currentRowChanged, sample, showSample);
  if (selectedFace >= 0 && selectedFace < faceList->count()) faceList->setCurrentRow(selectedFace);
  if (selectedSize >= 0 && selectedSize < sizeList->count()) sizeList->setCurrentRow(selectedSize);
  showSample();

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  layout->addLayout(buttons, 4, 0, 1, 2);
  for (const int id : {IDOK, IDCANCEL}) {
    QPushButton* button = AddChooserButton(dialog, element, id);
    buttons->addWidget(button);
    if (id == IDOK) {
      QObject::connect(faceList, &QListWidget::itemActivated, button, &QPushButton::click);
      QObject::connect(sizeList, &QListWidget::itemActivated, button, &QPushButton::click);
    }
  }
  faceList->setFocus();
  if (QListWidgetItem* current = faceList->currentItem()) faceList->scrollToItem(current);
  PlaceChooser(dialog, owner);
  return element;
}

int GetFontDialogSelection(HWND dialog, FontDialogList which) {
  QListWidget* list = FontDialogListOf(dialog, which);
  return list != nullptr ? list->currentRow() : -1;
}

void SetFontDialogSelection(HWND dialog, FontDialogList which, int place) {
  if (QListWidget* list = FontDialogListOf(dialog, which)) list->setCurrentRow(place);
}

void GetFontDialogSample(HWND dialog, std::string* face, int* pointSize) {
  const auto* sample = DialogChild<QLabel>(dialog, QStringLiteral("sample"));
  if (sample == nullptr) return;
  if (face != nullptr) *face = sample->font().family().toStdString();
  if (pointSize != nullptr) *pointSize = sample->font().pointSize();
}

int GetListDialogSelection(HWND dialog) {
  const QListWidget* list = DialogChild<QListWidget>(dialog);
  return list != nullptr ? list->currentRow() : -1;
}

void SetListDialogSelection(HWND dialog, int place) {
  if (QListWidget* list = DialogChild<QListWidget>(dialog)) list->setCurrentRow(place);
}

// Attaches a window object to a control that the template has already created, and hands back its
// template text. On failure the answer is null and `text` is left as it was.
HWND BindDialogControl(ElementOwner* owner, HWND dialog, int id, std::string& text) {
  if (!IsLiveElement(dialog)) return nullptr;
  auto found = dialog->controls.find(id);
  if (found == dialog->controls.end() || !IsLiveElement(found->second)) return nullptr;
  HWND element = found->second;
  // A control takes one owner; a second attempt is refused and does not replace the first.
  if (element->object != nullptr) return nullptr;
  element->object = owner;
  text = element->text;
  return element;
}

void ReleaseDialogControls(HWND dialog) {
  if (!IsLiveElement(dialog)) return;
  for (auto& [id, control] : dialog->controls) {
    // Controls with a window object are left registered for that object to deal with. The widgets
    // are not deleted here, as they are children of the dialog.
    if (IsLiveElement(control) && control->object == nullptr) UnregisterElement(control);
  }
}

HWND CreateButtonElement(ElementOwner* owner, HWND dialog, int id, const std::string& text,
                         bool isDefault) {
  QWidget* container = IsLiveElement(dialog) ? ContainerOf(dialog) : nullptr;
  if (container == nullptr) return nullptr;
  auto* button = new QPushButton(ButtonText(id, text), container);
  const TWindowAttr& attr = owner->Attr;
  button->setGeometry(attr.X, attr.Y, attr.W, attr.H);
  button->setAutoDefault(false);
  button->setDefault(isDefault);
  HWND element = AddControlElement(dialog, button, id, text);
  element->object = owner;
  if (isDefault) button->setFocus();
  return element;
}

void LimitEditText(HWND edit, int textLength) {
  if (!IsLiveElement(edit)) return;
  if (auto* line = qobject_cast<QLineEdit*>(edit->outer.data())) {
    if (textLength > 1) line->setMaxLength(textLength - 1);
    QObject::connect(line, &QLineEdit::textChanged, line, [edit](const QString& text) {
      if (IsLiveElement(edit)) edit->text = text.toStdString();
    });
  }
}

std::string GetEditText(HWND edit) {
  if (!IsLiveElement(edit)) return {};
  if (auto* line = qobject_cast<QLineEdit*>(edit->outer.data())) {
    return line->text().toStdString();
  }
  if (auto* plain = qobject_cast<QPlainTextEdit*>(edit->outer.data())) {
    return plain->toPlainText().toStdString();
  }
  return edit->text;
}

void SetEditText(HWND edit, const std::string& text) {
  if (!IsLiveElement(edit)) return;
  if (auto* line = qobject_cast<QLineEdit*>(edit->outer.data())) {
    line->setText(QString::fromStdString(text));
  } else {
    SetWindowText(edit, text);
  }
}

void SetEditSelection(HWND edit, int start, int end) {
  if (!IsLiveElement(edit)) return;
  if (auto* line = qobject_cast<QLineEdit*>(edit->outer.data())) {
    const int last = end < 0 ? static_cast<int>(line->text().size()) : end;
    line->setSelection(start, last - start);
  }
}

void GetEditSelection(HWND edit, int* start, int* end) {
  int from = 0;
  int to = 0;
  if (IsLiveElement(edit)) {
    if (auto* line = qobject_cast<QLineEdit*>(edit->outer.data())) {
      from = line->hasSelectedText() ? static_cast<int>(line->selectionStart()) : static_cast<int>(line->cursorPosition());
      to = line->hasSelectedText() ? static_cast<int>(line->selectionEnd()) : from;
    }
  }
  if (start != nullptr) *start = from;
  if (end != nullptr) *end = to;
}

void SetEditHistory(HWND edit, const std::vector<std::string>& texts) {
  if (!IsLiveElement(edit) || texts.empty()) return;
  auto* line = qobject_cast<QLineEdit*>(edit->outer.data());
  if (line == nullptr) return;
  // place -1: the text typed, not one of the history's.
  struct Steps {
    std::vector<QString> texts;
    int place = -1;
    QString typed;
  };
  auto steps = std::make_shared<Steps>();
  for (const std::string& text : texts) steps->texts.push_back(QString::fromStdString(text));
  // A box that starts with the most recent text is at its place already: Up goes on to the next.
  if (line->text() == steps->texts.front()) {
    steps->place = 0;
    steps->typed = line->text();
  }
  line->installEventFilter(new EventFilter(line, [line, steps](QEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key != Qt::Key_Up && key != Qt::Key_Down) return false;
    const int count = static_cast<int>(steps->texts.size());
    if (steps->place == -1) steps->typed = line->text();
    steps->place = key == Qt::Key_Up ? std::min(steps->place + 1, count - 1) : std::max(steps->place - 1, -1);
    line->setText(steps->place == -1 ? steps->typed : steps->texts[static_cast<std::size_t>(steps->place)]);
    line->selectAll();
    return true;
  }));
}

void BeginModal(HWND dialog) {
  if (!IsLiveElement(dialog) || !dialog->outer) return;
  QWidget* window = dialog->outer;
  // Must come before show(), as Qt ignores a change of modality on a visible window. The call
  // returns at once and runs no event loop of its own.
  window->setWindowModality(Qt::ApplicationModal);
  window->show();
  window->raise();
  window->activateWindow();
}

// Null for a dead handle, and also for a dialog control to which no object has been bound.
ElementOwner* GetElementOwner(HWND window) { return IsLiveElement(window) ? window->object : nullptr; }

BOOL IsShownOnCreation(HWND window) {
  if (!IsLiveElement(window)) return FALSE;
  switch (window->kind) {
    case ElementKind::MdiChild:
    case ElementKind::Control:
    case ElementKind::Plain:
      return TRUE;
    // Frames, MDI clients and dialogs have to be shown by other means; for a dialog that is
    // BeginModal.
    default:
      return FALSE;
  }
}

void DestroyElement(HWND element) {
  if (!IsLiveElement(element)) return;
  // Set first, so that a close event arriving during the steps below is not turned into SC_CLOSE
  // again. Clearing the object then cuts the way from the element to its owner.
  element->destroying = true;
  element->object = nullptr;
  // A timer still running could fire for an element that is no longer registered.
  for (auto& [id, timer] : element->timers) {
    if (timer) timer->stop();
  }
  // Taken before the element is unregistered, so that the widget can still be hidden and deleted
  // at the end.
  QWidget* outer = element->outer;
  UnregisterElement(element);
  if (element->subWindow) {
    // The area must let go of the subwindow now, since the widget itself lives on until its
    // deferred deletion.
    if (QMdiArea* area = element->subWindow->mdiArea()) area->removeSubWindow(element->subWindow);
  }
  if (outer != nullptr) {
    outer->hide();
    // Deletion is deferred because this may run inside one of the widget's own events, such as a
    // close that led through SC_CLOSE to here; deleting at once would return into a dead object.
    outer->deleteLater();
  }
}

namespace {

// The MDI client's own messages: activation, the next or previous child, tiling, cascading,
// arranging and the active child.
bool MdiClientDefault(HWND client, TMessage& msg) {
  QMdiArea* area = client->mdiArea.data();
  if (area == nullptr) return false;
  switch (msg.Message) {
    case WM_MDIACTIVATE: {
      HWND child = reinterpret_cast<HWND>(msg.WParam);
      if (IsLiveElement(child) && child->subWindow) {
        if (child->subWindow->isMinimized()) child->subWindow->showNormal();
        area->setActiveSubWindow(child->subWindow);
        if (child->client) child->client->setFocus();
      }
      return true;
    }
    case WM_MDINEXT: {
      if (msg.LParam == 0) {
        area->activateNextSubWindow();
      } else {
        area->activatePreviousSubWindow();
      }
      QMdiSubWindow* current = area->currentSubWindow();
      HWND child = current != nullptr ? ElementOfWidget(current) : nullptr;
      if (IsLiveElement(child) && child->client) child->client->setFocus();
      return true;
    }
    case WM_MDITILE:
      msg.Result = Tile(area, msg.WParam == MDITILE_HORIZONTAL);
      return true;
    case WM_MDICASCADE:
      Cascade(area);
      return true;
    case WM_MDIICONARRANGE:
      ArrangeMinimised(area);
      return true;
    case WM_MDIGETACTIVE: {
      QMdiSubWindow* current = area->currentSubWindow();
      HWND child = current != nullptr ? ElementOfWidget(current) : nullptr;
      msg.Result = reinterpret_cast<LRESULT>(child);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

void DefWindowProc(HWND element, TMessage& msg) {
  if (IsLiveElement(element) && element->kind == ElementKind::MdiClient && MdiClientDefault(element, msg)) {
    return;
  }
  msg.ReachedDefault = true;
  switch (msg.Message) {
    case WM_SYSCOMMAND:
      if (SysCommandOf(msg) == SC_CLOSE) {
        msg.ReachedDefault = false;
        SendMessage(element, WM_CLOSE, 0, 0);
      } else if (IsLiveElement(element) && element->subWindow) {
        msg.ReachedDefault = false;
        switch (SysCommandOf(msg)) {
          case SC_MINIMIZE: element->subWindow->showMinimized(); break;
          case SC_MAXIMIZE: element->subWindow->showMaximized(); break;
          case SC_RESTORE: element->subWindow->showNormal(); break;
          default: msg.ReachedDefault = true; break;
        }
      }
      break;
    case WM_SETTEXT:
      if (IsLiveElement(element)) {
        element->text = reinterpret_cast<const char*>(msg.LParam);
        ShowElementText(element);
        msg.ReachedDefault = false;
      }
      break;
    case EM_SETREADONLY:
      if (IsLiveElement(element)) {
        if (auto* plain = qobject_cast<QPlainTextEdit*>(element->outer.data())) {
          plain->setReadOnly(msg.WParam != 0);
          msg.Result = 1;
        } else if (auto* line = qobject_cast<QLineEdit*>(element->outer.data())) {
          line->setReadOnly(msg.WParam != 0);
          msg.Result = 1;
        }
        msg.ReachedDefault = false;
      }
      break;
    default:
      break;
  }
}
