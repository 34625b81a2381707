// The clipboard on QClipboard.
#include "toolkit/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

// Both ways convert between UTF-8 and QString and use the Clipboard mode alone, so a mouse
// selection is left untouched; a null clipboard gives FALSE or "".
BOOL SetClipboardText(const std::string& text) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (clipboard == nullptr) return FALSE;
  clipboard->setText(QString::fromStdString(text), QClipboard::Clipboard);
  return TRUE;
}

std::string GetClipboardText() {
  QClipboard* clipboard = QGuiApplication::clipboard();
  return clipboard != nullptr ? clipboard->text(QClipboard::Clipboard).toStdString() : std::string();
}
