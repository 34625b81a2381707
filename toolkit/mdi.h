// TMDIFrame and TMDIClient: the main window with a menu bar and the client area that holds the MDI
// child windows.
//
// The frame owns its client (ClientWnd); the children are children of the frame in the window tree
// (their elements live in the client area) and are deleted with it.
#pragma once

#include <string>

#include "toolkit/window.h"

class TMDIClient;

class TMDIFrame : public TWindow {
 public:
  // The caption and the menu resource `menuId` (see resource.h).
  TMDIFrame(const std::string& title, int menuId);
  ~TMDIFrame() override;

  // The toolkit's set-up: creates the client and hands it the popup at ChildMenuPos.
  void SetupWindow() override;
  // Asks every child CanClose; when all agree closes them all and answers TRUE, else closes none and
  // answers FALSE.
  virtual BOOL CloseChildren();
  // Makes the window for "create child"; the default makes a plain MDI child.
  virtual TWindow* InitChild();
  // InitChild, then MakeWindow; answers the child or null.
  virtual TWindow* CreateChild();
  // WM_MDITILE with MDITILE_VERTICAL; WM_MDICASCADE; WM_MDIICONARRANGE to the client.
  virtual void TileChildren();
  virtual void CascadeChildren();
  virtual void ArrangeIcons();

  // The active MDI child, or null.
  TWindow* GetActiveChild() const;
  // Brings `child` to the front of the client area (a null child changes nothing).
  void ActivateChild(TWindow* child);
  // The frame asks its children CanClose first.
  BOOL CanClose() override;
  const char* GetClassName() override { return "TMDIFrame"; }

  TMDIClient* ClientWnd = nullptr;  // owned
  int ChildMenuPos = 0;              // the popup at whose end the children are listed
  int MenuId;

 protected:
  bool DispatchResponse(ResponseRoute route, UINT number, TMessage& msg) override;
  HWND CreateElement() override;
  // The frame's children are MDI children in its client area.
  HWND CreateChildElement(TWindow& child) override;

  void CMCreateChild(TMessage& msg);
  void CMTileChildren(TMessage& msg);
  void CMCascadeChildren(TMessage& msg);
  void CMArrangeIcons(TMessage& msg);
  void CMCloseChildren(TMessage& msg);
  void CMExit(TMessage& msg);
  // The active child gets WM_SYSCOMMAND SC_CLOSE, as from its system menu's Close.
  void CMCloseChild(TMessage& msg);
  // WM_MDINEXT to the client: the next or the previous child in creation order, round the end.
  void CMNextChild(TMessage& msg);
  void CMPrevChild(TMessage& msg);
};

// The client area: its default processing answers WM_MDIACTIVATE (wParam: the child's element),
// WM_MDINEXT (lParam 0: the next child, else the previous one), WM_MDITILE, WM_MDICASCADE,
// WM_MDIICONARRANGE and WM_MDIGETACTIVE (Result: the active child's element or 0).
class TMDIClient : public TWindow {
 public:
  explicit TMDIClient(TMDIFrame* frame);
  const char* GetClassName() override { return "MDICLIENT"; }

 protected:
  HWND CreateElement() override;
};
