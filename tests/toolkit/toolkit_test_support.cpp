/*
 * Builds the application and the recording window that the toolkit tests share. Constructing a
 * TestApplication registers the menu and dialog, sets up the frame and drains the pending events,
 * so a test begins with a settled main window. A message sent to a RecordingWindow tries that
 * window's own table, then TWindow's responses, and leaves its trace in one of two lists that the
 * tests compare.
 */
#include "tests/toolkit/toolkit_test_support.h"

#include "toolkit/resource.h"
#include "toolkit/testing.h"

namespace {
// At namespace scope, so it outlives every application it is passed to.
int argc = 0;
}

// Runs for each TestApplication, so the same two numbers are registered again within one test run.
void RegisterTestResources() {
  RegisterMenuTemplate({kTestMenuId,
                        {{"&File", {{"&Sample", kSampleCommand, 0}, {"E&xit", CM_EXIT, 0}}},
                         {"&Window",
                          {{"&Tile", CM_TILECHILDREN, 0}, {"&Grayed", 4002, MF_GRAYED}}}}});
  RegisterDialogTemplate({kTestDialogId,
                          "BorDlg",
                          "Test Dialog",
                          "",
                          0,
                          10,
                          10,
                          100,
                          50,
                          0x90C80080,
                          {{101, "Static", "Label", 8, 4, 40, 8, 0x50020001},
                           {1, "BorBtn", "Button", 10, 20, 32, 20, 0x50010001},
                           {2, "BorBtn", "Button", 50, 20, 32, 20, 0x50010000}}});
}

RecordingWindow::RecordingWindow(TWindow* parent, const std::string& title, bool withScroller)
    : TWindow(parent, title) {
  if (withScroller) {
    Attr.Style |= WS_VSCROLL | WS_HSCROLL;
    Scroller = std::make_unique<TScroller>(this, 8, 16, 80, 100);
  }
}

bool RecordingWindow::DispatchResponse(ResponseRoute route, UINT number, TMessage& msg) {
  static constexpr ResponseEntry<RecordingWindow> kResponses[] = {
      OnMessage(WM_KEYDOWN, &RecordingWindow::WMKeyDown),
      OnMessage(WM_LBUTTONDOWN, &RecordingWindow::WMLButtonDown),
      OnMessage(WM_LBUTTONDBLCLK, &RecordingWindow::WMLButtonDblClk),
      OnCommand(kSampleCommand, &RecordingWindow::CMSample),
  };
  // The base is asked only when no entry here matched, so a response in this table takes
  // precedence over one in TWindow.
  return Respond(*this, kResponses, route, number, msg) ||
         TWindow::DispatchResponse(route, number, msg);
}

void RecordingWindow::DefWndProc(TMessage& msg) {
  // Recorded before the base runs, so a message that the base sends in turn is listed after its
  // cause.
  defaulted.push_back(msg.Message);
  TWindow::DefWndProc(msg);
}

void RecordingWindow::WMKeyDown(TMessage& msg) { answered.push_back(msg); }
void RecordingWindow::WMLButtonDown(TMessage& msg) { answered.push_back(msg); }
void RecordingWindow::WMLButtonDblClk(TMessage& msg) { answered.push_back(msg); }
void RecordingWindow::CMSample(TMessage& msg) { answered.push_back(msg); }

TestApplication::TestApplication() : TApplication("Toolkit Test", argc, nullptr) {
  RegisterTestResources();
  // Called from this constructor and not the base's, where the InitMainWindow override would not
  // yet be in effect. The menu must be registered by then.
  InitInstance();
  ProcessPendingEvents();
}

void TestApplication::InitMainWindow() {
  auto* frame = new TMDIFrame("Test Frame", kTestMenuId);
  // Counts from 0, so 1 is the "&Window" popup of the test menu.
  frame->ChildMenuPos = 1;
  frame->Attr.X = 0;
  frame->Attr.Y = 0;
  frame->Attr.W = 800;
  frame->Attr.H = 600;
  // Frame() casts this pointer to TMDIFrame unchecked, so nothing else may be stored here.
  MainWindow = frame;
}
