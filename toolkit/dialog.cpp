// TDialog and its controls: the window made from its template, the modal loop that sends
// WM_ENTERIDLE to the owner when it has gone idle, and the controls bound to the template by id.
#include "toolkit/dialog.h"

#include "toolkit/platform.h"
#include "toolkit/resource.h"
#include "toolkit/system.h"
#include "toolkit/testing.h"

namespace {

// The hook is a function-local static, built on first call, so it is ready whatever the order of
// static initialisation. The reference returned serves both to replace the hook and to call it.
std::function<void(TDialog&)>& ModalIdleHook() {
  static std::function<void(TDialog&)> hook;
  return hook;
}

}  // namespace

void SetModalIdleHook(std::function<void(TDialog&)> hook) { ModalIdleHook() = std::move(hook); }

TDialog::TDialog(TWindow* parent, int resourceId) : TWindow(parent, ""), ResourceId(resourceId) {
  Attr.Style = WS_POPUP | WS_CAPTION | DS_MODALFRAME;
}

TDialog::~TDialog() = default;

// A title set before creation wins over the template's caption. The caption is stored in Title, so
// it counts as set from then on. An unknown ResourceId yields null.
HWND TDialog::CreateElement() {
  const DialogTemplate* dialogTemplate = FindDialogTemplate(ResourceId);
  if (dialogTemplate == nullptr) return nullptr;
  if (Title.empty()) Title = dialogTemplate->caption;
  return CreateDialogElement(this, Parent != nullptr ? Parent->HWindow : nullptr, *dialogTemplate, Title);
}

int TDialog::Execute() {
  if (!Create()) return Status < 0 ? Status : EM_INVALIDWINDOW;
  const ArrowWhileWaiting arrow;
  // The loop tests this copy of the handle, so it keeps asking about the window it began with,
  // whatever handlers do to HWindow.
  HWND element = HWindow;
  HWND owner = Parent != nullptr ? Parent->HWindow : nullptr;
  // Set before any event is processed, so that CloseWindow(int) called from a handler only marks
  // the end. Clearing `ended` drops the mark of an earlier run.
  modal = true;
  ended = false;
  BeginModal(element);

  // True while the owner has yet to hear that the queue ran dry. A burst of messages is handled by
  // one ProcessEvents(false), then one WM_ENTERIDLE goes out; if the next poll finds nothing,
  // ProcessEvents(true) waits, and what it handles makes the next notice due.
  bool idleOwed = true;
  while (!ended && IsWindow(element)) {
    if (ProcessEvents(false)) idleOwed = true;
    // Handlers run by ProcessEvents may have ended the dialog or destroyed its window, and then no
    // idle message may go out for it.
    if (ended || !IsWindow(element)) break;
    if (idleOwed) {
      // The queue is empty: tell the owner once, then wait for something new.
      idleOwed = false;
      if (IsWindow(owner)) {
        SendMessage(owner, WM_ENTERIDLE, MSGF_DIALOGBOX, reinterpret_cast<LPARAM>(element));
      }
      // Asked again because the owner's handling of WM_ENTERIDLE may itself have closed the
      // dialog.
      if (!ended && IsWindow(element) && ModalIdleHook()) ModalIdleHook()(*this);
      // Polls once more before waiting, so that events queued by the owner or the hook are handled
      // first.
      continue;
    }
    ProcessEvents(true);
    idleOwed = true;
  }
  modal = false;
  // A window destroyed without CloseWindow leaves `ended` false and counts as cancelled.
  const int code = ended ? endCode : IDCANCEL;
  Destroy();
  return code;
}

// While modal, the window is only hidden and the code kept; Execute destroys it after the loop, so
// the calling handler returns to a window that still exists. A second call before the loop looks
// replaces the first code. When not modal, `returnValue` goes unused.
void TDialog::CloseWindow(int returnValue) {
  if (modal) {
    endCode = returnValue;
    ended = true;
    ShowWindow(HWindow, SW_HIDE);
    return;
  }
  ShutDownWindow();
}

void TDialog::CloseWindow() {
  if (CanClose()) CloseWindow(IDOK);
}

void TDialog::Destroy() {
  // The template's controls without objects go with the dialog window.
  ReleaseDialogControls(HWindow);
  // Comes second, because releasing the controls needs HWindow to name the dialog still.
  TWindow::Destroy();
}

void TDialog::Ok(TMessage&) {
  if (CanClose()) CloseWindow(IDOK);
}

void TDialog::Cancel(TMessage&) { CloseWindow(IDCANCEL); }

// Both forms of closing stop here and never reach the default processing of TWindow. CanClose is
// not asked, as for Cancel.
void TDialog::DefWndProc(TMessage& msg) {
  if ((msg.Message == WM_SYSCOMMAND && SysCommandOf(msg) == SC_CLOSE) || msg.Message == WM_CLOSE) {
    CloseWindow(IDCANCEL);
    return;
  }
  TWindow::DefWndProc(msg);
}

// The base class is asked only when this table has no answer. Ok and Cancel are virtual, so the
// member pointers reach a derived dialog's override.
bool TDialog::DispatchResponse(ResponseRoute route, UINT number, TMessage& msg) {
  static constexpr ResponseEntry<TDialog> kResponses[] = {
      OnChild(IDOK, &TDialog::Ok),
      OnChild(IDCANCEL, &TDialog::Cancel),
  };
  return Respond(*this, kResponses, route, number, msg) ||
         TWindow::DispatchResponse(route, number, msg);
}

TControl::TControl(TWindow* parent, int resourceId) : TWindow(parent, ""), fromResource(true) {
  Attr.Id = resourceId;
  Attr.Style = WS_CHILD | WS_VISIBLE;
}

TControl::TControl(TWindow* parent, int id, const std::string& title, int x, int y, int w, int h)
    : TWindow(parent, title), fromResource(false) {
  Attr.Id = id;
  Attr.X = x;
  Attr.Y = y;
  Attr.W = w;
  Attr.H = h;
  Attr.Style = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
}

void TControl::CloseWindow() { ShutDownWindow(); }

namespace {

// Binds `control` to its dialog's template control with the same id.
HWND BindTemplateControl(TControl* control) {
  TWindow* parent = control->Parent;
  if (parent == nullptr) return nullptr;
  std::string text;
  HWND element = BindDialogControl(control, parent->HWindow, control->GetId(), text);
  // Title takes the template's text only when the binding succeeded; otherwise it stays as it was.
  if (element != nullptr) control->Title = text;
  return element;
}

}  // namespace

TBButton::TBButton(TWindow* parent, int resourceId) : TControl(parent, resourceId), IsDefault(false) {}

TBButton::TBButton(TWindow* parent, int id, const std::string& text, int x, int y, int w, int h,
                   bool isDefault)
    : TControl(parent, id, text, x, y, w, h), IsDefault(isDefault) {}

HWND TBButton::CreateElement() {
  if (fromResource) return BindTemplateControl(this);
  if (Parent == nullptr) return nullptr;
  return CreateButtonElement(this, Parent->HWindow, GetId(), Title, IsDefault);
}

TBStatic::TBStatic(TWindow* parent, int resourceId, int textLength)
    : TControl(parent, resourceId), TextLength(textLength) {}

HWND TBStatic::CreateElement() { return fromResource ? BindTemplateControl(this) : nullptr; }

TEdit::TEdit(TWindow* parent, int resourceId, int textLength)
    : TControl(parent, resourceId), TextLength(textLength) {}

HWND TEdit::CreateElement() {
  HWND element = fromResource ? BindTemplateControl(this) : nullptr;
  if (element != nullptr) LimitEditText(element, TextLength);
  return element;
}

std::string TEdit::GetText() const { return GetEditText(HWindow); }

void TEdit::SetText(const std::string& text) { SetEditText(HWindow, text); }

void TEdit::GetSelection(int& start, int& end) const { GetEditSelection(HWindow, &start, &end); }
