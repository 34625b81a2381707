// Menu bars from templates: command items, WM_INITMENUPOPUP before a popup opens, and the list of
// MDI children at the end of the frame's child-menu popup.
#include "toolkit/messages.h"
#include "toolkit/qt/elements.h"
#include "toolkit/qt/keyboard.h"

namespace {

// The child list shows this many children; "More Windows..." reaches the rest.
constexpr int kListedChildren = 9;

// Replaces the child items at the end of `popup` by one numbered item ("&1 " to "&9 ") per MDI
// child in the area of `client`, in the order they were made, the first nine of them; with more,
// "&More Windows..." follows, sending CM_MOREWINDOWS to the popup's owner.
void ListChildren(MenuElement& popup, HWND client) {
  for (const QPointer<QAction>& action : popup.childItems) {
    if (action) {
      popup.menu->removeAction(action);
      action->deleteLater();
    }
  }
  popup.childItems.clear();
  QMdiArea* area = IsLiveElement(client) ? client->mdiArea.data() : nullptr;
  if (area == nullptr) return;
  QMdiSubWindow* current = area->currentSubWindow();
  int number = 0;
  for (QMdiSubWindow* sub : area->subWindowList(QMdiArea::CreationOrder)) {
    HWND element = ElementOfWidget(sub);
    if (element == nullptr || element->kind != ElementKind::MdiChild) continue;
    if (number == 0) popup.childItems.push_back(popup.menu->addSeparator());
    ++number;
    if (number > kListedChildren) continue;
    // A '&' of a caption is shown as itself, not taken as a mnemonic.
    QString caption = DisplayText(element->text);
    caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
    QAction* action = popup.menu->addAction(QStringLiteral("&%1 %2").arg(number).arg(caption));
    action->setCheckable(true);
    action->setChecked(element->subWindow == current);
    QObject::connect(action, &QAction::triggered, action, [client, element] {
      if (IsLiveElement(element)) {
        DeliverMessage(client, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(element), 0);
      }
    });
    popup.childItems.push_back(action);
  }
  if (number > kListedChildren) {
    QAction* more = MakeCommandItem(popup, "&More Windows...", CM_MOREWINDOWS);
    popup.menu->addAction(more);
    popup.childItems.push_back(more);
  }
}

}  // namespace

QAction* MakeCommandItem(MenuElement& popup, const std::string& text, UINT id) {
  auto* action = new QAction(QString::fromStdString(text), popup.menu);
  action->setData(id);
  HWND owner = popup.owner;
  QObject::connect(action, &QAction::triggered, action, [owner, id] {
    if (IsLiveElement(owner)) DeliverMessage(owner, WM_COMMAND, id, 0);
  });
  return action;
}

namespace {

// Adds the template's items to `popup` (whose menu is made): command items with their keys shown,
// separators, and popups of items opened from an item, which go to `popup.popups` in turn.
void AddItems(MenuElement& popup, const std::vector<MenuItemTemplate>& items,
              const AcceleratorTemplate* accelerators) {
  QMenu* qmenu = popup.menu;
  for (const MenuItemTemplate& item : items) {
    if (!item.popupItems.empty()) {
      auto nested = std::make_unique<MenuElement>();
      nested->menu = qmenu->addMenu(QString::fromStdString(item.text));
      nested->owner = popup.owner;
      AddItems(*nested, item.popupItems, accelerators);
      popup.items.push_back(nested->menu->menuAction());
      popup.popups.push_back(std::move(nested));
      continue;
    }
    if (item.id == 0 && item.text.empty()) {
      popup.items.push_back(qmenu->addSeparator());
      continue;
    }
    QAction* action = MakeCommandItem(popup, item.text, item.id);
    action->setEnabled((item.flags & (MF_GRAYED | MF_DISABLED)) == 0);
    if (item.flags & MF_CHECKED) {
      action->setCheckable(true);
      action->setChecked(true);
    }
    if (accelerators != nullptr) {
      QList<QKeySequence> keys;
      for (const AcceleratorKey& key : accelerators->keys) {
        if (key.command == item.id) keys.push_back(KeySequenceOf(key));
      }
      // Shown beside the item; the application translates the keys itself (accelerators.h), so
      // the action answers them only while its popup is open.
      action->setShortcuts(keys);
      action->setShortcutContext(Qt::WidgetShortcut);
    }
    qmenu->addAction(action);
    popup.items.push_back(action);
  }
}

}  // namespace

std::unique_ptr<MenuElement> BuildMenuBar(QMenuBar* bar, const MenuTemplate& menuTemplate, HWND owner,
                                          const AcceleratorTemplate* accelerators) {
  auto menu = std::make_unique<MenuElement>();
  menu->bar = bar;
  menu->owner = owner;
  int position = 0;
  for (const PopupTemplate& popupTemplate : menuTemplate.popups) {
    auto popup = std::make_unique<MenuElement>();
    QMenu* qmenu = bar->addMenu(QString::fromStdString(popupTemplate.text));
    popup->menu = qmenu;
    popup->owner = owner;
    AddItems(*popup, popupTemplate.items, accelerators);
    MenuElement* popupElement = popup.get();
    const int popupPosition = position;
    QObject::connect(qmenu, &QMenu::aboutToShow, qmenu, [owner, popupElement, popupPosition] {
      if (!IsLiveElement(owner)) return;
      DeliverMessage(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popupElement),
                     MAKELPARAM(static_cast<WORD>(popupPosition), 0));
      if (IsLiveElement(owner) && owner->mdiClient != nullptr && owner->childMenuPos == popupPosition) {
        ListChildren(*popupElement, owner->mdiClient);
      }
    });
    menu->popups.push_back(std::move(popup));
    ++position;
  }
  return menu;
}
