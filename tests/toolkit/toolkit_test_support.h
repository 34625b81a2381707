// Fixtures of the toolkit tests: an application with a frame and a menu of its own, and windows that
// record what reached them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "toolkit/application.h"
#include "toolkit/mdi.h"
#include "toolkit/scroller.h"

inline constexpr int kTestMenuId = 501;
inline constexpr int kTestDialogId = 502;

// Registers menu kTestMenuId (popups "&File" and "&Window") and dialog kTestDialogId.
void RegisterTestResources();

// A child window that records the messages it answered and those that reached default processing.
class RecordingWindow : public TWindow {
 public:
  RecordingWindow(TWindow* parent, const std::string& title, bool withScroller = false);
  std::vector<TMessage> answered;
  std::vector<UINT> defaulted;
  bool mayClose = true;
  BOOL CanClose() override { return mayClose ? TRUE : FALSE; }
  void DefWndProc(TMessage& msg) override;

 protected:
  bool DispatchResponse(ResponseRoute route, UINT number, TMessage& msg) override;
  void WMKeyDown(TMessage& msg);
  void WMLButtonDown(TMessage& msg);
  void WMLButtonDblClk(TMessage& msg);
  void CMSample(TMessage& msg);
};

// An application whose main window is a frame on kTestMenuId, created and shown.
class TestApplication : public TApplication {
 public:
  TestApplication();
  void InitMainWindow() override;
  TMDIFrame* Frame() const { return static_cast<TMDIFrame*>(MainWindow); }
};

inline constexpr UINT kSampleCommand = 4001;
