// The menu bar and popups behind HMENU. Private to the toolkit.
#pragma once

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

#include <memory>
#include <vector>

#include "toolkit/resource.h"
#include "toolkit/window_types.h"

struct MenuElement {
  QPointer<QMenuBar> bar;   // set for a menu bar
  QPointer<QMenu> menu;     // set for a popup
  std::vector<std::unique_ptr<MenuElement>> popups;  // a bar's popups, by position
  // The items made from the template, by position; each action's data is its command number.
  std::vector<QPointer<QAction>> items;
  std::vector<QPointer<QAction>> childItems;  // the MDI children listed at the end of the popup
};

// Builds the menu bar of `menuTemplate` into `bar`. Every item sends WM_COMMAND to `owner`; every
// popup sends WM_INITMENUPOPUP to it before it opens, and the popup at `childMenuPos` then lists the
// owner's MDI children.
std::unique_ptr<MenuElement> BuildMenuBar(QMenuBar* bar, const MenuTemplate& menuTemplate, HWND owner);
