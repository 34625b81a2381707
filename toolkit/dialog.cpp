// TDialog on QDialog: the window built from its template in dialog units, the modal loop that sends
// WM_ENTERIDLE to the owner when it has gone idle, and the controls bound to the template by id.
#include "toolkit/dialog.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <map>

#include "toolkit/gdi.h"
#include "toolkit/qt/elements.h"
#include "toolkit/resource.h"
#include "toolkit/system.h"
#include "toolkit/testing.h"

namespace {

std::function<void(TDialog&)>& ModalIdleHook() {
  static std::function<void(TDialog&)> hook;
  return hook;
}

// The dialog window: its Close and Escape go through the dialog's messages, and activation changes
// arrive as WM_ACTIVATE.
class DialogWindow : public QDialog {
 public:
  DialogWindow(HWND windowElement, QWidget* owner) : QDialog(owner), element(windowElement) {}

  void reject() override {
    // Escape answers as control 2 does, and only while there is a control 2.
    if (!HasControl(element, IDCANCEL)) return;
    SendMessage(element, WM_COMMAND, MAKELPARAM(static_cast<WORD>(IDCANCEL), BN_CLICKED),
                reinterpret_cast<LPARAM>(element->controls[IDCANCEL]));
  }
  void accept() override {}

 protected:
  void closeEvent(QCloseEvent* event) override {
    event->ignore();
    if (IsLiveElement(element) && !element->destroying) DeliverInput(element, WM_SYSCOMMAND, SC_CLOSE, 0);
  }
  void changeEvent(QEvent* event) override {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && IsLiveElement(element)) {
      DeliverInput(element, WM_ACTIVATE, isActiveWindow() ? WA_ACTIVE : WA_INACTIVE, 0);
    }
  }

 private:
  HWND element;
};

struct DialogUnits {
  int baseX;
  int baseY;
  int X(int units) const { return units * baseX / 4; }
  int Y(int units) const { return units * baseY / 8; }
};

DialogUnits UnitsOfScreen() {
  const QSize base = DialogBaseUnits();
  return DialogUnits{base.width(), base.height()};
}

// Sends a button's click to its dialog as WM_COMMAND with the button's id and BN_CLICKED.
void ConnectClick(QPushButton* button, HWND control, HWND dialog) {
  QObject::connect(button, &QPushButton::clicked, button, [control, dialog] {
    if (!IsLiveElement(control) || !IsLiveElement(dialog)) return;
    SendMessage(dialog, WM_COMMAND, MAKELPARAM(static_cast<WORD>(control->id), BN_CLICKED),
                reinterpret_cast<LPARAM>(control));
  });
}

// The text a dialog-control button shows: its own glyph text for OK and Cancel.
QString ButtonText(int id, const std::string& text) {
  if (id == IDOK) return QStringLiteral("OK");
  if (id == IDCANCEL) return QStringLiteral("Cancel");
  return DisplayText(text);
}

QWidget* MakeControlWidget(const DialogItemTemplate& item, QWidget* parent) {
  if (item.className == "BorBtn") {
    auto* button = new QPushButton(ButtonText(item.id, item.text), parent);
    if (item.style & BBS_BITMAP) {
      button->setText(QString());
      button->setFlat(true);
    }
    button->setAutoDefault(false);
    button->setDefault((item.style & 0x0F) == BS_DEFPUSHBUTTON);
    return button;
  }
  if (item.className == "BorShade") {
    auto* frame = new QFrame(parent);
    if ((item.style & 0x0F) == BSS_HDIP) {
      frame->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    } else {
      frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    }
    return frame;
  }
  if (item.className == "Edit") {
    auto* edit = new QLineEdit(DisplayText(item.text), parent);
    return edit;
  }
  auto* label = new QLabel(DisplayText(item.text), parent);
  const DWORD alignment = item.style & 0x0F;
  label->setAlignment((alignment == SS_CENTER ? Qt::AlignHCenter
                       : alignment == SS_RIGHT ? Qt::AlignRight
                                               : Qt::AlignLeft) |
                      Qt::AlignTop);
  return label;
}

}  // namespace

void SetModalIdleHook(std::function<void(TDialog&)> hook) { ModalIdleHook() = std::move(hook); }

TDialog::TDialog(TWindow* parent, int resourceId) : TWindow(parent, ""), ResourceId(resourceId) {
  Attr.Style = WS_POPUP | WS_CAPTION | DS_MODALFRAME;
}

TDialog::~TDialog() = default;

HWND TDialog::CreateElement() {
  const DialogTemplate* dialogTemplate = FindDialogTemplate(ResourceId);
  if (dialogTemplate == nullptr) return nullptr;
  QWidget* owner = Parent != nullptr && IsLiveElement(Parent->HWindow) ? Parent->HWindow->outer.data()
                                                                        : nullptr;
  if (owner != nullptr) owner = owner->window();
  auto* element = new WindowElement;
  element->kind = ElementKind::Dialog;
  element->object = this;
  if (Title.empty()) Title = dialogTemplate->caption;
  element->text = Title;
  auto* dialog = new DialogWindow(element, owner);
  dialog->setWindowTitle(DisplayText(Title));
  dialog->setFont(DialogFont());
  Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  if (dialogTemplate->style & WS_SYSMENU) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  dialog->setWindowFlags(flags);
  element->outer = dialog;
  RegisterElement(element, dialog);

  const DialogUnits units = UnitsOfScreen();
  dialog->setFixedSize(units.X(dialogTemplate->cx), units.Y(dialogTemplate->cy));
  QWidget* lowest = nullptr;
  for (const DialogItemTemplate& item : dialogTemplate->items) {
    QWidget* widget = MakeControlWidget(item, dialog);
    QRect place(units.X(item.x), units.Y(item.y), units.X(item.cx), units.Y(item.cy));
    if (auto* label = qobject_cast<QLabel*>(widget); label != nullptr && !item.text.empty()) {
      // A text wider than its place grows about its alignment instead of being cut off.
      const int needed = label->fontMetrics().horizontalAdvance(label->text()) + 2;
      if (needed > place.width()) {
        const int extra = needed - place.width();
        place.setWidth(needed);
        if (label->alignment() & Qt::AlignHCenter) place.translate(-extra / 2, 0);
      }
    }
    widget->setGeometry(place);
    widget->setFocusPolicy((item.style & WS_TABSTOP) || item.className == "Edit" ? Qt::StrongFocus
                                                                                : Qt::NoFocus);
    auto* control = new WindowElement;
    control->kind = ElementKind::Control;
    control->outer = widget;
    control->id = item.id;
    control->text = item.text;
    RegisterElement(control, widget);
    if (auto* button = qobject_cast<QPushButton*>(widget)) ConnectClick(button, control, element);
    if (item.className == "BorShade") {
      // Panels and lines lie beneath the texts and buttons drawn over them.
      if (lowest == nullptr) {
        widget->lower();
      } else {
        widget->stackUnder(lowest);
      }
      lowest = widget;
    }
    element->controls[item.id] = control;
  }
  // The template's place is in dialog units from the owner's top left.
  QPoint origin(units.X(dialogTemplate->x), units.Y(dialogTemplate->y));
  if (owner != nullptr) origin = owner->mapToGlobal(origin);
  dialog->move(origin);
  return element;
}

int TDialog::Execute() {
  if (!Create()) return Status < 0 ? Status : EM_INVALIDWINDOW;
  HWND element = HWindow;
  auto* dialog = static_cast<QDialog*>(element->outer.data());
  HWND owner = Parent != nullptr ? Parent->HWindow : nullptr;
  modal = true;
  ended = false;
  dialog->setWindowModality(Qt::ApplicationModal);
  dialog->show();
  dialog->raise();
  dialog->activateWindow();

  QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
  bool idleOwed = true;
  while (!ended && IsLiveElement(element)) {
    if (dispatcher->processEvents(QEventLoop::AllEvents)) idleOwed = true;
    if (ended || !IsLiveElement(element)) break;
    if (idleOwed) {
      // The queue is empty: tell the owner once, then wait for something new.
      idleOwed = false;
      if (IsLiveElement(owner)) {
        SendMessage(owner, WM_ENTERIDLE, MSGF_DIALOGBOX, reinterpret_cast<LPARAM>(element));
      }
      if (!ended && IsLiveElement(element) && ModalIdleHook()) ModalIdleHook()(*this);
      continue;
    }
    dispatcher->processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
    idleOwed = true;
  }
  modal = false;
  const int code = ended ? endCode : IDCANCEL;
  Destroy();
  return code;
}

void TDialog::CloseWindow(int returnValue) {
  if (modal) {
    endCode = returnValue;
    ended = true;
    if (IsLiveElement(HWindow) && HWindow->outer) HWindow->outer->hide();
    return;
  }
  ShutDownWindow();
}

void TDialog::CloseWindow() {
  if (CanClose()) CloseWindow(IDOK);
}

void TDialog::Destroy() {
  if (IsLiveElement(HWindow)) {
    // The template's controls without objects go with the dialog window.
    for (auto& [id, control] : HWindow->controls) {
      if (IsLiveElement(control) && control->object == nullptr) UnregisterElement(control);
    }
  }
  TWindow::Destroy();
}

void TDialog::Ok(TMessage&) {
  if (CanClose()) CloseWindow(IDOK);
}

void TDialog::Cancel(TMessage&) { CloseWindow(IDCANCEL); }

void TDialog::DefWndProc(TMessage& msg) {
  if ((msg.Message == WM_SYSCOMMAND && (msg.WParam & 0xFFF0) == SC_CLOSE) || msg.Message == WM_CLOSE) {
    CloseWindow(IDCANCEL);
    return;
  }
  TWindow::DefWndProc(msg);
}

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
  if (parent == nullptr || !IsLiveElement(parent->HWindow)) return nullptr;
  auto found = parent->HWindow->controls.find(control->GetId());
  if (found == parent->HWindow->controls.end() || !IsLiveElement(found->second)) return nullptr;
  HWND element = found->second;
  if (element->object != nullptr) return nullptr;
  element->object = control;
  control->Title = element->text;
  return element;
}

}  // namespace

TBButton::TBButton(TWindow* parent, int resourceId) : TControl(parent, resourceId), IsDefault(false) {}

TBButton::TBButton(TWindow* parent, int id, const std::string& text, int x, int y, int w, int h,
                   bool isDefault)
    : TControl(parent, id, text, x, y, w, h), IsDefault(isDefault) {}

HWND TBButton::CreateElement() {
  if (fromResource) return BindTemplateControl(this);
  QWidget* container = Parent != nullptr ? ContainerOf(Parent->HWindow) : nullptr;
  if (container == nullptr) return nullptr;
  auto* element = new WindowElement;
  element->kind = ElementKind::Control;
  element->object = this;
  element->id = GetId();
  element->text = Title;
  auto* button = new QPushButton(ButtonText(GetId(), Title), container);
  button->setGeometry(Attr.X, Attr.Y, Attr.W, Attr.H);
  button->setAutoDefault(false);
  button->setDefault(IsDefault);
  element->outer = button;
  RegisterElement(element, button);
  ConnectClick(button, element, Parent->HWindow);
  Parent->HWindow->controls[GetId()] = element;
  if (IsDefault) button->setFocus();
  return element;
}

TBStatic::TBStatic(TWindow* parent, int resourceId, int textLength)
    : TControl(parent, resourceId), TextLength(textLength) {}

HWND TBStatic::CreateElement() { return fromResource ? BindTemplateControl(this) : nullptr; }

TEdit::TEdit(TWindow* parent, int resourceId, int textLength)
    : TControl(parent, resourceId), TextLength(textLength) {}

HWND TEdit::CreateElement() {
  HWND element = fromResource ? BindTemplateControl(this) : nullptr;
  if (element == nullptr) return nullptr;
  if (auto* line = qobject_cast<QLineEdit*>(element->outer.data())) {
    if (TextLength > 1) line->setMaxLength(TextLength - 1);
    QObject::connect(line, &QLineEdit::textChanged, line, [element](const QString& text) {
      if (IsLiveElement(element)) element->text = Utf8ToCp437(text.toStdString());
    });
  }
  return element;
}

std::string TEdit::GetText() const {
  if (!IsLiveElement(HWindow)) return {};
  if (auto* line = qobject_cast<QLineEdit*>(HWindow->outer.data())) {
    return Utf8ToCp437(line->text().toStdString());
  }
  if (auto* plain = qobject_cast<QPlainTextEdit*>(HWindow->outer.data())) {
    return plain->toPlainText().toStdString();
  }
  return HWindow->text;
}

void TEdit::SetText(const std::string& bytes) {
  if (!IsLiveElement(HWindow)) return;
  if (auto* line = qobject_cast<QLineEdit*>(HWindow->outer.data())) {
    line->setText(QString::fromStdString(Cp437ToUtf8(bytes)));
  } else {
    SetWindowText(HWindow, bytes);
  }
}
