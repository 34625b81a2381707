// TMDIFrame and TMDIClient on QMainWindow and QMdiArea: the menu bar from its resource, the MDI
// client, the child list of the Window popup, tiling, cascading and arranging.
#include "toolkit/mdi.h"

#include <QCloseEvent>
#include <QMainWindow>

#include <algorithm>

#include "toolkit/application.h"
#include "toolkit/qt/elements.h"
#include "toolkit/qt/menu_element.h"
#include "toolkit/resource.h"
#include "toolkit/system.h"

namespace {

// Turns the frame's Close (title bar, Alt+F4, window manager) into WM_SYSCOMMAND SC_CLOSE.
class FrameWindow : public QMainWindow {
 public:
  explicit FrameWindow(HWND windowElement) : element(windowElement) {}

 protected:
  void closeEvent(QCloseEvent* event) override {
    if (IsLiveElement(element) && !element->destroying) {
      event->ignore();
      DeliverInput(element, WM_SYSCOMMAND, SC_CLOSE, 0);
      return;
    }
    QMainWindow::closeEvent(event);
  }

 private:
  HWND element;
};

// The MDI children of `frame` in the order of its window tree.
std::vector<TWindow*> MdiChildrenOf(const TMDIFrame& frame) {
  std::vector<TWindow*> result;
  for (TWindow* child : frame.GetChildren()) {
    if (IsLiveElement(child->HWindow) && child->HWindow->kind == ElementKind::MdiChild) {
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
  for (TWindow* child : owned) delete child;
  delete ClientWnd;
  ClientWnd = nullptr;
}

HWND TMDIFrame::CreateElement() {
  const MenuTemplate* menuTemplate = FindMenuTemplate(MenuId);
  if (menuTemplate == nullptr) return nullptr;
  auto* element = new WindowElement;
  element->kind = ElementKind::Frame;
  element->object = this;
  element->text = Title;
  auto* window = new FrameWindow(element);
  window->setWindowTitle(DisplayText(Title));
  element->outer = window;
  RegisterElement(element, window);
  element->menu = BuildMenuBar(window->menuBar(), *menuTemplate, element);
  if (Attr.X != CW_USEDEFAULT && Attr.W != CW_USEDEFAULT) {
    window->setGeometry(Attr.X, Attr.Y, Attr.W, Attr.H);
  } else {
    window->resize(800, 600);
  }
  return element;
}

void TMDIFrame::SetupWindow() {
  ClientWnd = new TMDIClient(this);
  if (!ClientWnd->Create()) {
    Status = EM_INVALIDCLIENT;
    return;
  }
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
  };
  return Respond(*this, kResponses, route, number, msg) ||
         TWindow::DispatchResponse(route, number, msg);
}

void TMDIFrame::CMCreateChild(TMessage&) { CreateChild(); }
void TMDIFrame::CMTileChildren(TMessage&) { TileChildren(); }
void TMDIFrame::CMCascadeChildren(TMessage&) { CascadeChildren(); }
void TMDIFrame::CMArrangeIcons(TMessage&) { ArrangeIcons(); }
void TMDIFrame::CMCloseChildren(TMessage&) { CloseChildren(); }
void TMDIFrame::CMExit(TMessage&) { CloseWindow(); }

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

TWindow* TMDIFrame::InitChild() { return new TWindow(this, "MDI Child"); }

TWindow* TMDIFrame::CreateChild() {
  TApplication* application = GetApplicationObject();
  return application != nullptr ? application->MakeWindow(InitChild()) : nullptr;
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
  return GetObjectPtr(reinterpret_cast<HWND>(SendMessage(ClientWnd->HWindow, WM_MDIGETACTIVE, 0, 0)));
}

void TMDIFrame::ActivateChild(TWindow* child) {
  if (ClientWnd == nullptr || child == nullptr) return;
  SendMessage(ClientWnd->HWindow, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(child->HWindow), 0);
}

BOOL TMDIFrame::ActivateChildByTitle(const std::string& title) {
  for (TWindow* child : GetChildren()) {
    if (child->HWindow == nullptr) continue;
    if (GetWindowText(child->HWindow) == title) {
      ActivateChild(child);
      return TRUE;
    }
  }
  return FALSE;
}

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
  auto* frame = dynamic_cast<TMDIFrame*>(Parent);
  if (frame == nullptr || !IsLiveElement(frame->HWindow)) return nullptr;
  auto* window = qobject_cast<QMainWindow*>(frame->HWindow->outer.data());
  if (window == nullptr) return nullptr;
  auto* element = new WindowElement;
  element->kind = ElementKind::MdiClient;
  element->object = this;
  auto* area = new QMdiArea(window);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  area->setActivationOrder(QMdiArea::CreationOrder);
  window->setCentralWidget(area);
  element->outer = area;
  element->client = area->viewport();
  element->mdiArea = area;
  RegisterElement(element, area);
  return element;
}

namespace {

std::vector<QMdiSubWindow*> LiveSubWindows(QMdiArea* area) {
  std::vector<QMdiSubWindow*> result;
  for (QMdiSubWindow* sub : area->subWindowList(QMdiArea::CreationOrder)) {
    if (sub->isVisible() && ElementOfWidget(sub) != nullptr) result.push_back(sub);
  }
  return result;
}

void Tile(QMdiArea* area, bool stacked) {
  std::vector<QMdiSubWindow*> windows;
  for (QMdiSubWindow* sub : LiveSubWindows(area)) {
    if (!sub->isMinimized()) windows.push_back(sub);
  }
  if (windows.empty()) return;
  const QSize size = area->viewport()->size();
  const int count = static_cast<int>(windows.size());
  for (int i = 0; i < count; ++i) {
    QMdiSubWindow* sub = windows[static_cast<std::size_t>(i)];
    if (sub->isMaximized()) sub->showNormal();
    if (stacked) {
      const int top = size.height() * i / count;
      const int bottom = size.height() * (i + 1) / count;
      sub->setGeometry(0, top, size.width(), bottom - top);
    } else {
      const int left = size.width() * i / count;
      const int right = size.width() * (i + 1) / count;
      sub->setGeometry(left, 0, right - left, size.height());
    }
  }
  // Every frame is drawn anew at its new place, edges included.
  area->viewport()->update();
  for (QMdiSubWindow* sub : windows) sub->update();
}

void ArrangeMinimised(QMdiArea* area) {
  int x = 0;
  const int height = area->viewport()->height();
  for (QMdiSubWindow* sub : LiveSubWindows(area)) {
    if (!sub->isMinimized()) continue;
    const QSize size = sub->size();
    sub->move(x, height - size.height());
    x += size.width();
  }
}

}  // namespace

void TMDIClient::DefWndProc(TMessage& msg) {
  QMdiArea* area = IsLiveElement(HWindow) ? HWindow->mdiArea.data() : nullptr;
  if (area == nullptr) {
    TWindow::DefWndProc(msg);
    return;
  }
  switch (msg.Message) {
    case WM_MDIACTIVATE: {
      HWND child = reinterpret_cast<HWND>(msg.WParam);
      if (IsLiveElement(child) && child->subWindow) {
        if (child->subWindow->isMinimized()) child->subWindow->showNormal();
        area->setActiveSubWindow(child->subWindow);
        if (child->client) child->client->setFocus();
      }
      break;
    }
    case WM_MDITILE:
      Tile(area, msg.WParam == MDITILE_HORIZONTAL);
      break;
    case WM_MDICASCADE:
      area->cascadeSubWindows();
      break;
    case WM_MDIICONARRANGE:
      ArrangeMinimised(area);
      break;
    case WM_MDIGETACTIVE: {
      QMdiSubWindow* current = area->currentSubWindow();
      HWND child = current != nullptr ? ElementOfWidget(current) : nullptr;
      msg.Result = reinterpret_cast<LRESULT>(child);
      break;
    }
    default:
      TWindow::DefWndProc(msg);
      break;
  }
}
