// Accelerators on Qt: the application previews every key event of its main window and turns the
// keys of its accelerator table into menu commands; menus show the keys through their actions'
// shortcuts, which stay inert outside an open popup.
#include "toolkit/accelerators.h"

#include <QAction>
#include <QApplication>
#include <QInputEvent>

#include "toolkit/messages.h"
#include "toolkit/qt/elements.h"
#include "toolkit/qt/keyboard.h"
#include "toolkit/resource.h"
#include "toolkit/system.h"
#include "toolkit/testing.h"

namespace {

// The one window whose keys become commands, with the table that names them. A tableId of 0 means
// no table, and PreviewInputEvent then lets each key through.
struct AcceleratedWindow {
  HWND window = nullptr;
  int tableId = 0;
};

// Handed out by reference, so that SetAcceleratorTable replaces window and table together and a
// window set earlier loses its keys.
AcceleratedWindow& Accelerated() {
  static AcceleratedWindow accelerated;
  return accelerated;
}

// The modifiers of the input event being handled (or the last one).
Qt::KeyboardModifiers& InputModifiers() {
  // Starts with no modifiers, so GetKeyState answers 0 until PreviewInputEvent has recorded a
  // first key, mouse button or wheel event.
  static Qt::KeyboardModifiers modifiers;
  return modifiers;
}

// Drops the keypad modifier, so a number pad key still compares equal to a table entry that has
// only Shift, Control or Alt flags.
UINT FlagsOf(Qt::KeyboardModifiers modifiers) {
  UINT flags = 0;
  if (modifiers & Qt::ShiftModifier) flags |= FSHIFT;
  if (modifiers & Qt::ControlModifier) flags |= FCONTROL;
  if (modifiers & Qt::AltModifier) flags |= FALT;
  return flags;
}

// The Qt key of a virtual key, or 0.
int QtKeyOf(WPARAM key) {
  // These keys are found by running VirtualKeyOf backwards over a list, which keeps both
  // directions in agreement. A key added to VirtualKeyOf is not found here until it is listed too.
  for (int qtKey : {int(Qt::Key_Return), int(Qt::Key_Escape), int(Qt::Key_Tab), int(Qt::Key_Backspace),
                    int(Qt::Key_Space), int(Qt::Key_PageUp), int(Qt::Key_PageDown), int(Qt::Key_End),
                    int(Qt::Key_Home), int(Qt::Key_Left), int(Qt::Key_Up), int(Qt::Key_Right),
                    int(Qt::Key_Down), int(Qt::Key_Insert), int(Qt::Key_Delete)}) {
    if (VirtualKeyOf(qtKey) == key) return qtKey;
  }
  if (key == VK_ADD) return Qt::Key_Plus;
  if (key == VK_SUBTRACT) return Qt::Key_Minus;
  if (key == VK_OEM_PLUS) return Qt::Key_Equal;
  // Both minus keys end as Key_Minus; only the keypad modifier, added by SendKeyForTesting, tells
  // them apart again.
  if (key == VK_OEM_MINUS) return Qt::Key_Minus;
  // Function keys are consecutive in both numberings: VK_F4 is VK_F1 + 3 and gives Key_F1 + 3,
  // which is Key_F4. F12 is the last one covered.
  if (key >= VK_F1 && key < VK_F1 + 12) return Qt::Key_F1 + static_cast<int>(key - VK_F1);
  // Qt gives capital letters and digits their ASCII codes, as virtual keys do, so the value passes
  // unchanged.
  if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) return static_cast<int>(key);
  return 0;
}

// Flags must match exactly: an entry for Ctrl+F4 is not found for Ctrl+Shift+F4. Key 0 stands for
// a key without a virtual key and never matches.
const AcceleratorKey* FindKey(const AcceleratorTemplate* table, WPARAM key, UINT flags) {
  if (table == nullptr || key == 0) return nullptr;
  for (const AcceleratorKey& entry : table->keys) {
    if (entry.key == key && entry.flags == flags) return &entry;
  }
  return nullptr;
}

// Looks through the menu's own items before going down into its popups, so with a duplicate
// command the item nearest the top wins. The items are guarded pointers, and one whose action has
// been deleted is passed over.
QAction* MenuAction(HMENU menu, UINT item) {
  if (menu == nullptr) return nullptr;
  for (const QPointer<QAction>& action : menu->items) {
    if (action && !action->isSeparator() && action->data().toUInt() == item) return action;
  }
  for (const auto& popup : menu->popups) {
    if (QAction* found = MenuAction(popup.get(), item)) return found;
  }
  return nullptr;
}

}  // namespace

Qt::KeyboardModifiers ModifiersOf(UINT flags) {
  Qt::KeyboardModifiers modifiers;
  if (flags & FSHIFT) modifiers |= Qt::ShiftModifier;
  if (flags & FCONTROL) modifiers |= Qt::ControlModifier;
  if (flags & FALT) modifiers |= Qt::AltModifier;
  return modifiers;
}

KeyStroke KeyStrokeOf(const QKeyEvent& event) {
  KeyStroke stroke;
  stroke.flags = FlagsOf(event.modifiers());
  if (event.key() == Qt::Key_Backtab) {
    // Shift+Tab arrives as a key of its own.
    stroke.key = VK_TAB;
    // Set whatever the event's modifiers say, so that Backtab always matches a table entry for
    // Shift+Tab.
    stroke.flags |= FSHIFT;
  } else {
    stroke.key = VirtualKeyOf(event.key(), event.modifiers());
  }
  return stroke;
}

QKeySequence KeySequenceOf(const AcceleratorKey& key) {
  return QKeySequence(QKeyCombination(ModifiersOf(key.flags), static_cast<Qt::Key>(QtKeyOf(key.key))));
}

void SetAcceleratorTable(HWND window, int tableId) { Accelerated() = {window, tableId}; }

BOOL TranslateAccelerator(HWND window, int tableId, WPARAM key, UINT flags) {
  const AcceleratorKey* entry = FindKey(FindAcceleratorTemplate(tableId), key, flags);
  // FALSE means that nothing was sent. Once past this line the answer is TRUE, even when the item
  // turns out to be grayed.
  if (entry == nullptr || !IsLiveElement(window)) return FALSE;
  const UINT command = entry->command;
  const HMENU menuBar = GetMenu(window);
  for (int position = 0; position < GetMenuItemCount(menuBar); ++position) {
    const HMENU popup = GetSubMenu(menuBar, position);
    if (GetMenuState(popup, command, MF_BYCOMMAND) == -1) continue;
    // Sent before the state is read below, because the window may enable or gray its items only
    // when a popup is about to open.
    DeliverMessage(window, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup),
                MAKELPARAM(static_cast<WORD>(position), 0));
    // The handler may have destroyed the window, so it is checked again before anything more is
    // sent to it.
    if (!IsLiveElement(window) || GetMenuState(popup, command, MF_BYCOMMAND) != MF_ENABLED) return TRUE;
    break;
  }
  // Also reached when no popup holds the command, so a table may have keys without a menu item.
  // The low word carries the command and the high word ACCELERATOR_COMMAND.
  DeliverMessage(window, WM_COMMAND, static_cast<WPARAM>(MAKELPARAM(static_cast<WORD>(command),
                                                                 ACCELERATOR_COMMAND)),
              0);
  return TRUE;
}

std::string GetMenuAcceleratorText(HMENU menu, UINT item) {
  QAction* action = MenuAction(menu, item);
  return action != nullptr ? action->shortcut().toString(QKeySequence::NativeText).toStdString()
                           : std::string();
}

SHORT GetKeyState(int virtualKey) {
  Qt::KeyboardModifier modifier;
  switch (static_cast<WPARAM>(virtualKey)) {
    case VK_SHIFT: modifier = Qt::ShiftModifier; break;
    case VK_CONTROL: modifier = Qt::ControlModifier; break;
    case VK_MENU: modifier = Qt::AltModifier; break;
    default: return 0;
  }
  // Reads the modifiers recorded with the last input event, not the keyboard as it is now. -0x8000
  // sets just the top bit of the 16-bit answer, which makes it negative.
  return (InputModifiers() & modifier) ? static_cast<SHORT>(-0x8000) : SHORT{0};
}

// Answers true when the event is used up. Modifiers are recorded before any of the early returns,
// so GetKeyState is right for events that are not translated as well.
bool PreviewInputEvent(QObject* receiver, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type == QEvent::KeyPress || type == QEvent::KeyRelease || type == QEvent::MouseButtonPress ||
      type == QEvent::MouseButtonRelease || type == QEvent::MouseButtonDblClick || type == QEvent::Wheel) {
    InputModifiers() = static_cast<QInputEvent*>(event)->modifiers();
  }
  if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride) return false;
  auto* widget = qobject_cast<QWidget*>(receiver);
  const AcceleratedWindow accelerated = Accelerated();
  if (widget == nullptr || accelerated.tableId == 0 || !IsLiveElement(accelerated.window)) return false;
  HWND mainWindow = accelerated.window;
  // Another top-level window, such as a modeless dialog, keeps its own keys.
  if (widget->window() != mainWindow->outer.data()) return false;
  if (QApplication::activeModalWidget() != nullptr || QApplication::activePopupWidget() != nullptr) {
    return false;
  }
  const KeyStroke stroke = KeyStrokeOf(*static_cast<QKeyEvent*>(event));
  // Looked up before the event is touched, so that a key outside the table goes on to the focused
  // widget unchanged.
  if (FindKey(FindAcceleratorTemplate(accelerated.tableId), stroke.key, stroke.flags) == nullptr) {
    return false;
  }
  if (type == QEvent::ShortcutOverride) {
    // Claimed ahead of Qt's own shortcuts (the MDI windows' Ctrl+F4 and Ctrl+Tab): the key press
    // follows and is translated here.
    event->accept();
    return true;
  }
  TranslateAccelerator(mainWindow, accelerated.tableId, stroke.key, stroke.flags);
  return true;
}

// Sends the sequence a real key makes: shortcut override, press, release. The target is the
// focused widget if it lies in the window, otherwise the client area, or the outer widget when
// there is no client.
void SendKeyForTesting(HWND window, WPARAM key, UINT flags) {
  if (!IsLiveElement(window)) return;
  QWidget* target = QApplication::focusWidget();
  QWidget* outer = window->outer;
  if (target == nullptr || outer == nullptr || (target != outer && !outer->isAncestorOf(target))) {
    target = window->client ? window->client.data() : outer;
  }
  if (target == nullptr) return;
  // A command started by the key may close the window and delete the target; the guard then turns
  // null and the remaining events are not sent.
  const QPointer<QWidget> guard(target);
  // The counterpart of KeyStrokeOf, which expects Shift+Tab as Backtab.
  const int qtKey = key == VK_TAB && (flags & FSHIFT) ? int(Qt::Key_Backtab) : QtKeyOf(key);
  Qt::KeyboardModifiers modifiers = ModifiersOf(flags);
  // The number pad's keys come with the modifier that tells them from the main block's.
  if (key == VK_ADD || key == VK_SUBTRACT) modifiers |= Qt::KeypadModifier;
  QKeyEvent shortcutOverride(QEvent::ShortcutOverride, qtKey, modifiers);
  shortcutOverride.ignore();
  QApplication::sendEvent(target, &shortcutOverride);
  if (!guard) return;
  QKeyEvent press(QEvent::KeyPress, qtKey, modifiers);
  QApplication::sendEvent(target, &press);
  if (!guard) return;
  QKeyEvent release(QEvent::KeyRelease, qtKey, modifiers);
  QApplication::sendEvent(target, &release);
}
