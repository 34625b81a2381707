// Accelerators: keys through Qt's key events become the main window's commands after the popup that
// holds the item was prepared; grayed items and other modifiers send nothing; menus show the keys;
// the MDI keys close and step through the children; GetKeyState during a key.
#include <gtest/gtest.h>

#include <QApplication>

#include "tests/toolkit/toolkit_test_support.h"
#include "toolkit/accelerators.h"
#include "toolkit/dialog.h"
#include "toolkit/qt/elements.h"
#include "toolkit/resource.h"
#include "toolkit/system.h"
#include "toolkit/testing.h"

namespace {

constexpr int kTestAccelerators = 503;
constexpr UINT kGrayedCommand = 4002;
// No menu item carries this command, so its key has no popup to prepare and sends the command
// alone.
constexpr UINT kUnlistedCommand = 4003;

// A frame that records the commands and popup preparations that reach it, and grays kGrayedCommand
// or enables it whenever a popup is prepared, as `grayed` says.
class RecordingFrame : public TMDIFrame {
 public:
  RecordingFrame() : TMDIFrame("Accelerator Frame", kTestMenuId) {
    ChildMenuPos = 1;
    Attr.X = 0;
    Attr.Y = 0;
    Attr.W = 800;
    Attr.H = 600;
  }
  std::vector<std::string> log;
  bool grayed = true;

 protected:
  // Popup preparations and ordinary commands stop here once logged. The order of the entries in
  // log is what shows that a popup was prepared before its command was sent.
  bool DispatchResponse(ResponseRoute route, UINT number, TMessage& msg) override {
    if (route == ResponseRoute::Message && number == WM_INITMENUPOPUP) {
      log.push_back("popup " + std::to_string(msg.LParamLo()));
      // The item's state is set during the preparation itself, whichever popup is being prepared.
      // A key whose item is grayed here must therefore send no command afterwards, although the
      // preparation is already in the log.
      EnableMenuItem(GetSubMenu(GetMenu(HWindow), 1), kGrayedCommand,
                     MF_BYCOMMAND | (grayed ? MF_GRAYED : MF_ENABLED));
      return true;
    }
    // The three MDI commands are left to TMDIFrame, which has to carry them out for the stepping
    // and closing test. Recording them here would swallow them.
    if (route == ResponseRoute::Command && number != CM_NEXTCHILD && number != CM_PREVCHILD &&
        number != CM_CLOSECHILD) {
      // The high word of WParam tells where a command came from. Accelerators put 1 there, hence
      // "from 1" in the expected logs.
      log.push_back("command " + std::to_string(number) + " from " + std::to_string(HIWORD(msg.WParam)));
      return true;
    }
    return TMDIFrame::DispatchResponse(route, number, msg);
  }
};

class AcceleratorApplication : public TApplication {
 public:
  AcceleratorApplication() : TApplication("Accelerator Test", argc, nullptr) {
    RegisterTestResources();
    // Two entries send kSampleCommand, and their order matters: Ctrl+S stands before F2 (VK_F1 +
    // 1), so Ctrl+S is the key the menu shows.
    RegisterAcceleratorTemplate({kTestAccelerators,
                                 {{'S', FCONTROL, kSampleCommand},
                                  {VK_F1 + 1, 0, kSampleCommand},
                                  {'G', FCONTROL | FSHIFT, kGrayedCommand},
                                  {'U', FCONTROL, kUnlistedCommand},
                                  {VK_F4, FCONTROL, CM_CLOSECHILD},
                                  {VK_F6, FCONTROL, CM_NEXTCHILD},
                                  {VK_TAB, FCONTROL, CM_NEXTCHILD},
                                  {VK_TAB, FCONTROL | FSHIFT, CM_PREVCHILD}}});
    AccelTableId = kTestAccelerators;
    // Called from this constructor's body, where virtual calls already reach the InitMainWindow
    // below. From the base constructor they would not, and Frame() would cast a window of another
    // type.
    InitInstance();
    ProcessPendingEvents();
  }
  void InitMainWindow() override { MainWindow = new RecordingFrame; }
  RecordingFrame& Frame() { return *static_cast<RecordingFrame*>(MainWindow); }

 private:
  int argc = 0;
};

// A child that records the keys it was given, with the Control key's state at the time.
class KeyWindow : public TWindow {
 public:
  KeyWindow(TWindow* parent, const std::string& title) : TWindow(parent, title) {}
  std::vector<std::string> keys;

 protected:
  bool DispatchResponse(ResponseRoute route, UINT number, TMessage& msg) override {
    if (route == ResponseRoute::Message && number == WM_KEYDOWN) {
      // GetKeyState is negative while a key is down. Ctrl+Alt+S is thus recorded as "83 with
      // Control" and a plain S as "83", 83 being the code of 'S'.
      keys.push_back(std::to_string(msg.WParam) + (GetKeyState(VK_CONTROL) < 0 ? " with Control" : ""));
      return true;
    }
    return TWindow::DispatchResponse(route, number, msg);
  }
};

// Ownership passes into MakeWindow, which answers the same pointer on success. The raw pointer
// returned here is for looking at the child and must not be deleted by a test.
KeyWindow* MakeKeyWindow(AcceleratorApplication& app, const std::string& title) {
  auto* child = new KeyWindow(&app.Frame(), title);
  EXPECT_EQ(app.MakeWindow(std::unique_ptr<TWindow>(child)), child);
  ProcessPendingEvents();
  return child;
}

// Each case checks both ends: what the frame logged and what the child received. A key taken as an
// accelerator must not reach the child as well, even when its grayed item keeps the command from
// being sent.
TEST(AcceleratorTest, KeysSendTheirCommandsAfterThePopupIsPreparedAndOnlyWithTheirModifiers) {
  AcceleratorApplication app;
  KeyWindow* child = MakeKeyWindow(app, "keys");
  struct Case {
    const char* name;
    WPARAM key;
    UINT flags;
    bool grayed;
    std::vector<std::string> frameLog;
    std::vector<std::string> childKeys;
  };
  const std::string sample = std::to_string(kSampleCommand);
  const std::string grayed = std::to_string(kGrayedCommand);
  const std::string unlisted = std::to_string(kUnlistedCommand);
  const Case cases[] = {
      {"Ctrl+S, an item of the File popup", 'S', FCONTROL, true, {"popup 0", "command " + sample + " from 1"}, {}},
      {"F2, the item's second key", VK_F1 + 1, 0, true, {"popup 0", "command " + sample + " from 1"}, {}},
      {"Ctrl+Shift+G while its item is grayed", 'G', FCONTROL | FSHIFT, true, {"popup 1"}, {}},
      {"Ctrl+Shift+G once its item is enabled", 'G', FCONTROL | FSHIFT, false,
       {"popup 1", "command " + grayed + " from 1"}, {}},
      {"Ctrl+U, a command of no item", 'U', FCONTROL, true, {"command " + unlisted + " from 1"}, {}},
      {"S alone reaches the window", 'S', 0, true, {}, {"83"}},
      {"Ctrl+Alt+S is no accelerator", 'S', FCONTROL | FALT, true, {}, {"83 with Control"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    app.Frame().log.clear();
    // Set before the key is sent, because the frame applies it while the popup is prepared. With
    // true, Ctrl+Shift+G logs just "popup 1"; with false, "command 4002 from 1" follows.
    app.Frame().grayed = c.grayed;
    child->keys.clear();
    SendKeyForTesting(child->HWindow, c.key, c.flags);
    ProcessPendingEvents();
    EXPECT_EQ(app.Frame().log, c.frameLog);
    EXPECT_EQ(child->keys, c.childKeys);
  }
}

TEST(AcceleratorTest, KeysOfTheFrameWithNoChildAreTranslatedToo) {
  AcceleratorApplication app;
  SendKeyForTesting(app.Frame().HWindow, 'S', FCONTROL);
  EXPECT_EQ(app.Frame().log, (std::vector<std::string>{"popup 0", "command " + std::to_string(kSampleCommand) + " from 1"}));
}

TEST(AcceleratorTest, MenusShowTheFirstKeyOfTheirCommand) {
  AcceleratorApplication app;
  const HMENU bar = GetMenu(app.Frame().HWindow);
  EXPECT_EQ(GetMenuAcceleratorText(bar, kSampleCommand), "Ctrl+S");
  EXPECT_EQ(GetMenuAcceleratorText(bar, kGrayedCommand), "Ctrl+Shift+G");
  EXPECT_EQ(GetMenuAcceleratorText(bar, CM_EXIT), "");
  EXPECT_EQ(GetMenuString(GetSubMenu(bar, 0), kSampleCommand, MF_BYCOMMAND), "&Sample")
      << "the key is shown beside the item, not in its text";
}

// The active child runs from third to first, second, first and back to third, so both directions
// and both wraps are covered. The steps depend on one another and cannot be reordered.
TEST(AcceleratorTest, MdiKeysStepThroughTheChildrenAndCloseTheActiveOne) {
  AcceleratorApplication app;
  KeyWindow* first = MakeKeyWindow(app, "first");
  KeyWindow* second = MakeKeyWindow(app, "second");
  KeyWindow* third = MakeKeyWindow(app, "third");
  ASSERT_EQ(app.Frame().GetActiveChild(), third);
  struct Step {
    const char* name;
    WPARAM key;
    UINT flags;
    TWindow* active;
  };
  for (const Step& step : {Step{"Ctrl+F6 wraps round to the first", VK_F6, FCONTROL, first},
                           Step{"Ctrl+Tab", VK_TAB, FCONTROL, second},
                           Step{"Ctrl+Shift+Tab", VK_TAB, FCONTROL | FSHIFT, first},
                           Step{"Ctrl+Shift+Tab wraps round to the last", VK_TAB, FCONTROL | FSHIFT, third}}) {
    SCOPED_TRACE(step.name);
    // The active child is looked up anew for each step, since the step before has moved the
    // activation.
    SendKeyForTesting(app.Frame().GetActiveChild()->HWindow, step.key, step.flags);
    ProcessPendingEvents();
    EXPECT_EQ(app.Frame().GetActiveChild(), step.active);
    EXPECT_TRUE(first->keys.empty() && second->keys.empty() && third->keys.empty());
  }
  // Closing ends the life of the third child, so from here on just the first two pointers are
  // used.
  SendKeyForTesting(third->HWindow, VK_F4, FCONTROL);
  ProcessPendingEvents();
  ASSERT_EQ(app.Frame().GetChildren().size(), 2u);
  EXPECT_EQ(app.Frame().GetChildren()[0], first);
  EXPECT_EQ(app.Frame().GetChildren()[1], second);
}

TEST(AcceleratorTest, KeysWaitWhileAModalDialogHasTheKeyboard) {
  AcceleratorApplication app;
  KeyWindow* child = MakeKeyWindow(app, "behind");
  bool pressed = false;
  SetModalIdleHook([&](TDialog& dialog) {
    if (!pressed) {
      // The hook can run again before the dialog has ended; the flag keeps the key to a single
      // press.
      pressed = true;
      SendKeyForTesting(child->HWindow, 'S', FCONTROL);
    }
    dialog.CloseWindow(IDCANCEL);
  });
  (void)app.ExecDialog(std::make_unique<TDialog>(&app.Frame(), kTestDialogId));
  // The hook holds references to locals of this test, so it is taken out before they go out of
  // scope.
  SetModalIdleHook(nullptr);
  ASSERT_TRUE(pressed);
  // The message after << is evaluated on failure alone, so front() is not called on an empty log.
  EXPECT_TRUE(app.Frame().log.empty()) << app.Frame().log.front();
}

}  // namespace
