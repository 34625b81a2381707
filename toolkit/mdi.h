// TMDIFrame and TMDIClient: the main window with a menu bar and the client area that holds the MDI
// child windows.
//
// The frame owns its client (ClientWnd); the children are children of the frame in the window tree
// (their elements live in the client area) and are deleted with it.
#pragma once

#include <string>
#include <vector>

#include "toolkit/dialog.h"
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
  // "Select Window" (TWindowListDialog) lists every child by caption, the active one chosen; the
  // child chosen is activated.
  void CMMoreWindows(TMessage& msg);
};

// The client area: its default processing answers WM_MDIACTIVATE (wParam: the child's element),
// WM_MDINEXT (lParam 0: the next child, else the previous one), WM_MDITILE (Result: how many
// children were tiled; those that do not fit at a useful size are cascaded in front), WM_MDICASCADE,
// WM_MDIICONARRANGE and WM_MDIGETACTIVE (Result: the active child's element or 0).
class TMDIClient : public TWindow {
 public:
  explicit TMDIClient(TMDIFrame* frame);
  const char* GetClassName() override { return "MDICLIENT"; }

 protected:
  HWND CreateElement() override;
};

// "Select Window", the dialog of the child list's "More Windows...": a list of `captions` with the
// one at `selected` chosen at first. On OK (the button, Enter or a double-click on a caption)
// `selected`, borrowed, holds the place of the caption chosen.
class TWindowListDialog : public TDialog {
 public:
  TWindowListDialog(TWindow* parent, std::vector<std::string> captions, int& selected);
  const std::vector<std::string>& Captions() const { return captions; }
  // The place of the caption chosen in the list now, or -1.
  int GetSelection() const;
  // Chooses the caption at `place` in the list, as a click on it does.
  void Select(int place);
  // Ends with IDOK on the caption chosen, as the OK button does; nothing without one.
  void Ok(TMessage& msg) override;
  const char* GetClassName() override { return "WindowListDialog"; }

 protected:
  HWND CreateElement() override;

 private:
  std::vector<std::string> captions;
  int& selected;
};
