// Keyboard accelerators: keys that send the main window's menu commands, translated before the
// window with the keyboard focus sees them, and the key names menus show beside their items.
//
// One window at a time has an accelerator table (a template of resource.h): the application's main
// window, given TApplication::AccelTableId. Its keys are translated while the keyboard is in that
// window (any part of it) and neither a modal dialog nor an open menu has it.
#pragma once

#include <string>

#include "toolkit/window_types.h"

// When table `tableId` has `key` with exactly the modifiers `flags` (FSHIFT, FCONTROL, FALT): if its
// command is an item of `window`'s menu, the window is first sent WM_INITMENUPOPUP for the popup that
// holds it, as when the popup opens, and a grayed item ends there; otherwise the window is sent
// WM_COMMAND with the command and ACCELERATOR_COMMAND. Answers TRUE when the key was in the table
// (the key is then used up, whether or not a command was sent).
BOOL TranslateAccelerator(HWND window, int tableId, WPARAM key, UINT flags);
// Makes table `tableId` the keys of `window` (0: no table), in place of any window's before.
void SetAcceleratorTable(HWND window, int tableId);

// The key shown beside item `item` (by command) of `menu`, in the desktop's words ("Ctrl+F4"), or
// "" when it shows none.
std::string GetMenuAcceleratorText(HMENU menu, UINT item);

// The state of a modifier key (VK_SHIFT, VK_CONTROL, VK_MENU) during the input being handled:
// negative while it is held down.
SHORT GetKeyState(int virtualKey);
