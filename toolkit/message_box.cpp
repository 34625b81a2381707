// The dialog-control message box on QMessageBox, and the tests' responder in front of it.
#include "toolkit/message_box.h"

#include <QMessageBox>

#include "toolkit/messages.h"
#include "toolkit/qt/elements.h"
#include "toolkit/system.h"
#include "toolkit/testing.h"

namespace {

std::function<std::optional<int>(const MessageBoxRequest&)>& Responder() {
  // Built on first use, so it does not depend on the order in which files initialise their
  // globals.
  static std::function<std::optional<int>(const MessageBoxRequest&)> responder;
  return responder;
}

}  // namespace

void SetMessageBoxResponder(std::function<std::optional<int>(const MessageBoxRequest&)> responder) {
  // An empty function brings the real box back, because BWCCMessageBox tests the responder before
  // calling it.
  Responder() = std::move(responder);
}

int BWCCMessageBox(HWND owner, const std::string& text, const std::string& caption, UINT style) {
  const ArrowWhileWaiting arrow;
  if (Responder()) {
    // An answer is returned unchanged; a responder that gives none lets the real box open.
    if (std::optional<int> answer = Responder()(MessageBoxRequest{owner, text, caption, style})) {
      return *answer;
    }
  }
  QWidget* parent = IsLiveElement(owner) && owner->outer ? owner->outer->window() : nullptr;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  // The second hex digit picks the icon and the lowest the buttons: 0x31 is an exclamation mark
  // with OK and Cancel.
  switch (style & 0xF0) {
    case MB_ICONQUESTION: icon = QMessageBox::Question; break;
    case MB_ICONSTOP: icon = QMessageBox::Critical; break;
    case MB_ICONEXCLAMATION: icon = QMessageBox::Warning; break;
    case MB_ICONINFORMATION: icon = QMessageBox::Information; break;
    default: break;
  }
  const bool withCancel = (style & 0x0F) == MB_OKCANCEL;
  QMessageBox box(icon, DisplayText(caption), DisplayText(text),
                  withCancel ? (QMessageBox::Ok | QMessageBox::Cancel) : QMessageBox::Ok, parent);
  box.setDefaultButton(QMessageBox::Ok);
  if (withCancel) box.setEscapeButton(QMessageBox::Cancel);
  // Whatever ends the box other than OK counts as IDCANCEL.
  return box.exec() == QMessageBox::Ok ? IDOK : IDCANCEL;
}
