// TWindow: the window tree, message routing and the default responses shared by every window.
#include "toolkit/window.h"

#include <algorithm>

#include "toolkit/gdi.h"
#include "toolkit/platform.h"
#include "toolkit/scroller.h"
#include "toolkit/system.h"
#include "toolkit/testing.h"

namespace {

// The count lives in a function-local static, so every window of the process draws on the same
// one; zero or less lets creation go ahead.
int& FailingCreations() {
  static int count = 0;
  return count;
}

}  // namespace

void FailNextWindowCreations(int count) { FailingCreations() = count; }

// The parent only stores the pointer here, as the object is still under construction. Children are
// kept in the order they were constructed, which is the order SetupWindow creates them in.
TWindow::TWindow(TWindow* parent, const std::string& title) : Parent(parent), Title(title) {
  if (parent == nullptr) Attr.Style = WS_OVERLAPPEDWINDOW;
  if (parent != nullptr) parent->AddChild(this);
}

// Each child's destructor calls RemoveChild on this window, so the loop runs over a copy of the
// list. After ShutDownWindow the element is already gone and Destroy returns at once; otherwise
// the parent still gets its ChildDestroyed notice before it forgets this window.
TWindow::~TWindow() {
  const std::vector<TWindow*> owned = children;
  for (TWindow* child : owned) delete child;
  Destroy();
  if (Parent != nullptr) Parent->RemoveChild(this);
}

void TWindow::AddChild(TWindow* child) { children.push_back(child); }

void TWindow::RemoveChild(TWindow* child) {
  children.erase(std::remove(children.begin(), children.end(), child), children.end());
}

// Children without an element are passed over, so an id matches only a control that has been
// created.
TWindow* TWindow::ChildWithId(int id) const {
  return FirstThat([id](TWindow* child) { return child->Attr.Id == id && child->HWindow != nullptr; });
}

// A failure is final: once Status is set, later calls answer false without trying again. The test
// count drops only for a real attempt, so after FailNextWindowCreations(1) a failing parent uses
// it up and its children are never tried.
bool TWindow::Create() {
  if (HWindow != nullptr) return true;
  if (Status != 0) return false;
  if (FailingCreations() > 0) {
    --FailingCreations();
    Status = EM_INVALIDWINDOW;
    return false;
  }
  HWND element = CreateElement();
  if (element == nullptr) {
    Status = EM_INVALIDWINDOW;
    return false;
  }
  // HWindow must be set before SetupWindow, because the children's elements are made inside it
  // through CreateChildElement.
  HWindow = element;
  SetupWindow();
  // Setting up can destroy the element again, in which case there is nothing left to show.
  if (!IsWindow(HWindow)) return false;
  if ((Attr.Style & WS_VISIBLE) && IsShownOnCreation(HWindow)) {
    // With both style bits set, maximized wins.
    if (Attr.Style & WS_MAXIMIZE) {
      ShowWindow(HWindow, SW_SHOWMAXIMIZED);
    } else if (Attr.Style & WS_MINIMIZE) {
      ShowWindow(HWindow, SW_SHOWMINIMIZED);
    } else {
      ShowWindow(HWindow, SW_SHOW);
    }
  }
  return true;
}

// Works on a copy, since creating a child may change the list. A child that fails leaves its code
// in this window's Status and the loop goes on, so the last failure is the one kept.
void TWindow::SetupWindow() {
  const std::vector<TWindow*> pending = children;
  for (TWindow* child : pending) {
    if (child->HWindow == nullptr && !child->Create()) Status = child->Status;
  }
  if (Scroller) {
    Scroller->SetPageSize();
  }
}

// The first refusal ends the search, and children without an element are not asked.
BOOL TWindow::CanClose() {
  for (TWindow* child : children) {
    if (child->HWindow != nullptr && !child->CanClose()) return FALSE;
  }
  return TRUE;
}

void TWindow::CloseWindow() {
  if (CanClose()) ShutDownWindow();
}

// Unless the application holds the window, the object is gone on return, so callers must not touch
// it afterwards. The same goes for CloseWindow when CanClose agrees.
void TWindow::ShutDownWindow() {
  if (heldByApplication) {
    // The application deletes its main window when it is destroyed; closing only ends the loop,
    // which is woken so that it sees this at once.
    Destroy();
    WakeEventLoop();
    return;
  }
  Destroy();
  delete this;
}

// HWindow is cleared before the element is destroyed, so a nested call returns at once and the
// parent is told only once. The children's elements go first, while this one still exists.
void TWindow::Destroy() {
  if (HWindow == nullptr) return;
  for (TWindow* child : children) child->Destroy();
  HWND element = HWindow;
  HWindow = nullptr;
  DestroyElement(element);
  if (Parent != nullptr) Parent->ChildDestroyed(this);
}

void TWindow::ChildDestroyed(TWindow*) {}

// Commands split in two: a control's notification goes to the Child route, anything else, such as
// a menu choice, to the Command route. Each route has its own default for when no response takes
// the message.
void TWindow::HandleMessage(TMessage& msg) {
  if (msg.Receiver == nullptr) msg.Receiver = HWindow;
  if (msg.Message == WM_COMMAND) {
    const UINT id = CommandIdOf(msg);
    // A command naming an existing control is that control's notification.
    const bool fromControl = msg.LParam != 0 || ChildWithId(static_cast<int>(id)) != nullptr ||
                             GetDlgItem(HWindow, static_cast<int>(id)) != nullptr;
    if (fromControl) {
      if (!DispatchResponse(ResponseRoute::Child, id, msg)) DefChildProc(msg);
    } else {
      if (!DispatchResponse(ResponseRoute::Command, id, msg)) DefCommandProc(msg);
    }
    return;
  }
  if (!DispatchResponse(ResponseRoute::Message, msg.Message, msg)) DefWndProc(msg);
}

bool TWindow::DispatchResponse(ResponseRoute route, UINT number, TMessage& msg) {
  static constexpr ResponseEntry<TWindow> kResponses[] = {
      OnMessage(WM_SIZE, &TWindow::WMSize),
      OnMessage(WM_PAINT, &TWindow::WMPaint),
      OnMessage(WM_HSCROLL, &TWindow::WMHScroll),
      OnMessage(WM_VSCROLL, &TWindow::WMVScroll),
      OnMessage(WM_LBUTTONDOWN, &TWindow::WMLButtonDown),
      OnMessage(WM_LBUTTONUP, &TWindow::WMLButtonUp),
      OnMessage(WM_TIMER, &TWindow::WMTimer),
      OnMessage(WM_ACTIVATE, &TWindow::WMActivate),
      OnMessage(WM_MOUSEWHEEL, &TWindow::WMMouseWheel),
      OnMessage(WM_MOUSEHWHEEL, &TWindow::WMMouseHWheel),
  };
  return Respond(*this, kResponses, route, number, msg);
}

void TWindow::DefWndProc(TMessage& msg) {
  if (msg.Message == WM_CLOSE) {
    msg.ReachedDefault = false;
    // This may delete the window, so the flag is set beforehand and no member is used afterwards.
    CloseWindow();
    return;
  }
  DefWindowProc(HWindow, msg);
}
void TWindow::DefCommandProc(TMessage& msg) { msg.ReachedDefault = true; }
void TWindow::DefChildProc(TMessage& msg) { msg.ReachedDefault = true; }

void TWindow::GetWindowClass(WindowClassInfo& info) { info.Style = CS_HREDRAW | CS_VREDRAW; }
const char* TWindow::GetClassName() { return "TWindow"; }

void TWindow::Paint(HDC, PAINTSTRUCT&) {}

void TWindow::SetCaption(const std::string& title) {
  Title = title;
  if (IsWindow(HWindow)) SetWindowText(HWindow, title);
}

// Only the stored title follows the new text; the element is not written to.
void TWindow::TextChanged(const std::string& text) { Title = text;
}

// A minimized window keeps its page size, as its client area then says nothing about the visible
// page.
void TWindow::WMSize(TMessage& msg) {
  if (Scroller && msg.WParam != SIZE_MINIMIZED) Scroller->SetPageSize();
  DefWndProc(msg);
}

void TWindow::WMPaint(TMessage&) {
  PAINTSTRUCT paintInfo;
  HDC dc = BeginPaint(HWindow, &paintInfo);
  if (dc == nullptr) return;
  // The scroller's view encloses Paint and must end before EndPaint gives up the device context.
  if (Scroller) Scroller->BeginView(dc, paintInfo);
  Paint(dc, paintInfo);
  if (Scroller) Scroller->EndView();
  EndPaint(HWindow, &paintInfo);
}

void TWindow::WMHScroll(TMessage& msg) {
  if (Scroller) {
    Scroller->HScroll(msg.WParam, static_cast<std::int32_t>(msg.LParam));
  } else {
    DefWndProc(msg);
  }
}

void TWindow::WMVScroll(TMessage& msg) {
  if (Scroller) {
    Scroller->VScroll(msg.WParam, static_cast<std::int32_t>(msg.LParam));
  } else {
    DefWndProc(msg);
  }
}

void TWindow::WMLButtonDown(TMessage& msg) {
  // The timer drives scrolling while the button is held: each tick reaches WMTimer, which calls
  // AutoScroll until WMLButtonUp kills it.
  if (Scroller && Scroller->AutoMode && IsWindow(HWindow)) SetTimer(HWindow, kAutoScrollTimer, 50);
  DefWndProc(msg);
}

void TWindow::WMLButtonUp(TMessage& msg) {
  KillTimer(HWindow, kAutoScrollTimer);
  DefWndProc(msg);
}

void TWindow::WMTimer(TMessage& msg) {
  if (Scroller && msg.WParam == kAutoScrollTimer) {
    Scroller->AutoScroll();
  } else {
    DefWndProc(msg);
  }
}

void TWindow::WMActivate(TMessage& msg) { DefWndProc(msg); }

void TWindow::WMMouseWheel(TMessage& msg) {
  if (!Scroller) {
    DefWndProc(msg);
    return;
  }
  const bool across = (GET_KEYSTATE_WPARAM(msg.WParam) & MK_SHIFT) != 0;
  // Shift turns the wheel sideways: away from the user scrolls to the left.
  Scroller->Wheel(GET_WHEEL_DELTA_WPARAM(msg.WParam), across);
}

void TWindow::WMMouseHWheel(TMessage& msg) {
  if (!Scroller) {
    DefWndProc(msg);
    return;
  }
  // Positive to the right, where the scroller's positive turn goes left.
  Scroller->Wheel(-GET_WHEEL_DELTA_WPARAM(msg.WParam), true);
}

// A parent decides what kind of element its child gets; only a window without one makes a
// top-level element here.
HWND TWindow::CreateElement() {
  if (Parent != nullptr) return Parent->CreateChildElement(*this);
  WindowClassInfo info;
  GetWindowClass(info);
  return CreatePlainElement(this, nullptr, Title, info.Style);
}

HWND TWindow::CreateChildElement(TWindow& child) {
  WindowClassInfo info;
  child.GetWindowClass(info);
  return CreatePlainElement(&child, HWindow, child.Title, info.Style);
}

// The cast is unchecked and relies on the element's owner being a TWindow; a null owner stays
// null.
TWindow* GetObjectPtr(HWND window) { return static_cast<TWindow*>(GetElementOwner(window)); }
