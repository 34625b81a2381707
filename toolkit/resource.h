// Menus, dialog templates and accelerator tables as data, looked up by id. The application's resources (resources/)
// and the toolkit's own (the file-open and input dialogs) are registered in one table at start-up.
#pragma once

#include <string>
#include <vector>

#include "toolkit/window_types.h"

struct MenuItemTemplate {
  std::string text;  // with '&' before the mnemonic; an item with id 0 and no text is a separator
  UINT id = 0;
  UINT flags = 0;    // MF_GRAYED for an item that starts grayed, MF_CHECKED for one that starts checked
  // The items of the popup this item opens (its id is then 0); empty for a command item.
  std::vector<MenuItemTemplate> popupItems = {};
};

struct PopupTemplate {
  std::string text;
  std::vector<MenuItemTemplate> items;
};

struct MenuTemplate {
  int id;
  std::vector<PopupTemplate> popups;
};

// One control of a dialog template; place and size in dialog units.
struct DialogItemTemplate {
  int id;
  std::string className;  // "BorBtn", "BorShade", "Static", "Edit"
  std::string text;
  int x, y, cx, cy;
  DWORD style;
};

struct DialogTemplate {
  int id;
  std::string className;  // the dialog class, "BorDlg"
  std::string caption;
  std::string fontName;   // empty when the template names no font
  int fontSize = 0;
  int x, y, cx, cy;       // dialog units
  DWORD style;
  std::vector<DialogItemTemplate> items;
};

// One key of an accelerator table: the virtual key, the modifiers that must be held with it (FSHIFT,
// FCONTROL, FALT; exactly those) and the command it sends.
struct AcceleratorKey {
  WPARAM key;
  UINT flags;
  UINT command;
};

// An accelerator table. Where one command has several keys, a menu shows the first beside its item.
struct AcceleratorTemplate {
  int id;
  std::vector<AcceleratorKey> keys;
};

// Adds templates to the table; a later one with the same id replaces the earlier.
void RegisterMenuTemplate(MenuTemplate menu);
void RegisterDialogTemplate(DialogTemplate dialog);
void RegisterAcceleratorTemplate(AcceleratorTemplate table);
// The template registered under `id`, or null.
const MenuTemplate* FindMenuTemplate(int id);
const DialogTemplate* FindDialogTemplate(int id);
const AcceleratorTemplate* FindAcceleratorTemplate(int id);
