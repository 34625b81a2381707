// TMDIFrame and TMDIClient on QMainWindow and QMdiArea: the menu bar from its resource, the MDI
// client, the child list of the Window popup, tiling, cascading and arranging.
#include "toolkit/mdi.h"

#include <algorithm>
#include <memory>

#include "toolkit/application.h"
#include "toolkit/platform.h"
#include "toolkit/resource.h"
#include "toolkit/system.h"

namespace {

// The MDI children of `frame` in the order of its window tree.
std::vector<TWindow*> MdiChildrenOf(const TMDIFrame& frame) {
  // The result is a copy, so callers can close or delete children while they walk it. Children
  // whose element is not a live MDI child, such as a dialog parented to the frame, are left out.
  std::vector<TWindow*> result;
  for (TWindow* child : frame.GetChildren()) {
    if (IsMdiChild(child->HWindow)) {
      result.push_back(child);
    }
  }
  return result;
}

}  // namespace

TMDIFrame::TMDIFrame(const std::string& title, int menuId) : TWindow(nullptr, title), MenuId(menuId) {
  Attr.Style = WS_OVERLAPPEDWINDOW;
}

TMDIFrame::~TMDIFrame() {
  // Children first (their elements live in the client), then the client itself.
  const std::vector<TWindow*> owned = GetChildren();
  // The walk uses the copy taken above, so it does not depend on the frame's own child list while
  // children are being deleted.
  for (TWindow* child : owned) delete child;
  delete ClientWnd;
  ClientWnd = nullptr;
}

// Answers null when the menu resource is missing. Accelerators are optional: without an
// application object, or with a table id of 0, the frame is made with none.
HWND TMDIFrame::CreateElement() {
  const MenuTemplate* menuTemplate = FindMenuTemplate(MenuId);
  if (menuTemplate == nullptr) return nullptr;
  TApplication* application = GetApplicationObject();
  const AcceleratorTemplate* accelerators =
      application != nullptr && application->AccelTableId != 0
          ? FindAcceleratorTemplate(application->AccelTableId)
          : nullptr;
  return CreateFrameElement(this, Title, *menuTemplate, accelerators);
}

HWND TMDIFrame::CreateChildElement(TWindow& child) {
  // No child can get an element until SetupWindow has made the client.
  if (ClientWnd == nullptr) return nullptr;
  WindowClassInfo info;
  child.GetWindowClass(info);
  // The element is placed in the client's element, not the frame's; the final true gives it a
  // drawing surface, which also takes the keyboard focus.
  return CreateMdiChildElement(&child, ClientWnd->HWindow, child.Title, info.Style, true);
}

// The client comes first because CreateChildElement needs it. If its creation fails, Status
// records the error and the rest of the set-up is skipped. ChildMenuPos is read here, so it must
// be set before this runs.
void TMDIFrame::SetupWindow() {
  ClientWnd = new TMDIClient(this);
  if (!ClientWnd->Create()) {
    Status = EM_INVALIDCLIENT;
    return;
  }
  SetChildMenu(HWindow, ChildMenuPos);
  TWindow::SetupWindow();
}

bool TMDIFrame::DispatchResponse(ResponseRoute route, UINT number, TMessage& msg) {
  static constexpr ResponseEntry<TMDIFrame> kResponses[] = {
      OnCommand(CM_CREATECHILD, &TMDIFrame::CMCreateChild),
      OnCommand(CM_TILECHILDREN, &TMDIFrame::CMTileChildren),
      OnCommand(CM_CASCADECHILDREN, &TMDIFrame::CMCascadeChildren),
      OnCommand(CM_ARRANGEICONS, &TMDIFrame::CMArrangeIcons),
      OnCommand(CM_CLOSECHILDREN, &TMDIFrame::CMCloseChildren),
      OnCommand(CM_EXIT, &TMDIFrame::CMExit),
      OnCommand(CM_CLOSECHILD, &TMDIFrame::CMCloseChild),
      OnCommand(CM_NEXTCHILD, &TMDIFrame::CMNextChild),
      OnCommand(CM_PREVCHILD, &TMDIFrame::CMPrevChild),
      OnCommand(CM_MOREWINDOWS, &TMDIFrame::CMMoreWindows),
  };
  // The base class sees the message only when no entry of the table responded.
  return Respond(*this, kResponses, route, number, msg) ||
         TWindow::DispatchResponse(route, number, msg);
}

void TMDIFrame::CMCreateChild(TMessage&) { CreateChild(); }
void TMDIFrame::CMTileChildren(TMessage&) { TileChildren(); }
void TMDIFrame::CMCascadeChildren(TMessage&) { CascadeChildren(); }
void TMDIFrame::CMArrangeIcons(TMessage&) { ArrangeIcons(); }
void TMDIFrame::CMCloseChildren(TMessage&) { CloseChildren(); }
void TMDIFrame::CMExit(TMessage&) { CloseWindow(); }

void TMDIFrame::CMCloseChild(TMessage&) {
  // Sent as a message so that the child's own response to WM_SYSCOMMAND can decide; the default
  // processing turns it into WM_CLOSE.
  if (TWindow* active = GetActiveChild()) SendMessage(active->HWindow, WM_SYSCOMMAND, SC_CLOSE, 0);
}

void TMDIFrame::CMNextChild(TMessage&) {
  if (ClientWnd) SendMessage(ClientWnd->HWindow, WM_MDINEXT, 0, 0);
}

void TMDIFrame::CMPrevChild(TMessage&) {
  if (ClientWnd) SendMessage(ClientWnd->HWindow, WM_MDINEXT, 0, 1);
}

void TMDIFrame::CMMoreWindows(TMessage&) {
  TApplication* application = GetApplicationObject();
  if (application == nullptr) return;
  const std::vector<TWindow*> mdiChildren = MdiChildrenOf(*this);
  if (mdiChildren.empty()) return;
  std::vector<std::string> captions;
  int chosen = 0;
  const TWindow* active = GetActiveChild();
  for (TWindow* child : mdiChildren) {
    // The size before the push is this child's place: with the active child third, two captions
    // are already in and chosen becomes 2.
    if (child == active) chosen = static_cast<int>(captions.size());
    captions.push_back(GetWindowText(child->HWindow));
  }
  // The dialog borrows chosen: it reads the first selection from it and writes the new one back on
  // OK.
  if (application->ExecDialog(std::make_unique<TWindowListDialog>(this, captions, chosen)) != IDOK) return;
  if (chosen < 0 || chosen >= static_cast<int>(mdiChildren.size())) return;
  // The dialog's loop may have let a child go meanwhile.
  const std::vector<TWindow*> now = MdiChildrenOf(*this);
  TWindow* child = mdiChildren[static_cast<std::size_t>(chosen)];
  // The place counts in the older list, which the captions came from. The pointer is only compared
  // until it is found among the present children, since the child may have been deleted.
  if (std::find(now.begin(), now.end(), child) != now.end()) ActivateChild(child);
}

// Two passes: all children are asked before the first is closed, so one refusal leaves every
// window open.
BOOL TMDIFrame::CloseChildren() {
  const std::vector<TWindow*> mdiChildren = MdiChildrenOf(*this);
  for (TWindow* child : mdiChildren) {
    if (!child->CanClose()) return FALSE;
  }
  for (TWindow* child : mdiChildren) {
    // A child's own destruction may have closed others with it.
    const auto& current = GetChildren();
    if (std::find(current.begin(), current.end(), child) != current.end()) child->ShutDownWindow();
  }
  return TRUE;
}

// An override must answer a window made with new, because CreateChild puts it in a unique_ptr.
TWindow* TMDIFrame::InitChild() { return new TWindow(this, "MDI Child"); }

TWindow* TMDIFrame::CreateChild() {
  TApplication* application = GetApplicationObject();
  if (application == nullptr) return nullptr;
  return application->MakeWindow(std::unique_ptr<TWindow>(InitChild()));
}

void TMDIFrame::TileChildren() {
  if (ClientWnd) SendMessage(ClientWnd->HWindow, WM_MDITILE, MDITILE_VERTICAL, 0);
}

void TMDIFrame::CascadeChildren() {
  if (ClientWnd) SendMessage(ClientWnd->HWindow, WM_MDICASCADE, 0, 0);
}

void TMDIFrame::ArrangeIcons() {
  if (ClientWnd) SendMessage(ClientWnd->HWindow, WM_MDIICONARRANGE, 0, 0);
}

TWindow* TMDIFrame::GetActiveChild() const {
  if (ClientWnd == nullptr) return nullptr;
  // The active child's element travels in the message result as a number, with 0 for none.
  return GetObjectPtr(reinterpret_cast<HWND>(SendMessage(ClientWnd->HWindow, WM_MDIGETACTIVE, 0, 0)));
}

void TMDIFrame::ActivateChild(TWindow* child) {
  if (ClientWnd == nullptr || child == nullptr) return;
  // The client's default processing also restores a minimised child and gives it the keyboard
  // focus.
  SendMessage(ClientWnd->HWindow, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(child->HWindow), 0);
}

// Stops at the first refusal, so later children are not asked; with no MDI children the answer is
// TRUE.
BOOL TMDIFrame::CanClose() {
  for (TWindow* child : MdiChildrenOf(*this)) {
    if (!child->CanClose()) return FALSE;
  }
  return TRUE;
}

TMDIClient::TMDIClient(TMDIFrame* frame) : TWindow(nullptr, "") {
  Parent = frame;  // owned by the frame as ClientWnd, not listed among its children
  Attr.Style = WS_CHILD | WS_VISIBLE;
}

HWND TMDIClient::CreateElement() {
  return Parent != nullptr ? CreateMdiClientElement(this, Parent->HWindow) : nullptr;
}

// The place is held by reference, so the caller's variable must outlive the dialog. The template
// id is 0 because CreateElement builds the list window itself.
TWindowListDialog::TWindowListDialog(TWindow* parent, std::vector<std::string> windowCaptions, int& place)
    : TDialog(parent, 0), captions(std::move(windowCaptions)), selected(place) {
  Title = "Select Window";
}

HWND TWindowListDialog::CreateElement() {
  return CreateListDialogElement(this, Parent != nullptr ? Parent->HWindow : nullptr, Title,
                                 "&Select a window:", captions, selected);
}

int TWindowListDialog::GetSelection() const { return GetListDialogSelection(HWindow); }

void TWindowListDialog::Select(int place) { SetListDialogSelection(HWindow, place); }

// The place is stored before the base class handles OK, so the caller finds it set once the dialog
// answers IDOK. With nothing chosen the dialog stays open.
void TWindowListDialog::Ok(TMessage& msg) {
  const int place = GetSelection();
  if (place < 0) return;
  selected = place;
  TDialog::Ok(msg);
}
