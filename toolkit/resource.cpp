// The table of menus, dialog templates and accelerator tables, by id.
#include "toolkit/resource.h"

#include <map>

namespace {

// The three tables are function-local statics, built on first use, so a registration that runs
// during the static initialisation of another source file still finds a constructed map.
std::map<int, MenuTemplate>& Menus() {
  static std::map<int, MenuTemplate> menus;
  return menus;
}

std::map<int, DialogTemplate>& Dialogs() {
  static std::map<int, DialogTemplate> dialogs;
  return dialogs;
}

std::map<int, AcceleratorTemplate>& AcceleratorTables() {
  static std::map<int, AcceleratorTemplate> tables;
  return tables;
}

}  // namespace

void RegisterMenuTemplate(MenuTemplate menu) {
  // The id is copied out first, so that the key does not refer into the object being moved from.
  const int id = menu.id;
  Menus().insert_or_assign(id, std::move(menu));
}

void RegisterDialogTemplate(DialogTemplate dialog) {
  const int id = dialog.id;
  Dialogs().insert_or_assign(id, std::move(dialog));
}

const MenuTemplate* FindMenuTemplate(int id) {
  // The pointer goes to the map's own element. It survives the registration of other ids, but
  // registering the same id again assigns over what it points to.
  auto found = Menus().find(id);
  return found != Menus().end() ? &found->second : nullptr;
}

const DialogTemplate* FindDialogTemplate(int id) {
  auto found = Dialogs().find(id);
  return found != Dialogs().end() ? &found->second : nullptr;
}

void RegisterAcceleratorTemplate(AcceleratorTemplate table) {
  const int id = table.id;
  AcceleratorTables().insert_or_assign(id, std::move(table));
}

const AcceleratorTemplate* FindAcceleratorTemplate(int id) {
  auto found = AcceleratorTables().find(id);
  return found != AcceleratorTables().end() ? &found->second : nullptr;
}
