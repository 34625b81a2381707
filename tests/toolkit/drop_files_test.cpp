// Drops: the files of a drop reach a window that takes them as one WM_DROPFILES after the drop, in
// the order dropped; a window that refuses drops, or a drag without files, gets nothing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QMimeData>

#include "tests/toolkit/toolkit_test_support.h"
#include "toolkit/drop_files.h"
#include "toolkit/qt/elements.h"
#include "toolkit/system.h"
#include "toolkit/testing.h"

namespace {

// A frame that records the files of every drop it is given.
class DropFrame : public TMDIFrame {
 public:
  // ChildMenuPos counts popups of the menu bar from zero, so 1 gives the child windows the second
  // one.
  DropFrame() : TMDIFrame("Drop Frame", kTestMenuId) { ChildMenuPos = 1; }
  // One entry per message received: the outer size counts messages, the inner size counts files.
  std::vector<std::vector<std::string>> drops;

 protected:
  // Only WM_DROPFILES on the message route is kept here. Everything else must go on to TMDIFrame,
  // or the frame would stop answering its ordinary messages and commands.
  bool DispatchResponse(ResponseRoute route, UINT number, TMessage& msg) override {
    if (route == ResponseRoute::Message && number == WM_DROPFILES) {
      const auto drop = reinterpret_cast<HDROP>(msg.WParam);
      std::vector<std::string> files;
      // With kDropFileCount in place of an index, the call returns how many files the drop holds.
      const UINT count = DragQueryFile(drop, kDropFileCount, nullptr);
      for (UINT index = 0; index < count; ++index) {
        std::string path;
        const UINT length = DragQueryFile(drop, index, &path);
        // The length counts the characters of the path without a terminator: "/srv/bbs/first.txt"
        // gives 18.
        EXPECT_EQ(length, path.size());
        files.push_back(path);
      }
      // The index just past the last file yields zero: with two files, 0 and 1 are valid and 2 is
      // not.
      EXPECT_EQ(DragQueryFile(drop, count, nullptr), 0u);
      drops.push_back(files);
      return true;
    }
    return TMDIFrame::DispatchResponse(route, number, msg);
  }
};

class DropApplication : public TApplication {
 public:
  DropApplication() : TApplication("Drop Test", argc, nullptr) {
    RegisterTestResources();
    // Resources are registered first because the frame is built with kTestMenuId. In this
    // constructor's body virtual calls already resolve to DropApplication, so start-up makes a
    // DropFrame, which the cast in Frame() relies on.
    InitInstance();
    ProcessPendingEvents();
  }
  void InitMainWindow() override { MainWindow = new DropFrame; }
  DropFrame& Frame() { return *static_cast<DropFrame*>(MainWindow); }

 private:
  int argc = 0;
};

TEST(DropFilesTest, TheFilesOfADropArriveTogetherAfterTheDrop) {
  DropApplication app;
  DragAcceptFiles(app.Frame().HWindow, TRUE);
  DropFilesForTesting(app.Frame().HWindow, {"/srv/bbs/first.txt", "/srv/bbs/second one.lst"});
  EXPECT_TRUE(app.Frame().drops.empty()) << "posted, not handled inside the drop";
  ProcessPendingEvents();
  // Both files must share one message; a message for each file would make this 2.
  ASSERT_EQ(app.Frame().drops.size(), 1u);
  EXPECT_EQ(app.Frame().drops[0], (std::vector<std::string>{"/srv/bbs/first.txt", "/srv/bbs/second one.lst"}));
}

TEST(DropFilesTest, ADropOnAChildReachesTheFrame) {
  DropApplication app;
  // Only the frame is told to accept, so a drag over the child has to climb to its parent.
  DragAcceptFiles(app.Frame().HWindow, TRUE);
  auto* child = new RecordingWindow(&app.Frame(), "child", true);
  ASSERT_EQ(app.MakeWindow(std::unique_ptr<TWindow>(child)), child);
  ProcessPendingEvents();
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile("/srv/bbs/on-child.txt")});
  QWidget* surface = child->HWindow->client;
  const QPoint centre = surface->rect().center();
  // Qt hands a drag to the nearest widget that takes drops, from the one under the pointer up.
  QWidget* target = surface;
  while (target != nullptr && !target->acceptDrops()) target = target->parentWidget();
  ASSERT_EQ(target, app.Frame().HWindow->outer.data());
  // A drag event carries its position in the receiver's own coordinates, so the child's centre is
  // mapped to the frame's widget.
  QDragEnterEvent enter(surface->mapTo(target, centre), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  // sendEvent goes straight to the widget, whereas in a real drag Qt withholds the drop after a
  // refused enter, so acceptance is checked here.
  ASSERT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(surface->mapTo(target, centre)), Qt::CopyAction, &data, Qt::LeftButton,
                  Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
  ProcessPendingEvents();
  ASSERT_EQ(app.Frame().drops.size(), 1u);
  EXPECT_EQ(app.Frame().drops[0], std::vector<std::string>{"/srv/bbs/on-child.txt"});
}

TEST(DropFilesTest, AWindowThatRefusesDropsAndADragWithoutFilesGetNothing) {
  DropApplication app;
  // DragAcceptFiles has not been called yet, so this covers the state a new window starts in.
  DropFilesForTesting(app.Frame().HWindow, {"/srv/bbs/never.txt"});
  ProcessPendingEvents();
  EXPECT_TRUE(app.Frame().drops.empty());

  DragAcceptFiles(app.Frame().HWindow, TRUE);
  DragAcceptFiles(app.Frame().HWindow, FALSE);
  DropFilesForTesting(app.Frame().HWindow, {"/srv/bbs/refused.txt"});
  ProcessPendingEvents();
  EXPECT_TRUE(app.Frame().drops.empty());

  // Accepting is on again, so what follows can only be turned away for lack of files.
  DragAcceptFiles(app.Frame().HWindow, TRUE);
  QMimeData text;
  text.setText("just text");
  QWidget* outer = app.Frame().HWindow->outer;
  QDragEnterEvent enter(outer->rect().center(), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(outer, &enter);
  EXPECT_FALSE(enter.isAccepted());
  DropFilesForTesting(app.Frame().HWindow, {});
  ProcessPendingEvents();
  EXPECT_TRUE(app.Frame().drops.empty());
}

}  // namespace
