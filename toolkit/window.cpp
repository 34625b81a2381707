// TWindow: the window tree, message routing and the default responses shared by every window.
#include "toolkit/window.h"

#include <QAbstractEventDispatcher>

#include <algorithm>

#include "toolkit/application.h"
#include "toolkit/mdi.h"
#include "toolkit/qt/elements.h"
#include "toolkit/qt/paint_context.h"
#include "toolkit/scroller.h"
#include "toolkit/system.h"
#include "toolkit/testing.h"

namespace {

int& FailingCreations() {
  static int count = 0;
  return count;
}

}  // namespace

void FailNextWindowCreations(int count) { FailingCreations() = count; }

TWindow::TWindow(TWindow* parent, const std::string& title) : Parent(parent), Title(title) {
  if (parent == nullptr) Attr.Style = WS_OVERLAPPEDWINDOW;
  if (parent != nullptr) parent->AddChild(this);
}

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

TWindow* TWindow::ChildWithId(int id) const {
  return FirstThat([id](TWindow* child) { return child->Attr.Id == id && child->HWindow != nullptr; });
}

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
  HWindow = element;
  SetupWindow();
  if (!IsLiveElement(HWindow)) return false;
  if (element->kind == ElementKind::MdiChild && (Attr.Style & WS_VISIBLE)) {
    if (Attr.Style & WS_MAXIMIZE) {
      element->subWindow->showMaximized();
    } else if (Attr.Style & WS_MINIMIZE) {
      element->subWindow->showMinimized();
    } else {
      element->subWindow->show();
    }
    if (QMdiArea* area = element->subWindow->mdiArea()) area->setActiveSubWindow(element->subWindow);
    if (element->client) element->client->setFocus();
  } else if (element->kind == ElementKind::Control || element->kind == ElementKind::Plain) {
    if (element->outer && (Attr.Style & WS_VISIBLE)) element->outer->show();
  }
  return true;
}

void TWindow::SetupWindow() {
  const std::vector<TWindow*> pending = children;
  for (TWindow* child : pending) {
    if (child->HWindow == nullptr && !child->Create()) Status = child->Status;
  }
  if (Scroller) {
    Scroller->SetPageSize();
  }
}

BOOL TWindow::CanClose() {
  for (TWindow* child : children) {
    if (child->HWindow != nullptr && !child->CanClose()) return FALSE;
  }
  return TRUE;
}

void TWindow::CloseWindow() {
  if (CanClose()) ShutDownWindow();
}

void TWindow::ShutDownWindow() {
  TApplication* application = GetApplicationObject();
  if (application != nullptr && application->MainWindow == this) {
    // The application deletes its main window when it is destroyed; closing only ends the loop,
    // which is woken so that it sees this at once.
    Destroy();
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) dispatcher->wakeUp();
    return;
  }
  Destroy();
  delete this;
}

void TWindow::Destroy() {
  if (HWindow == nullptr) return;
  for (TWindow* child : children) child->Destroy();
  HWND element = HWindow;
  HWindow = nullptr;
  if (IsLiveElement(element)) {
    element->destroying = true;
    element->object = nullptr;
    StopAutoScroll(element);
    QWidget* outer = element->outer;
    UnregisterElement(element);
    if (element->subWindow) {
      if (QMdiArea* area = element->subWindow->mdiArea()) area->removeSubWindow(element->subWindow);
    }
    if (outer != nullptr) {
      outer->hide();
      outer->deleteLater();
    }
  }
  if (Parent != nullptr) Parent->ChildDestroyed(this);
}

void TWindow::ChildDestroyed(TWindow*) {}

void TWindow::HandleMessage(TMessage& msg) {
  if (msg.Receiver == nullptr) msg.Receiver = HWindow;
  if (msg.Message == WM_COMMAND) {
    const UINT id = LOWORD(msg.WParam);
    // A command naming an existing control is that control's notification.
    const bool fromControl = msg.LParam != 0 || ChildWithId(static_cast<int>(id)) != nullptr ||
                             HasControl(HWindow, static_cast<int>(id));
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
      OnMessage(WM_ACTIVATE, &TWindow::WMActivate),
  };
  return Respond(*this, kResponses, route, number, msg);
}

void TWindow::DefWndProc(TMessage& msg) { ElementDefault(this, msg); }
void TWindow::DefCommandProc(TMessage& msg) { msg.ReachedDefault = true; }
void TWindow::DefChildProc(TMessage& msg) { msg.ReachedDefault = true; }

void TWindow::GetWindowClass(WindowClassInfo& info) { info.Style = CS_HREDRAW | CS_VREDRAW; }
const char* TWindow::GetClassName() { return "TWindow"; }

void TWindow::Paint(HDC, PAINTSTRUCT&) {}

void TWindow::SetCaption(const std::string& title) {
  Title = title;
  if (IsLiveElement(HWindow)) SetWindowText(HWindow, title);
}

void TWindow::WMSize(TMessage& msg) {
  if (Scroller && msg.WParam != SIZE_MINIMIZED) Scroller->SetPageSize();
  DefWndProc(msg);
}

void TWindow::WMPaint(TMessage&) {
  PaintContext* paint = PaintContext::Current(HWindow);
  if (paint == nullptr) return;
  if (Scroller) Scroller->BeginView(&paint->dc, paint->paintInfo);
  Paint(&paint->dc, paint->paintInfo);
  if (Scroller) Scroller->EndView();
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
  if (Scroller && Scroller->AutoMode && IsLiveElement(HWindow)) {
    HWND element = HWindow;
    if (element->autoScrollTimer == nullptr && element->client) {
      element->autoScrollTimer = new QTimer(element->client);
      element->autoScrollTimer->setInterval(50);
      QObject::connect(element->autoScrollTimer, &QTimer::timeout, element->client, [element] {
        if (IsLiveElement(element) && element->object && element->object->Scroller) {
          element->object->Scroller->AutoScroll();
        }
      });
    }
    if (element->autoScrollTimer) element->autoScrollTimer->start();
  }
  DefWndProc(msg);
}

void TWindow::WMLButtonUp(TMessage& msg) {
  StopAutoScroll(HWindow);
  DefWndProc(msg);
}

void TWindow::WMActivate(TMessage& msg) { DefWndProc(msg); }

HWND TWindow::CreateElement() {
  if (auto* frame = dynamic_cast<TMDIFrame*>(Parent)) {
    return MakeMdiChildElement(this, frame, true);
  }
  // A plain window: a top-level window, or a child of another window's client area.
  auto* element = new WindowElement;
  element->kind = ElementKind::Plain;
  element->object = this;
  element->text = Title;
  WindowClassInfo info;
  GetWindowClass(info);
  element->classStyle = info.Style;
  QWidget* container = Parent != nullptr ? ContainerOf(Parent->HWindow) : nullptr;
  auto* surface = new ClientSurface(element, container);
  element->outer = surface;
  element->client = surface;
  if (Attr.X != CW_USEDEFAULT && Attr.W != CW_USEDEFAULT) {
    surface->setGeometry(Attr.X, Attr.Y, Attr.W, Attr.H);
  }
  surface->setWindowTitle(DisplayText(Title));
  RegisterElement(element, surface);
  return element;
}

TWindow* GetObjectPtr(HWND window) { return IsLiveElement(window) ? window->object : nullptr; }
