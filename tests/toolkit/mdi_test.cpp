// The MDI frame and client: children, closing all or none, tiling (what fits, the rest cascaded),
// cascading, the child list and its "More Windows..." dialog.
#include <algorithm>
#include <memory>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionTitleBar>

#include "toolkit/dialog.h"
#include "toolkit/mdi.h"
#include "toolkit/qt/elements.h"
#include "toolkit/qt/paint_context.h"
#include "toolkit/system.h"
#include "toolkit/testing.h"
#include "tests/toolkit/toolkit_test_support.h"

namespace {

// Drives the MDI frame and its client by messages, menu commands and direct calls, then reads the
// outcome back from the Qt subwindows beneath them. Tests start from MakeChild, which hands the
// new child's ownership to the application, keeps a plain pointer for the test and runs the
// pending events so that the child has its place. Events are usually run again between an action
// and the checks on geometry or focus. Expected places are worked out from the style's title bar
// height and the client's current size rather than fixed pixels.
RecordingWindow* MakeChild(TestApplication& app, const std::string& title) {
  auto* child = new RecordingWindow(app.Frame(), title);
  EXPECT_EQ(app.MakeWindow(std::unique_ptr<TWindow>(child)), child);
  ProcessPendingEvents();
  return child;
}

TEST(MdiFrameTest, ChildrenShowTheirTitleAndTheLastMadeIsActive) {
  TestApplication app;
  MakeChild(app, "first");
  RecordingWindow* second = MakeChild(app, "second");
  EXPECT_EQ(app.Frame()->GetActiveChild(), second);
  EXPECT_EQ(GetWindowText(second->HWindow), "second");
}

TEST(MdiFrameTest, CloseChildrenClosesAllOrNone) {
  TestApplication app;
  RecordingWindow* first = MakeChild(app, "first");
  RecordingWindow* refusing = MakeChild(app, "refusing");
  refusing->mayClose = false;
  // One refusal keeps every child: `first` would agree to close, yet it must still have its window
  // afterwards.
  EXPECT_FALSE(app.Frame()->CloseChildren());
  EXPECT_NE(first->HWindow, nullptr);
  EXPECT_EQ(app.Frame()->GetChildren().size(), 2u);

  refusing->mayClose = true;
  // The refused attempt must leave nothing half closed, so the same call succeeds as soon as the
  // last objection is gone.
  EXPECT_TRUE(app.Frame()->CloseChildren());
  EXPECT_TRUE(app.Frame()->GetChildren().empty());
  EXPECT_EQ(app.Frame()->GetActiveChild(), nullptr);
}

TEST(MdiFrameTest, HorizontalTilingStacksFullWidthWindows) {
  TestApplication app;
  std::vector<RecordingWindow*> children;
  for (const char* title : {"one", "two", "three"}) children.push_back(MakeChild(app, title));
  SendMessage(app.Frame()->ClientWnd->HWindow, WM_MDITILE, MDITILE_HORIZONTAL, 0);
  RECT area;
  // A client rectangle starts at 0, 0, so `right` and `bottom` serve as its width and height
  // below.
  GetClientRect(app.Frame()->ClientWnd->HWindow, &area);
  // Moves down from tile to tile: each must start where the one before ended, and the last must
  // end at the client's bottom. Pixels left over by the division therefore belong to some tile: in
  // a client 400 high, three tiles of 133 would reach only 399 and fail.
  int expectedTop = 0;
  for (RecordingWindow* child : children) {
    const QRect geometry = child->HWindow->subWindow->geometry();
    SCOPED_TRACE(child->Title);
    EXPECT_EQ(geometry.x(), 0);
    EXPECT_EQ(geometry.width(), area.right);
    EXPECT_EQ(geometry.y(), expectedTop);
    expectedTop = geometry.y() + geometry.height();
  }
  EXPECT_EQ(expectedTop, area.bottom);
}

TEST(MdiFrameTest, TilingAfterAChildReachedBelowTheWorkspaceFillsAllOfIt) {
  // The workspace's scroll bars show while the child reaches beyond it and go once the children
  // are tiled: the tiles fill the room the bars took too.
  TestApplication app;
  std::vector<RecordingWindow*> children;
  for (const char* title : {"one", "two"}) children.push_back(MakeChild(app, title));
  // The lower edge comes to 400 + 500 = 900, past the client's bottom, which brings up the
  // vertical bar that the assertion below requires.
  children.back()->HWindow->subWindow->setGeometry(300, 400, 600, 500);
  ProcessPendingEvents();
  QMdiArea* area = app.Frame()->ClientWnd->HWindow->mdiArea;
  ASSERT_TRUE(area->verticalScrollBar()->isVisible());
  SendMessage(app.Frame()->ClientWnd->HWindow, WM_MDITILE, MDITILE_HORIZONTAL, 0);
  ProcessPendingEvents();
  EXPECT_FALSE(area->verticalScrollBar()->isVisible());
  EXPECT_FALSE(area->horizontalScrollBar()->isVisible());
  // Measured after the bars have gone, so it includes the strips they took. Tiles laid out for the
  // smaller room would fall short of it.
  const QSize room = area->viewport()->size();
  const QRect first = children.front()->HWindow->subWindow->geometry();
  const QRect second = children.back()->HWindow->subWindow->geometry();
  EXPECT_EQ(first.width(), room.width());
  EXPECT_EQ(second.width(), room.width());
  EXPECT_EQ(first.top(), 0);
  // QRect's bottom() is the last row inside, top + height - 1. A tile at 0 with height 200 has its
  // bottom at 199, so the next one starts at 200.
  EXPECT_EQ(second.top(), first.bottom() + 1);
  EXPECT_EQ(second.bottom() + 1, room.height());
}

TEST(MdiFrameTest, VerticalTilingPlacesWindowsSideBySide) {
  TestApplication app;
  RecordingWindow* left = MakeChild(app, "left");
  RecordingWindow* right = MakeChild(app, "right");
  // The frame's own call tiles side by side, with the child made first on the left, unlike the
  // horizontal message used in the tests above.
  app.Frame()->TileChildren();
  const QRect leftGeometry = left->HWindow->subWindow->geometry();
  const QRect rightGeometry = right->HWindow->subWindow->geometry();
  EXPECT_EQ(leftGeometry.x(), 0);
  EXPECT_EQ(rightGeometry.x(), leftGeometry.width());
  EXPECT_EQ(leftGeometry.height(), rightGeometry.height());
}

// The title bar's height as the style gives it for this child.
int TitleBarHeight(QMdiSubWindow* sub) {
  QStyleOptionTitleBar options;
  // Gives the style the child's state and font metrics, from which a style may work out the
  // height.
  options.initFrom(sub);
  return sub->style()->pixelMetric(QStyle::PM_TitleBarHeight, &options, sub);
}

// The child whose frame or content is in front at `point` of the MDI client.
QMdiSubWindow* SubWindowAt(QMdiArea* area, QPoint point) {
  // childAt gives the innermost widget, often the child's content, so the search climbs through
  // the parents to the enclosing subwindow. Over bare client it finds none and returns null.
  for (QWidget* widget = area->viewport()->childAt(point); widget != nullptr; widget = widget->parentWidget()) {
    if (auto* sub = qobject_cast<QMdiSubWindow*>(widget)) return sub;
  }
  return nullptr;
}

// Regression: cascading shrank every child to a stub showing its title and one row.
TEST(MdiFrameTest, CascadeStepsByATitleBarWithEachChildTwoThirdsOfTheClient) {
  TestApplication app;
  std::vector<RecordingWindow*> children;
  for (const char* title : {"one", "two", "three", "four"}) children.push_back(MakeChild(app, title));
  // The children start in mixed states: cascading must leave the minimised one alone, while the
  // maximised active one has to be restored and take part.
  RecordingWindow* minimised = MakeChild(app, "minimised");
  minimised->HWindow->subWindow->showMinimized();
  SendMessage(app.Frame()->ClientWnd->HWindow, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(children[1]->HWindow), 0);
  children[1]->HWindow->subWindow->showMaximized();
  ProcessPendingEvents();
  ASSERT_EQ(app.Frame()->GetActiveChild(), children[1]);

  app.Frame()->CascadeChildren();
  ProcessPendingEvents();

  QMdiArea* area = app.Frame()->ClientWnd->HWindow->mdiArea;
  const QSize client = area->viewport()->size();
  EXPECT_TRUE(minimised->HWindow->subWindow->isMinimized());
  EXPECT_EQ(app.Frame()->GetActiveChild(), children[1]);
  // The active child comes last, in front of the others, which keep their order.
  const std::vector<RecordingWindow*> cascaded = {children[0], children[2], children[3], children[1]};
  const int step = TitleBarHeight(children[0]->HWindow->subWindow);
  // Four children must fit without starting again at the corner: with a step of 24 they stand at
  // 0, 24, 48 and 72 both ways. That is why each offset is compared with the child directly
  // before.
  for (std::size_t i = 0; i < cascaded.size(); ++i) {
    QMdiSubWindow* sub = cascaded[i]->HWindow->subWindow;
    SCOPED_TRACE(cascaded[i]->Title);
    const QRect geometry = sub->geometry();
    EXPECT_FALSE(sub->isMaximized());
    EXPECT_GE(geometry.width(), client.width() * 2 / 3);
    EXPECT_GE(geometry.height(), client.height() * 2 / 3);
    EXPECT_TRUE(QRect(QPoint(0, 0), client).contains(geometry));
    if (i > 0) {
      const QRect before = cascaded[i - 1]->HWindow->subWindow->geometry();
      EXPECT_EQ(geometry.topLeft() - before.topLeft(), QPoint(step, step)) << "title bar " << step;
      // The content's y within its frame is the height of the whole band above it, border
      // included, which can be more than the style's title bar alone.
      EXPECT_GE(geometry.top() - before.top(), sub->widget()->y());  // the whole title band shows
    }
    // Its title is in front in the middle of its title bar.
    const QPoint title(geometry.center().x(), geometry.top() + sub->widget()->y() / 2);
    EXPECT_EQ(SubWindowAt(area, title), sub);
  }
  // The stacking order runs from the back to the front, so the last entry is the topmost child.
  EXPECT_EQ(area->subWindowList(QMdiArea::StackingOrder).back(), children[1]->HWindow->subWindow);
}

TEST(MdiFrameTest, CascadeStartsAgainAtTheTopLeftWhenTheNextChildWouldLeaveTheClient) {
  TestApplication app;
  std::vector<RecordingWindow*> children;
  for (int i = 0; i < 16; ++i) children.push_back(MakeChild(app, "child " + std::to_string(i)));
  app.Frame()->CascadeChildren();
  ProcessPendingEvents();

  QMdiArea* area = app.Frame()->ClientWnd->HWindow->mdiArea;
  const QRect client(QPoint(0, 0), area->viewport()->size());
  // Counts the returns to the corner. At least one is required at the end, since otherwise the
  // client would have held all 16 children in one run and the rule would go unchecked.
  int wraps = 0;
  for (std::size_t i = 0; i < children.size(); ++i) {
    SCOPED_TRACE(children[i]->Title);
    const QRect geometry = children[i]->HWindow->subWindow->geometry();
    EXPECT_TRUE(client.contains(geometry));
    // Each step goes as far right as down and each new run begins at the corner itself, so x and y
    // stay equal. Newly made children differ: their later columns start further right.
    EXPECT_EQ(geometry.x(), geometry.y());
    if (i == 0) {
      EXPECT_EQ(geometry.topLeft(), QPoint(0, 0));
    } else if (geometry.topLeft() == QPoint(0, 0)) {
      ++wraps;
      // Only when one more step would have left the client.
      const QRect before = children[i - 1]->HWindow->subWindow->geometry();
      const int step = TitleBarHeight(children[i]->HWindow->subWindow);
      // Moves the previous child's rectangle one step on to see whether it would still fit. In a
      // client 400 high with children 266 high and a step of 24, a top of 120 ends at 386 and
      // fits, while 144 would end at 410, so the seventh child returns to the corner.
      EXPECT_FALSE(client.contains(before.translated(step, step)));
    }
  }
  EXPECT_GE(wraps, 1);
}

TEST(MdiFrameTest, CascadeOfAScrolledClientPlacesEveryChildInView) {
  TestApplication app;
  RecordingWindow* first = MakeChild(app, "first");
  RecordingWindow* far = MakeChild(app, "far");
  far->HWindow->subWindow->move(0, 2000);  // the client scrolls to reach it
  ProcessPendingEvents();
  QMdiArea* area = app.Frame()->ClientWnd->HWindow->mdiArea;
  // Scrolling to the end shifts the subwindows within the viewport, so their positions no longer
  // count from the top of the scrolled contents. The cascade has to cope with that offset.
  area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
  ProcessPendingEvents();
  // Without a real scroll offset the cascade would have nothing to undo and the checks below would
  // prove little.
  ASSERT_GT(area->verticalScrollBar()->value(), 0);

  app.Frame()->CascadeChildren();
  ProcessPendingEvents();

  const QRect client(QPoint(0, 0), area->viewport()->size());
  EXPECT_EQ(first->HWindow->subWindow->pos(), QPoint(0, 0));
  for (RecordingWindow* child : {first, far}) {
    SCOPED_TRACE(child->Title);
    EXPECT_TRUE(client.contains(child->HWindow->subWindow->geometry()));
  }
  // Nothing is left to scroll to.
  EXPECT_EQ(area->verticalScrollBar()->value(), 0);
  EXPECT_EQ(area->verticalScrollBar()->maximum(), 0);
}

// The top left corners of `children`, in order.
std::vector<QPoint> PlacesOf(const std::vector<RecordingWindow*>& children) {
  std::vector<QPoint> places;
  for (RecordingWindow* child : children) places.push_back(child->HWindow->subWindow->pos());
  return places;
}

// Children placed by the client walk down and right a title bar at a time; where the next would
// leave the client, a new column starts at the top one step right of the one before. No two share
// a place, so no title bar lies exactly over another.
TEST(MdiFrameTest, NewChildrenWalkOnInColumnsWithoutLandingOnEachOther) {
  TestApplication app;
  std::vector<RecordingWindow*> children;
  for (int i = 0; i < 40; ++i) children.push_back(MakeChild(app, "child " + std::to_string(i)));
  QMdiArea* area = app.Frame()->ClientWnd->HWindow->mdiArea;
  const QRect client(QPoint(0, 0), area->viewport()->size());
  const int step = TitleBarHeight(children[0]->HWindow->subWindow);
  const std::vector<QPoint> places = PlacesOf(children);
  EXPECT_EQ(places[0], QPoint(0, 0));
  int columns = 1;
  QPoint columnStart(0, 0);
  for (std::size_t i = 1; i < children.size(); ++i) {
    SCOPED_TRACE(children[i]->Title);
    const QRect geometry = children[i]->HWindow->subWindow->geometry();
    EXPECT_TRUE(client.contains(geometry));
    // Compares with every earlier child, not just the previous one, since a later column could
    // cross the places of an earlier one.
    for (std::size_t j = 0; j < i; ++j) EXPECT_NE(places[i], places[j]) << "on top of child " << j;
    // The ordinary case, one step down and right, needs no further check. With a step of 24, (48,
    // 48) is followed by (72, 72); any other place must be a column start.
    if (places[i] == places[i - 1] + QPoint(step, step)) continue;
    // A new column: the one before reached the bottom or the right.
    const QRect before = children[i - 1]->HWindow->subWindow->geometry();
    EXPECT_FALSE(client.contains(before.translated(step, step)));
    // Columns start along the top edge: with a step of 24 at (0, 0), (24, 0), (48, 0) and so on.
    // Each is measured from the previous column's start, not from the last child.
    EXPECT_EQ(places[i], columnStart + QPoint(step, 0));
    columnStart = places[i];
    ++columns;
  }
  // Three columns mean that two starts were checked, the second of them counted from a start other
  // than the corner.
  EXPECT_GE(columns, 3);
  // The newest is in front, its whole title bar showing.
  QMdiSubWindow* newest = children.back()->HWindow->subWindow;
  const QPoint title(newest->geometry().center().x(), newest->y() + step / 2);
  EXPECT_EQ(SubWindowAt(area, title), newest);
}

TEST(MdiFrameTest, ANewChildWalksOnPastTheOthersAndStartsAtTheTopLeftAgainWhenAllAreClosed) {
  TestApplication app;
  std::vector<RecordingWindow*> children;
  for (int i = 0; i < 4; ++i) children.push_back(MakeChild(app, "child " + std::to_string(i)));
  const int step = TitleBarHeight(children[0]->HWindow->subWindow);
  // Leaves a gap at one step while children 0, 2 and 3 still hold zero, two and three steps.
  children[1]->ShutDownWindow();
  ProcessPendingEvents();
  // Past the newest rather than over the others, in the gap or on the place of a child gone.
  RecordingWindow* next = MakeChild(app, "next");
  EXPECT_EQ(next->HWindow->subWindow->pos(), QPoint(4 * step, 4 * step));
  next->ShutDownWindow();
  children[3]->ShutDownWindow();
  ProcessPendingEvents();
  RecordingWindow* again = MakeChild(app, "again");
  // With `next` and child 3 gone, the newest child left is number 2 at two steps, so the walk goes
  // on at three.
  EXPECT_EQ(again->HWindow->subWindow->pos(), QPoint(3 * step, 3 * step));

  // A child moved away, minimised or maximised holds no place.
  children[2]->HWindow->subWindow->move(300, 7);
  again->HWindow->subWindow->showMinimized();
  ProcessPendingEvents();
  // Only child 0 still holds a place, the corner: child 2 was dragged off the walk and `again` is
  // minimised. The new child therefore goes one step on from the corner.
  EXPECT_EQ(MakeChild(app, "after the moved one")->HWindow->subWindow->pos(), QPoint(step, step));

  EXPECT_TRUE(app.Frame()->CloseChildren());
  ProcessPendingEvents();
  EXPECT_EQ(MakeChild(app, "alone")->HWindow->subWindow->pos(), QPoint(0, 0));
}

// Once every place is taken, a new child takes a place freed before it or, with none free, the one
// least taken: it lands on another child only when the client holds no free place.
TEST(MdiFrameTest, WithEveryPlaceTakenANewChildTakesAFreedPlace) {
  TestApplication app;
  // A small frame holds few places, so they run out after a moderate number of children.
  app.Frame()->HWindow->outer->resize(520, 400);
  ProcessPendingEvents();
  std::vector<RecordingWindow*> children;
  std::vector<QPoint> places;
  std::size_t repeated = 0;
  // Stops at the first child that lands on a taken place; 400 is only a limit in case none ever
  // does.
  for (int i = 0; i < 400 && repeated == 0; ++i) {
    children.push_back(MakeChild(app, "child " + std::to_string(i)));
    const QPoint place = children.back()->HWindow->subWindow->pos();
    // Holds the index of the child that repeats a place. The first child has no earlier place to
    // repeat, so 0 can stand for none yet.
    if (std::find(places.begin(), places.end(), place) != places.end()) repeated = children.size() - 1;
    places.push_back(place);
  }
  ASSERT_GT(repeated, 8u) << "more places than the eight a small client held";
  EXPECT_EQ(places[repeated], QPoint(0, 0)) << "all taken once: the first again";
  children[5]->ShutDownWindow();
  ProcessPendingEvents();
  // Child 5 was alone on its place, so closing it leaves the only free one, which goes before any
  // second layer.
  EXPECT_EQ(MakeChild(app, "freed")->HWindow->subWindow->pos(), places[5]);
  // Everything is taken again. The corner already holds two children, so the first place with only
  // one is that of child 1.
  EXPECT_EQ(MakeChild(app, "second layer")->HWindow->subWindow->pos(), places[1]);
}

TEST(MdiFrameTest, MdiActivateBringsAChildForward) {
  TestApplication app;
  RecordingWindow* first = MakeChild(app, "first");
  MakeChild(app, "second");
  SendMessage(app.Frame()->ClientWnd->HWindow, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(first->HWindow), 0);
  EXPECT_EQ(app.Frame()->GetActiveChild(), first);
}

// The caption of the child the Window popup checks as it opens, "" when it checks none.
std::string CheckedInWindowMenu(TestApplication& app) {
  HMENU window = GetSubMenu(GetMenu(app.Frame()->HWindow), app.Frame()->ChildMenuPos);
  // The ticks are read as the popup opens; sending its signal does that work without showing a
  // menu on screen.
  emit window->menu->aboutToShow();
  std::string checked;
  for (QAction* action : window->menu->actions()) {
    // Drops the mnemonic, digit and space in front of the caption: "&1 first" becomes "first".
    // This holds for the one-digit numbers of the listed children.
    if (action->isCheckable() && action->isChecked()) checked = action->text().mid(3).toStdString();
  }
  return checked;
}

// Regression: minimising the active child left it active; the next child not minimised takes over.
TEST(MdiFrameTest, MinimisingTheActiveChildActivatesTheNextOneNotMinimised) {
  // The same checks run for a minimise that comes through the toolkit's message and for one that
  // starts in Qt, as the user can cause either. `how` names the way in a failure's trace.
  struct Case {
    const char* how;
    void (*minimise)(RecordingWindow*);
  };
  const Case cases[] = {
      {"system command", [](RecordingWindow* child) { SendMessage(child->HWindow, WM_SYSCOMMAND, SC_MINIMIZE, 0); }},
      {"title bar button", [](RecordingWindow* child) { child->HWindow->subWindow->showMinimized(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    // Made anew for each way, so neither the stacking order nor minimised children carry over.
    TestApplication app;
    RecordingWindow* first = MakeChild(app, "first");
    RecordingWindow* second = MakeChild(app, "second");
    RecordingWindow* third = MakeChild(app, "third");
    // From the back to the front: third, first, second. The child behind the front one is first,
    // while the next in the order they were made would be third.
    app.Frame()->ActivateChild(first);
    app.Frame()->ActivateChild(second);
    ProcessPendingEvents();
    ASSERT_EQ(app.Frame()->GetActiveChild(), second);

    c.minimise(second);
    ProcessPendingEvents();
    EXPECT_TRUE(second->HWindow->subWindow->isMinimized());
    EXPECT_EQ(app.Frame()->GetActiveChild(), first);
    // Keyboard focus has to move along with the activation; otherwise keys would still go to the
    // minimised child.
    EXPECT_EQ(GetFocus(), first->HWindow);
    EXPECT_EQ(CheckedInWindowMenu(app), "first");

    c.minimise(first);
    ProcessPendingEvents();
    EXPECT_EQ(app.Frame()->GetActiveChild(), third) << "passed over the minimised second";
    EXPECT_EQ(GetFocus(), third->HWindow);
    EXPECT_EQ(CheckedInWindowMenu(app), "third");

    // The last child not minimised: nothing else can take over, so it stays active.
    c.minimise(third);
    ProcessPendingEvents();
    EXPECT_TRUE(third->HWindow->subWindow->isMinimized());
    EXPECT_EQ(app.Frame()->GetActiveChild(), third);
    EXPECT_EQ(CheckedInWindowMenu(app), "third");
  }
}

TEST(MdiFrameTest, SystemCloseOfAChildClosesOnlyIt) {
  TestApplication app;
  RecordingWindow* first = MakeChild(app, "first");
  MakeChild(app, "second");
  // The close starts in Qt, not in the toolkit, so the frame has to take the child off its own
  // list in response.
  first->HWindow->subWindow->close();  // the title bar's Close
  ProcessPendingEvents();
  ASSERT_EQ(app.Frame()->GetChildren().size(), 1u);
  EXPECT_EQ(app.Frame()->GetChildren()[0]->Title, "second");
}

TEST(MdiFrameTest, MenuItemsFollowTheirTemplateAndEnableByCommand) {
  TestApplication app;
  HMENU bar = GetMenu(app.Frame()->HWindow);
  ASSERT_NE(bar, nullptr);
  HMENU window = GetSubMenu(bar, 1);
  EXPECT_EQ(GetMenuString(window, 4002, MF_BYCOMMAND), "&Grayed");
  EXPECT_EQ(GetMenuState(window, 4002, MF_BYCOMMAND), static_cast<int>(MF_GRAYED));
  // Returns the state before the change, hence grayed here and enabled only in the query that
  // follows. An unknown command gives -1, which is no valid state.
  EXPECT_EQ(EnableMenuItem(window, 4002, MF_BYCOMMAND | MF_ENABLED), static_cast<int>(MF_GRAYED));
  EXPECT_EQ(GetMenuState(window, 4002, MF_BYCOMMAND), static_cast<int>(MF_ENABLED));
  EXPECT_EQ(EnableMenuItem(window, 9999, MF_BYCOMMAND), -1);
}

TEST(MdiFrameTest, ItemsInsertedIntoAPopupTakeTheirPlaceAndSendTheirCommand) {
  TestApplication app;
  const HMENU file = GetSubMenu(GetMenu(app.Frame()->HWindow), 0);
  ASSERT_EQ(GetMenuItemCount(file), 2);
  // The positions count the items as they stand at each call. The separator goes between the
  // template's two items, the next insert lands behind it and before Exit, and 99, being past the
  // end, appends.
  ASSERT_TRUE(InsertMenu(file, 1, MF_BYPOSITION | MF_SEPARATOR, 0, ""));
  ASSERT_TRUE(InsertMenu(file, 2, MF_BYPOSITION | MF_STRING, kSampleCommand + 10, "&1 inserted"));
  ASSERT_TRUE(InsertMenu(file, 99, MF_BYPOSITION | MF_STRING | MF_GRAYED, kSampleCommand + 11, "&2 last"));
  // The menu bar takes no inserted items, only its popups do.
  EXPECT_FALSE(InsertMenu(GetMenu(app.Frame()->HWindow), 0, MF_BYPOSITION, 1, "bar"));
  const std::vector<UINT> ids = {kSampleCommand, 0, kSampleCommand + 10, CM_EXIT, kSampleCommand + 11};
  ASSERT_EQ(GetMenuItemCount(file), 5);
  for (int position = 0; position < 5; ++position) {
    SCOPED_TRACE(position);
    EXPECT_EQ(GetMenuItemID(file, position), ids[static_cast<std::size_t>(position)]);
  }
  EXPECT_EQ(GetMenuString(file, kSampleCommand + 10, MF_BYCOMMAND), "&1 inserted");
  EXPECT_EQ(GetMenuState(file, kSampleCommand + 11, MF_BYCOMMAND), static_cast<int>(MF_GRAYED));
  // The Qt menu must show the same items in the same order as the toolkit's own records, so both
  // sides are checked after inserting and again after deleting.
  const QList<QAction*> shown = file->menu->actions();
  ASSERT_EQ(shown.size(), 5);
  EXPECT_TRUE(shown[1]->isSeparator());
  EXPECT_EQ(shown[2]->text(), "&1 inserted");

  EXPECT_TRUE(DeleteMenu(file, kSampleCommand + 10, MF_BYCOMMAND));
  // The first call removed the item, so the same command is no longer found.
  EXPECT_FALSE(DeleteMenu(file, kSampleCommand + 10, MF_BYCOMMAND));
  EXPECT_TRUE(DeleteMenu(file, 1, MF_BYPOSITION));
  EXPECT_EQ(GetMenuItemCount(file), 3);
  EXPECT_EQ(GetMenuItemID(file, 1), CM_EXIT);
  ProcessPendingEvents();
  EXPECT_EQ(file->menu->actions().size(), 3);

  // An inserted item sends its command to the frame as a template's item does.
  ASSERT_TRUE(InsertMenu(file, 0, MF_BYPOSITION | MF_STRING, CM_EXIT, "&Quit"));
  // Exit now stands in the popup twice. Triggering the front action makes sure that the inserted
  // one, not the template's, ends the frame.
  file->menu->actions().front()->trigger();
  EXPECT_EQ(app.Frame()->HWindow, nullptr);
}

TEST(MdiFrameTest, MenuCommandsReachTheFrameAndExitEndsIt) {
  TestApplication app;
  SendMessage(app.Frame()->HWindow, WM_COMMAND, CM_EXIT, 0);
  EXPECT_EQ(app.Frame()->HWindow, nullptr);  // the element is gone; the object stays with the app
}

}  // namespace

namespace {

// The texts of the child list at the end of the Window popup as it opens, after its separator.
std::vector<std::string> ChildListShown(TestApplication& app) {
  HMENU window = GetSubMenu(GetMenu(app.Frame()->HWindow), app.Frame()->ChildMenuPos);
  // The child list is brought up to date as the popup opens, so it must be opened like this before
  // `childItems` is read.
  emit window->menu->aboutToShow();
  std::vector<std::string> texts;
  // A QPointer turns null when its action is deleted, so entries whose action is gone are skipped.
  for (const QPointer<QAction>& action : window->childItems) {
    if (action && !action->isSeparator()) texts.push_back(action->text().toStdString());
  }
  return texts;
}

// Searches the list as it stands without opening the popup, so a test calls ChildListShown first.
// Returns null when no item has exactly this text, mnemonic included.
QAction* ChildListItem(TestApplication& app, const std::string& text) {
  HMENU window = GetSubMenu(GetMenu(app.Frame()->HWindow), app.Frame()->ChildMenuPos);
  for (const QPointer<QAction>& action : window->childItems) {
    if (action && action->text().toStdString() == text) return action;
  }
  return nullptr;
}

}  // namespace

TEST(MdiChildListTest, NineChildrenAreListedThenMoreWindows) {
  struct Case {
    int children;
    bool more;
  };
  // 9 is the most that fits without the extra item and 10 the first count that needs it. With 45
  // the list must not grow any further.
  for (const Case& c : {Case{9, false}, Case{10, true}, Case{45, true}}) {
    SCOPED_TRACE(std::to_string(c.children) + " children");
    TestApplication app;
    for (int n = 1; n <= c.children; ++n) MakeChild(app, "child " + std::to_string(n));
    std::vector<std::string> expected;
    // The digit doubles as the mnemonic, so the third child reads "&3 child 3".
    for (int n = 1; n <= 9; ++n) expected.push_back("&" + std::to_string(n) + " child " + std::to_string(n));
    if (c.more) expected.push_back("&More Windows...");
    EXPECT_EQ(ChildListShown(app), expected);
  }
}

TEST(MdiChildListTest, AnAmpersandInACaptionIsShownAsItself) {
  TestApplication app;
  MakeChild(app, "fish & chips");
  // In menu text a single ampersand marks the mnemonic and a doubled one shows as itself, so the
  // caption's own has to be doubled.
  EXPECT_EQ(ChildListShown(app), std::vector<std::string>{"&1 fish && chips"});
}

TEST(MdiChildListTest, MoreWindowsListsEveryChildAndActivatesTheOneChosen) {
  TestApplication app;
  std::vector<RecordingWindow*> children;
  for (int n = 1; n <= 15; ++n) children.push_back(MakeChild(app, "Search Results - zmodem (" + std::to_string(n) + ")"));
  app.Frame()->ActivateChild(children[3]);
  // Called only to open the popup and so build the list; the texts it returns are not needed here.
  ChildListShown(app);
  QAction* more = ChildListItem(app, "&More Windows...");
  ASSERT_NE(more, nullptr);
  std::vector<std::string> listed;
  // Not an index a list could report, so a hook that never ran shows up as a mismatch below.
  int selectedAtFirst = -2;
  int dialogs = 0;
  SetModalIdleHook([&](TDialog& dialog) {
    ++dialogs;
    auto* list = dynamic_cast<TWindowListDialog*>(&dialog);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(GetWindowText(dialog.HWindow), "Select Window");
    listed = list->Captions();
    selectedAtFirst = list->GetSelection();
    // Down from the chosen one, then Enter, as the keyboard chooses.
    list->Select(11);
    SendKeyForTesting(dialog.HWindow, VK_DOWN, 0);
    SendKeyForTesting(dialog.HWindow, VK_RETURN, 0);
  });
  // Runs the whole modal dialog and returns only when the hook's Enter has closed it, so `listed`
  // and the other values are filled in by then.
  more->trigger();
  SetModalIdleHook(nullptr);
  EXPECT_EQ(dialogs, 1);
  ASSERT_EQ(listed.size(), 15u);
  for (std::size_t n = 0; n < listed.size(); ++n) EXPECT_EQ(listed[n], children[n]->Title);
  EXPECT_EQ(selectedAtFirst, 3) << "the active child is chosen at first";
  EXPECT_EQ(app.Frame()->GetActiveChild(), children[12]);
}

TEST(MdiChildListTest, MoreWindowsCancelledLeavesTheActiveChild) {
  TestApplication app;
  std::vector<RecordingWindow*> children;
  for (int n = 1; n <= 12; ++n) children.push_back(MakeChild(app, "child " + std::to_string(n)));
  SetModalIdleHook([&](TDialog& dialog) {
    // Moves the selection off the active child, so that Escape has a different choice to discard.
    if (auto* list = dynamic_cast<TWindowListDialog*>(&dialog)) list->Select(0);
    SendKeyForTesting(dialog.HWindow, VK_ESCAPE, 0);
  });
  // Sent straight to the frame as the menu item would send it, so no popup has to be opened.
  SendMessage(app.Frame()->HWindow, WM_COMMAND, CM_MOREWINDOWS, 0);
  SetModalIdleHook(nullptr);
  EXPECT_EQ(app.Frame()->GetActiveChild(), children.back());
}

TEST(MdiTileTest, TooManyChildrenTileWhatFitsAndCascadeTheRest) {
  TestApplication app;
  std::vector<RecordingWindow*> children;
  for (int n = 1; n <= 45; ++n) children.push_back(MakeChild(app, "child " + std::to_string(n)));
  // The message returns how many children were tiled; the ones from that index on, in the order
  // they were made, are cascaded.
  const int tiled = static_cast<int>(SendMessage(app.Frame()->ClientWnd->HWindow, WM_MDITILE, MDITILE_HORIZONTAL, 0));
  ProcessPendingEvents();
  // Both bounds are needed: several tiles to compare with each other, and some children left over
  // for the cascade.
  ASSERT_GT(tiled, 1);
  ASSERT_LT(tiled, 45);
  RECT area;
  GetClientRect(app.Frame()->ClientWnd->HWindow, &area);
  // Tiles are measured in rows of the fixed font; the check below requires each content area to be
  // at least four rows high.
  const int rowHeight = QFontMetrics(OemFixedFont()).height();
  int expectedTop = 0;
  for (int n = 0; n < tiled; ++n) {
    SCOPED_TRACE("tile " + std::to_string(n + 1));
    QMdiSubWindow* sub = children[static_cast<std::size_t>(n)]->HWindow->subWindow;
    EXPECT_EQ(sub->x(), 0);
    EXPECT_EQ(sub->width(), area.right);
    EXPECT_EQ(sub->y(), expectedTop);
    expectedTop = sub->y() + sub->height();
    EXPECT_GE(sub->widget()->height(), 4 * rowHeight) << "each tile shows some rows, not only a title bar";
  }
  EXPECT_EQ(expectedTop, area.bottom);
  QStyleOptionTitleBar options;
  options.initFrom(children[0]->HWindow->subWindow);
  const int titleBar = app.Frame()->ClientWnd->HWindow->mdiArea->style()->pixelMetric(QStyle::PM_TitleBarHeight, &options);
  const int scrollBar = app.Frame()->ClientWnd->HWindow->mdiArea->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  // A tile needs a title bar, four rows and a scroll bar. With 24 + 64 + 16 = 104 in a client 700
  // high, six tiles get 116 each, while seven would get only 100, so six is the most.
  EXPECT_LT(area.bottom / (tiled + 1), titleBar + 4 * rowHeight + scrollBar) << "one more tile would not have fitted";
  for (int n = tiled; n < 45; ++n) {
    SCOPED_TRACE("cascaded " + std::to_string(n + 1));
    QMdiSubWindow* sub = children[static_cast<std::size_t>(n)]->HWindow->subWindow;
    EXPECT_EQ(sub->width(), area.right * 2 / 3);
    EXPECT_EQ(sub->height(), area.bottom * 2 / 3);
  }
  QMdiSubWindow* first = children[static_cast<std::size_t>(tiled)]->HWindow->subWindow;
  QMdiSubWindow* second = children[static_cast<std::size_t>(tiled) + 1]->HWindow->subWindow;
  // The cascade begins at the corner of the client, over the tiles, not below them.
  EXPECT_EQ(first->pos(), QPoint(0, 0));
  EXPECT_GT(second->y(), first->y());
  EXPECT_EQ(app.Frame()->GetActiveChild(), children.back()) << "the active child stays active";
}

TEST(MdiTileTest, AWorkspaceTooSmallForOneTileTilesNothing) {
  TestApplication app;
  RecordingWindow* child = MakeChild(app, "only");
  // At this height the client has no room for even one title bar with its rows.
  app.Frame()->HWindow->outer->resize(400, 60);
  ProcessPendingEvents();
  // Taken after the resize, so any later difference can only come from the tiling request.
  const QRect before = child->HWindow->subWindow->geometry();
  // Zero tiles also means no cascade: the child keeps its place and size instead of being moved as
  // a leftover.
  EXPECT_EQ(SendMessage(app.Frame()->ClientWnd->HWindow, WM_MDITILE, MDITILE_HORIZONTAL, 0), 0);
  EXPECT_EQ(child->HWindow->subWindow->geometry(), before);
}
