// The MDI frame and client: children, closing all or none, tiling and the child list.
#include <memory>
#include <gtest/gtest.h>

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>

#include "toolkit/qt/elements.h"
#include "toolkit/system.h"
#include "toolkit/testing.h"
#include "tests/toolkit/toolkit_test_support.h"

namespace {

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
  EXPECT_FALSE(app.Frame()->CloseChildren());
  EXPECT_NE(first->HWindow, nullptr);
  EXPECT_EQ(app.Frame()->GetChildren().size(), 2u);

  refusing->mayClose = true;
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
  GetClientRect(app.Frame()->ClientWnd->HWindow, &area);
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

TEST(MdiFrameTest, VerticalTilingPlacesWindowsSideBySide) {
  TestApplication app;
  RecordingWindow* left = MakeChild(app, "left");
  RecordingWindow* right = MakeChild(app, "right");
  app.Frame()->TileChildren();
  const QRect leftGeometry = left->HWindow->subWindow->geometry();
  const QRect rightGeometry = right->HWindow->subWindow->geometry();
  EXPECT_EQ(leftGeometry.x(), 0);
  EXPECT_EQ(rightGeometry.x(), leftGeometry.width());
  EXPECT_EQ(leftGeometry.height(), rightGeometry.height());
}

TEST(MdiFrameTest, MdiActivateBringsAChildForward) {
  TestApplication app;
  RecordingWindow* first = MakeChild(app, "first");
  MakeChild(app, "second");
  SendMessage(app.Frame()->ClientWnd->HWindow, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(first->HWindow), 0);
  EXPECT_EQ(app.Frame()->GetActiveChild(), first);
}

TEST(MdiFrameTest, SystemCloseOfAChildClosesOnlyIt) {
  TestApplication app;
  RecordingWindow* first = MakeChild(app, "first");
  MakeChild(app, "second");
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
  EXPECT_EQ(EnableMenuItem(window, 4002, MF_BYCOMMAND | MF_ENABLED), static_cast<int>(MF_GRAYED));
  EXPECT_EQ(GetMenuState(window, 4002, MF_BYCOMMAND), static_cast<int>(MF_ENABLED));
  EXPECT_EQ(EnableMenuItem(window, 9999, MF_BYCOMMAND), -1);
}

TEST(MdiFrameTest, ItemsInsertedIntoAPopupTakeTheirPlaceAndSendTheirCommand) {
  TestApplication app;
  const HMENU file = GetSubMenu(GetMenu(app.Frame()->HWindow), 0);
  ASSERT_EQ(GetMenuItemCount(file), 2);
  ASSERT_TRUE(InsertMenu(file, 1, MF_BYPOSITION | MF_SEPARATOR, 0, ""));
  ASSERT_TRUE(InsertMenu(file, 2, MF_BYPOSITION | MF_STRING, kSampleCommand + 10, "&1 inserted"));
  ASSERT_TRUE(InsertMenu(file, 99, MF_BYPOSITION | MF_STRING | MF_GRAYED, kSampleCommand + 11, "&2 last"));
  EXPECT_FALSE(InsertMenu(GetMenu(app.Frame()->HWindow), 0, MF_BYPOSITION, 1, "bar"));
  const std::vector<UINT> ids = {kSampleCommand, 0, kSampleCommand + 10, CM_EXIT, kSampleCommand + 11};
  ASSERT_EQ(GetMenuItemCount(file), 5);
  for (int position = 0; position < 5; ++position) {
    SCOPED_TRACE(position);
    EXPECT_EQ(GetMenuItemID(file, position), ids[static_cast<std::size_t>(position)]);
  }
  EXPECT_EQ(GetMenuString(file, kSampleCommand + 10, MF_BYCOMMAND), "&1 inserted");
  EXPECT_EQ(GetMenuState(file, kSampleCommand + 11, MF_BYCOMMAND), static_cast<int>(MF_GRAYED));
  const QList<QAction*> shown = file->menu->actions();
  ASSERT_EQ(shown.size(), 5);
  EXPECT_TRUE(shown[1]->isSeparator());
  EXPECT_EQ(shown[2]->text(), "&1 inserted");

  EXPECT_TRUE(DeleteMenu(file, kSampleCommand + 10, MF_BYCOMMAND));
  EXPECT_FALSE(DeleteMenu(file, kSampleCommand + 10, MF_BYCOMMAND));
  EXPECT_TRUE(DeleteMenu(file, 1, MF_BYPOSITION));
  EXPECT_EQ(GetMenuItemCount(file), 3);
  EXPECT_EQ(GetMenuItemID(file, 1), CM_EXIT);
  ProcessPendingEvents();
  EXPECT_EQ(file->menu->actions().size(), 3);

  // An inserted item sends its command to the frame as a template's item does.
  ASSERT_TRUE(InsertMenu(file, 0, MF_BYPOSITION | MF_STRING, CM_EXIT, "&Quit"));
  file->menu->actions().front()->trigger();
  EXPECT_EQ(app.Frame()->HWindow, nullptr);
}

TEST(MdiFrameTest, MenuCommandsReachTheFrameAndExitEndsIt) {
  TestApplication app;
  SendMessage(app.Frame()->HWindow, WM_COMMAND, CM_EXIT, 0);
  EXPECT_EQ(app.Frame()->HWindow, nullptr);  // the element is gone; the object stays with the app
}

}  // namespace
