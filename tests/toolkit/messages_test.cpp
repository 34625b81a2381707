// Message routing by number with fall-back to the base and to default processing, and the
// translation of Qt input into messages.
#include <memory>
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include "toolkit/qt/elements.h"
#include "toolkit/system.h"
#include "toolkit/testing.h"
#include "tests/toolkit/toolkit_test_support.h"

namespace {

// Shared start for most of these tests: an application, and one recording child window with a
// scroller. The window pointer is borrowed, because MakeWindow takes the object over, so it may be
// used only while the window lives.
struct Fixture {
  TestApplication app;
  RecordingWindow* window;
  Fixture() {
    window = new RecordingWindow(app.Frame(), "recording", true);
    app.MakeWindow(std::unique_ptr<TWindow>(window));
    ProcessPendingEvents();
    // Creating and showing the window sends messages of its own through default processing. They
    // are dropped here so that a test can compare the whole list with just what it caused.
    window->defaulted.clear();
  }
  QWidget* Client() const { return window->HWindow->client; }
};

TEST(MessageRoutingTest, ResponsesAreFoundByNumberAndTheRestReachesDefault) {
  Fixture fixture;
  SendMessage(fixture.window->HWindow, WM_KEYDOWN, VK_DOWN, MAKELPARAM(3, 0));
  ASSERT_EQ(fixture.window->answered.size(), 1u);
  EXPECT_EQ(TKeyView(fixture.window->answered[0]).Key, VK_DOWN);
  EXPECT_EQ(TKeyView(fixture.window->answered[0]).Repeat, 3);

  SendMessage(fixture.window->HWindow, WM_KEYUP, VK_DOWN, 0);  // no response anywhere
  EXPECT_EQ(fixture.window->defaulted, std::vector<UINT>{WM_KEYUP});
}

TEST(MessageRoutingTest, CommandsWithoutAControlTakeTheCommandRoute) {
  Fixture fixture;
  // An lParam of 0 means that no control sent the command, so the number is looked up among the
  // OnCommand entries and CMSample answers.
  SendMessage(fixture.window->HWindow, WM_COMMAND, kSampleCommand, 0);
  ASSERT_EQ(fixture.window->answered.size(), 1u);
  EXPECT_EQ(fixture.window->answered[0].Message, static_cast<UINT>(WM_COMMAND));
  // The same number from a control is that control's notification, which this window does not take.
  SendMessage(fixture.window->HWindow, WM_COMMAND, kSampleCommand,
              reinterpret_cast<LPARAM>(fixture.window->HWindow));
  // Still the one entry from the first send.
  EXPECT_EQ(fixture.window->answered.size(), 1u);
}

TEST(MessageRoutingTest, TheBaseAnswersSizeForTheScroller) {
  Fixture fixture;
  // RecordingWindow has no entry for size messages, so the new page can only come from the classes
  // beneath it.
  fixture.Client()->resize(400, 401);
  ProcessPendingEvents();
  // (401 + 1) / 16 - 1 rows and (400 + 1) / 8 - 1 columns.
  EXPECT_EQ(fixture.window->Scroller->YPage, 24);
  EXPECT_EQ(fixture.window->Scroller->XPage, 49);
}

TEST(InputTranslationTest, KeysArriveWithTheirVirtualKeyAndARepeatCountOfOne) {
  Fixture fixture;
  const struct {
    int qtKey;
    WPARAM virtualKey;
  } cases[] = {{Qt::Key_Return, VK_RETURN}, {Qt::Key_Up, VK_UP},      {Qt::Key_Down, VK_DOWN},
               {Qt::Key_PageUp, VK_PRIOR},  {Qt::Key_PageDown, VK_NEXT}, {Qt::Key_Home, VK_HOME},
               {Qt::Key_End, VK_END},       {Qt::Key_Left, VK_LEFT},  {Qt::Key_Right, VK_RIGHT}};
  for (const auto& key : cases) {
    SCOPED_TRACE(key.virtualKey);
    fixture.window->answered.clear();
    QKeyEvent press(QEvent::KeyPress, key.qtKey, Qt::NoModifier);
    QApplication::sendEvent(fixture.Client(), &press);
    ASSERT_EQ(fixture.window->answered.size(), 1u);
    EXPECT_EQ(fixture.window->answered[0].Message, static_cast<UINT>(WM_KEYDOWN));
    EXPECT_EQ(TKeyView(fixture.window->answered[0]).Key, key.virtualKey);
    EXPECT_EQ(TKeyView(fixture.window->answered[0]).Repeat, 1);
  }
}

TEST(InputTranslationTest, ClicksArriveInClientCoordinatesAndDoubleClicksNeedTheClassStyle) {
  Fixture fixture;
  const QPointF at(17, 35);
  QMouseEvent press(QEvent::MouseButtonPress, at, fixture.Client()->mapToGlobal(at), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(fixture.Client(), &press);
  QMouseEvent twice(QEvent::MouseButtonDblClick, at, fixture.Client()->mapToGlobal(at), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(fixture.Client(), &twice);
  ASSERT_EQ(fixture.window->answered.size(), 2u);
  EXPECT_EQ(fixture.window->answered[0].Message, static_cast<UINT>(WM_LBUTTONDOWN));
  EXPECT_EQ(TPointView(fixture.window->answered[0]).X, 17);
  EXPECT_EQ(TPointView(fixture.window->answered[0]).Y, 35);
  // Without CS_DBLCLKS in its class the second click is a plain one.
  EXPECT_EQ(fixture.window->answered[1].Message, static_cast<UINT>(WM_LBUTTONDOWN));
}

class DoubleClickWindow : public RecordingWindow {
 public:
  using RecordingWindow::RecordingWindow;
  // The base fills the structure first and the bit is then or-ed in, which leaves the other style
  // bits as the base set them.
  void GetWindowClass(WindowClassInfo& info) override {
    RecordingWindow::GetWindowClass(info);
    info.Style |= CS_DBLCLKS;
  }
};

// Counterpart of the plain window above. The double click is sent without a press before it, so
// exactly one message is expected.
TEST(InputTranslationTest, AClassWithDoubleClicksGetsThem) {
  TestApplication app;
  auto* window = new DoubleClickWindow(app.Frame(), "double");
  app.MakeWindow(std::unique_ptr<TWindow>(window));
  QWidget* client = window->HWindow->client;
  const QPointF at(5, 6);
  QMouseEvent twice(QEvent::MouseButtonDblClick, at, client->mapToGlobal(at), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(client, &twice);
  ASSERT_EQ(window->answered.size(), 1u);
  EXPECT_EQ(window->answered[0].Message, static_cast<UINT>(WM_LBUTTONDBLCLK));
}

TEST(InputTranslationTest, TheTitleBarCloseArrivesAsSystemCommandClose) {
  Fixture fixture;
  // CanClose now answers FALSE, which stops the close after its messages have been recorded.
  fixture.window->mayClose = false;  // so the window stays to be looked at
  fixture.window->HWindow->subWindow->close();
  ProcessPendingEvents();
  ASSERT_NE(fixture.window->HWindow, nullptr);
  // The order matters: the system command comes first and WM_CLOSE follows from it. Neither has a
  // response in the window, so both end in default processing.
  EXPECT_EQ(fixture.window->defaulted, std::vector<UINT>({WM_SYSCOMMAND, WM_CLOSE}));
}

TEST(InputTranslationTest, PostedMessagesArriveWhenTheLoopRunsAndNotForGoneWindows) {
  Fixture fixture;
  // Posting only queues the message. The list stays empty until the event loop runs, unlike with
  // SendMessage above.
  PostMessage(fixture.window->HWindow, WM_COMMAND, kSampleCommand, 0);
  EXPECT_TRUE(fixture.window->answered.empty());
  ProcessPendingEvents();
  EXPECT_EQ(fixture.window->answered.size(), 1u);

  auto* gone = new RecordingWindow(fixture.app.Frame(), "gone");
  fixture.app.MakeWindow(std::unique_ptr<TWindow>(gone));
  // The handle is copied now because the object behind gone no longer exists after ShutDownWindow.
  HWND handle = gone->HWindow;
  PostMessage(handle, WM_COMMAND, kSampleCommand, 0);
  gone->ShutDownWindow();
  ProcessPendingEvents();  // must not reach the deleted object
  EXPECT_EQ(GetObjectPtr(handle), nullptr);
}

TEST(InputTranslationTest, MakeWindowReportsAFailureAndReleasesTheObject) {
  TestApplication app;
  std::vector<MessageBoxRequest> boxes;
  // Answers the message box in the user's place, so the test does not wait for a click, and keeps
  // the request for the checks below.
  SetMessageBoxResponder([&boxes](const MessageBoxRequest& request) -> std::optional<int> {
    boxes.push_back(request);
    return IDOK;
  });
  // Set only after the application exists, since the creation of its own frame would otherwise use
  // up the one failure.
  FailNextWindowCreations(1);
  EXPECT_EQ(app.MakeWindow(std::make_unique<RecordingWindow>(app.Frame(), "failing")), nullptr);
  // The responder holds a reference to the local boxes, so it must be taken out before that vector
  // goes out of scope.
  SetMessageBoxResponder({});
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Toolkit Test");
  EXPECT_NE(boxes[0].text.find("failing"), std::string::npos);
  // The failed window must also have left its parent's list of children, or the frame would keep a
  // pointer to a released object.
  EXPECT_TRUE(app.Frame()->GetChildren().empty());
}

}  // namespace
