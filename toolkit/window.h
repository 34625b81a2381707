// TWindow: the toolkit's window object, the base of every window, dialog and control.
//
// Ownership: a window object belongs to its parent in the toolkit's window tree (the main window to
// the application, a modal dialog to ExecDialog). Destroying a parent destroys its children. A window
// that closes (CloseWindow, ShutDownWindow) destroys its screen element and deletes its own object;
// a reference kept elsewhere must be dropped when the window's Destroy runs (override it or use the
// parent's ChildDestroyed notice).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "toolkit/element_owner.h"
#include "toolkit/messages.h"
#include "toolkit/response_table.h"

class TApplication;
class TScroller;

// The class description a window registers, in the parts the windows change.
struct WindowClassInfo {
  UINT Style = CS_HREDRAW | CS_VREDRAW;
};

class TWindow : public ElementOwner {
 public:
  // `title` is copied. A window without a parent is a main window.
  TWindow(TWindow* parent, const std::string& title);
  TWindow(const TWindow&) = delete;
  TWindow& operator=(const TWindow&) = delete;
  // Deletes the children and destroys the screen element.
  virtual ~TWindow();

  // Makes the screen element (and those of the children); false when it cannot be made, after which
  // Status is negative. Calls SetupWindow once the element exists.
  bool Create();
  // Creates the element's children and lets a window finish setting itself up; overrides call the
  // base first.
  virtual void SetupWindow();
  // Whether the window may close now; the default asks every child.
  virtual BOOL CanClose();
  // Closes the window if CanClose agrees: destroys the element and deletes this object.
  virtual void CloseWindow();
  // Destroys the element and deletes this object, without asking.
  void ShutDownWindow();
  // Destroys the screen element (and those of the children); the object stays.
  virtual void Destroy();

  // The window procedure: routes `msg` to a response of the class or to default processing.
  void HandleMessage(TMessage& msg) override;
  // Default processing of a message no response took.
  virtual void DefWndProc(TMessage& msg);
  virtual void DefCommandProc(TMessage& msg);
  virtual void DefChildProc(TMessage& msg);

  virtual void GetWindowClass(WindowClassInfo& info);
  virtual const char* GetClassName();

  // Paint is called with the update rectangle; `dc`'s origin is shifted by the scroll position when
  // the scroller's AutoOrg is on.
  virtual void Paint(HDC dc, PAINTSTRUCT& paintInfo);

  // The first child (in creation order) for which `test` answers true, or null.
  template <class Test>
  TWindow* FirstThat(Test test) const {
    for (TWindow* child : children) {
      if (test(child)) return child;
    }
    return nullptr;
  }
  const std::vector<TWindow*>& GetChildren() const { return children; }
  TWindow* ChildWithId(int id) const;

  // Hands keyboard navigation among child controls (Tab, Enter, Escape) to the dialog manager.
  void EnableKBHandler() { keyboardHandler = true; }
  bool IsKBHandlerEnabled() const { return keyboardHandler; }

  const std::string& GetTitle() const { return Title; }
  // Changes the caption, on the screen too once the element exists.
  void SetCaption(const std::string& title);

  TWindow* Parent;
  std::string Title;
  int Status = 0;  // 0, or a negative EM_ code when the object or its element could not be made
  // Owned; null for windows without scroll bars.
  std::unique_ptr<TScroller> Scroller;

 protected:
  // See response_table.h. The base answers WM_SIZE, WM_PAINT, WM_HSCROLL, WM_VSCROLL, WM_LBUTTONDOWN,
  // WM_LBUTTONUP, WM_TIMER, WM_ACTIVATE, WM_MOUSEWHEEL and WM_MOUSEHWHEEL for the scroller.
  virtual bool DispatchResponse(ResponseRoute route, UINT number, TMessage& msg);

  void WMSize(TMessage& msg);
  void WMPaint(TMessage& msg);
  void WMHScroll(TMessage& msg);
  void WMVScroll(TMessage& msg);
  void WMLButtonDown(TMessage& msg);
  void WMLButtonUp(TMessage& msg);
  void WMTimer(TMessage& msg);
  void WMActivate(TMessage& msg);
  // The wheel scrolls through the scroller (TScroller::Wheel); with Shift held, WM_MOUSEWHEEL
  // scrolls across. A window without a scroller gives them default processing.
  void WMMouseWheel(TMessage& msg);
  void WMMouseHWheel(TMessage& msg);

  // Makes this window's own element; the toolkit's classes override it for frames, dialogs and
  // controls. Answers null on failure. The default asks the parent (CreateChildElement), or makes a
  // top-level window.
  virtual HWND CreateElement();
  // Makes the element of `child`, a window of this one without an element kind of its own: a plain
  // window in this window's client area; the MDI frame makes MDI children.
  virtual HWND CreateChildElement(TWindow& child);
  // Called on the parent when a child has been destroyed and is about to be deleted.
  virtual void ChildDestroyed(TWindow* child);

 private:
  friend class TApplication;
  friend class TMDIFrame;
  void AddChild(TWindow* child);
  void RemoveChild(TWindow* child);
  void TextChanged(const std::string& text) override;

  std::vector<TWindow*> children;
  bool keyboardHandler = false;
  // Set by the application for its main window, which it deletes itself.
  bool heldByApplication = false;
};

// The object behind a screen element, or null.
TWindow* GetObjectPtr(HWND window);
