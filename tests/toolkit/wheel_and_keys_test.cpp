// The mouse wheel and the keys nobody takes, through Qt's own events: the wheel scrolls a window
// through its scroller, and the MDI workspace never moves for a key or the wheel.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/messages.h"
#include "toolkit/qt/elements.h"
#include "toolkit/system.h"
#include "toolkit/testing.h"
#include "tests/toolkit/toolkit_test_support.h"

namespace {

// A window with a scroller and no keys of its own: every key reaches default processing.
class ScrolledWindow : public TWindow {
 public:
  ScrolledWindow(TWindow* parent, const std::string& title) : TWindow(parent, title) {
    Attr.Style |= WS_VSCROLL | WS_HSCROLL;
    Scroller = std::make_unique<TScroller>(this, 8, 16, 80, 100);
  }
};

ScrolledWindow* MakeScrolled(TestApplication& app, const std::string& title) {
  auto* window = new ScrolledWindow(app.Frame(), title);
  EXPECT_EQ(app.MakeWindow(std::unique_ptr<TWindow>(window)), window);
  // Small enough that 80 columns reach well beyond its width.
  window->HWindow->subWindow->resize(320, 320);
  ProcessPendingEvents();
  return window;
}

// A wheel turn delivered to `widget` at its point `at`, as Qt delivers the mouse's.
void Wheel(QWidget* widget, QPoint at, QPoint angle, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QWheelEvent event(QPointF(at), QPointF(widget->mapToGlobal(at)), QPoint(), angle, Qt::NoButton,
                    modifiers, Qt::NoScrollPhase, false);
  QApplication::sendEvent(widget, &event);
}

void Key(QWidget* widget, int qtKey) {
  QKeyEvent press(QEvent::KeyPress, qtKey, Qt::NoModifier);
  QApplication::sendEvent(widget, &press);
  QKeyEvent release(QEvent::KeyRelease, qtKey, Qt::NoModifier);
  QApplication::sendEvent(widget, &release);
}

TEST(WheelTest, EachNotchScrollsThreeUnitsAndShiftOrAHorizontalWheelScrollsAcross) {
  TestApplication app;
  struct Turn {
    QPoint angle;
    Qt::KeyboardModifiers modifiers;
  };
  const struct Case {
    const char* name;
    std::vector<Turn> turns;
    std::int32_t x, y;  // the position after them, from (20, 20)
  } cases[] = {
      {"a notch toward the user scrolls down three rows", {{{0, -120}, {}}}, 20, 23},
      {"a notch away from the user scrolls up three rows", {{{0, 120}, {}}}, 20, 17},
      {"two notches down", {{{0, -120}, {}}, {{0, -120}, {}}}, 20, 26},
      {"Shift and a notch toward the user scroll right", {{{0, -120}, Qt::ShiftModifier}}, 23, 20},
      {"Shift and a notch away scroll left", {{{0, 120}, Qt::ShiftModifier}}, 17, 20},
      {"a horizontal wheel to the right", {{{-120, 0}, {}}}, 23, 20},
      {"a horizontal wheel to the left", {{{120, 0}, {}}}, 17, 20},
      {"half a notch twice is one notch", {{{0, -60}, {}}, {{0, -60}, {}}}, 20, 23},
      {"a third of a notch is one row", {{{0, -40}, {}}}, 20, 21},
      {"a touchpad's eight small steps make a notch", std::vector<Turn>(8, Turn{{0, -15}, {}}), 20, 23},
      {"half a notch down and back up returns", {{{0, -60}, {}}, {{0, 60}, {}}}, 20, 20},
      {"a diagonal turn scrolls both ways", {{{-120, -120}, {}}}, 23, 23},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A window of its own, with nothing gathered from an earlier turn.
    ScrolledWindow* window = MakeScrolled(app, c.name);
    QWidget* client = window->HWindow->client;
    ASSERT_NE(client, nullptr);
    window->Scroller->ScrollTo(20, 20);
    for (const Turn& turn : c.turns) Wheel(client, QPoint(30, 30), turn.angle, turn.modifiers);
    EXPECT_EQ(window->Scroller->XPos, c.x);
    EXPECT_EQ(window->Scroller->YPos, c.y);
    EXPECT_EQ(GetScrollPos(window->HWindow, SB_VERT), c.y) << "the bar follows";
    EXPECT_EQ(GetScrollPos(window->HWindow, SB_HORZ), c.x) << "the bar follows";
  }
}

TEST(WheelTest, TheWheelOverAScrollBarScrollsTheWindowAndAcrossOverTheHorizontalOne) {
  TestApplication app;
  ScrolledWindow* window = MakeScrolled(app, "scrolled");
  QScrollBar* vertical = window->HWindow->vBar;
  QScrollBar* horizontal = window->HWindow->hBar;
  ASSERT_NE(vertical, nullptr);
  ASSERT_NE(horizontal, nullptr);
  EXPECT_EQ(vertical->focusPolicy(), Qt::NoFocus) << "the keyboard stays with the client area";
  // As in the list windows: a dragged thumb does not move the view until it is let go, so a bar
  // that moved its thumb by itself would leave the view behind.
  window->Scroller->TrackMode = false;
  window->Scroller->ScrollTo(20, 20);
  Wheel(vertical, QPoint(5, 40), QPoint(0, -120));
  EXPECT_EQ(window->Scroller->YPos, 23);
  EXPECT_EQ(vertical->value(), 23);
  Wheel(horizontal, QPoint(40, 5), QPoint(0, -120));
  EXPECT_EQ(window->Scroller->XPos, 23);
  EXPECT_EQ(window->Scroller->YPos, 23);
  EXPECT_EQ(horizontal->value(), 23);
}

TEST(WheelTest, TheWheelStopsAtTheLastPageWithoutPullingBackAViewBeyondIt) {
  TestApplication app;
  ScrolledWindow* window = MakeScrolled(app, "scrolled");
  TScroller& scroller = *window->Scroller;
  QWidget* client = window->HWindow->client;
  const std::int32_t lastPage = scroller.YRange - 1 - scroller.YPage;
  ASSERT_GT(lastPage, 3);
  EXPECT_EQ(scroller.LastPageY(), lastPage);
  scroller.ScrollTo(0, lastPage - 1);
  Wheel(client, QPoint(30, 30), QPoint(0, -120));
  EXPECT_EQ(scroller.YPos, lastPage);
  Wheel(client, QPoint(30, 30), QPoint(0, -120));
  EXPECT_EQ(scroller.YPos, lastPage);
  // The thumb dragged to the very end: the wheel down leaves it there, up scrolls back.
  SendMessage(window->HWindow, WM_VSCROLL, SB_THUMBPOSITION, scroller.YRange);
  Wheel(client, QPoint(30, 30), QPoint(0, -120));
  EXPECT_EQ(scroller.YPos, scroller.YRange);
  Wheel(client, QPoint(30, 30), QPoint(0, 120));
  EXPECT_EQ(scroller.YPos, scroller.YRange - 3);
  scroller.ScrollTo(1, 1);
  Wheel(client, QPoint(30, 30), QPoint(0, 120));
  EXPECT_EQ(scroller.YPos, 0) << "the top stops it";
}

TEST(WheelTest, AWindowWithoutAScrollerStillKeepsTheWheelFromTheWorkspace) {
  TestApplication app;
  auto* plain = new RecordingWindow(app.Frame(), "plain");
  app.MakeWindow(std::unique_ptr<TWindow>(plain));
  ProcessPendingEvents();
  Wheel(plain->HWindow->client, QPoint(10, 10), QPoint(0, -120));
  EXPECT_NE(std::find(plain->defaulted.begin(), plain->defaulted.end(), WM_MOUSEWHEEL), plain->defaulted.end())
      << "the wheel arrives as WM_MOUSEWHEEL";
}

// Children placed so that they reach beyond the workspace's right and bottom edges, which shows
// its scroll bars.
struct WorkspaceFixture {
  TestApplication app;
  std::vector<ScrolledWindow*> windows;
  QMdiArea* area = nullptr;
  WorkspaceFixture() {
    area = app.Frame()->ClientWnd->HWindow->mdiArea;
    for (int i = 0; i < 3; ++i) {
      ScrolledWindow* window = MakeScrolled(app, "window " + std::to_string(i));
      window->HWindow->subWindow->setGeometry(200 + 60 * i, 200 + 150 * i, 500, 400);
      windows.push_back(window);
    }
    ProcessPendingEvents();
  }
  int Moved() const {
    return area->verticalScrollBar()->value() + area->horizontalScrollBar()->value();
  }
};

TEST(WorkspaceTest, KeysNoWindowTakesNeverScrollTheWorkspace) {
  WorkspaceFixture workspace;
  ASSERT_GT(workspace.area->verticalScrollBar()->maximum(), 0) << "children reach below the frame";
  ASSERT_GT(workspace.area->horizontalScrollBar()->maximum(), 0) << "children reach beyond the frame";
  for (ScrolledWindow* window : workspace.windows) {
    SCOPED_TRACE(window->Title);
    workspace.app.Frame()->ActivateChild(window);
    ProcessPendingEvents();
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    EXPECT_EQ(workspace.Moved(), 0) << "after activation " << focus->metaObject()->className();
    for (int qtKey : {int(Qt::Key_PageDown), int(Qt::Key_Down), int(Qt::Key_Right), int(Qt::Key_End),
                      int(Qt::Key_PageUp), int(Qt::Key_Up), int(Qt::Key_Left), int(Qt::Key_Home),
                      int(Qt::Key_PageDown), int(Qt::Key_PageDown), int(Qt::Key_PageDown)}) {
      Key(focus, qtKey);
      EXPECT_EQ(workspace.Moved(), 0) << "key " << qtKey;
    }
  }
  // With no child at all the workspace itself has the keys.
  workspace.area->setFocus();
  Key(workspace.area, Qt::Key_PageDown);
  Key(workspace.area, Qt::Key_Down);
  EXPECT_EQ(workspace.Moved(), 0);
}

TEST(WorkspaceTest, TheWheelNeverScrollsTheWorkspace) {
  WorkspaceFixture workspace;
  ASSERT_GT(workspace.area->verticalScrollBar()->maximum(), 0);
  ScrolledWindow* window = workspace.windows.back();
  QMdiSubWindow* sub = window->HWindow->subWindow;
  QWidget* viewport = workspace.area->viewport();
  const struct {
    const char* name;
    QWidget* widget;
    QPoint at;
  } places[] = {
      {"the window's client area", window->HWindow->client, QPoint(20, 20)},
      {"the window's title bar", sub, QPoint(sub->width() / 2, 5)},
      {"the empty workspace", viewport, QPoint(20, 20)},
      {"the workspace's own scroll bar", workspace.area->verticalScrollBar(), QPoint(5, 30)},
  };
  for (const auto& place : places) {
    SCOPED_TRACE(place.name);
    for (QPoint angle : {QPoint(0, -120), QPoint(0, -120), QPoint(-120, 0), QPoint(0, 120)}) {
      Wheel(place.widget, place.at, angle);
      Wheel(place.widget, place.at, angle, Qt::ShiftModifier);
      EXPECT_EQ(workspace.Moved(), 0);
    }
  }
}

}  // namespace
