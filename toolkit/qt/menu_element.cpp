// Menu bars from templates: command items, WM_INITMENUPOPUP before a popup opens, and the list of
// MDI children at the end of the frame's child-menu popup.
#include "toolkit/qt/menu_element.h"

#include "toolkit/mdi.h"
#include "toolkit/system.h"
#include "toolkit/qt/elements.h"

namespace {

// Replaces the child items at the end of `popup` by one numbered item per MDI child of `frame`.
void ListChildren(MenuElement& popup, TMDIFrame& frame) {
  // childItems also holds the separator, so a reopened popup gathers no leftovers. deleteLater
  // puts the deletion off to the event loop, and an action already gone shows as a null QPointer.
  for (const QPointer<QAction>& action : popup.childItems) {
    if (action) {
      popup.menu->removeAction(action);
      action->deleteLater();
    }
  }
  popup.childItems.clear();
  QMdiArea* area = MdiAreaOf(&frame);
  if (area == nullptr) return;
  QMdiSubWindow* current = area->currentSubWindow();
  int number = 0;
  for (TWindow* child : frame.GetChildren()) {
    HWND element = child->HWindow;
    if (!IsLiveElement(element) || element->kind != ElementKind::MdiChild) continue;
    // The separator comes with the first child actually listed, so a frame without any gets none.
    // Skipped children do not use up a number.
    if (number == 0) popup.childItems.push_back(popup.menu->addSeparator());
    ++number;
    // Only 1 to 9 get a mnemonic, since a mnemonic is a single character: the third child starts
    // with "&3", the tenth with a plain "10".
    const QString label = number <= 9 ? QStringLiteral("&%1 %2").arg(number).arg(DisplayText(element->text))
                                      : QStringLiteral("%1 %2").arg(number).arg(DisplayText(element->text));
    QAction* action = popup.menu->addAction(label);
    action->setCheckable(true);
    action->setChecked(element->subWindow == current);
    HWND clientElement = frame.ClientWnd->HWindow;
    QObject::connect(action, &QAction::triggered, action, [clientElement, element] {
      // The child may have closed since the popup was filled, so its handle is checked when the
      // item is chosen.
      if (IsLiveElement(element)) {
        SendMessage(clientElement, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(element), 0);
      }
    });
    popup.childItems.push_back(action);
  }
}

}  // namespace

std::unique_ptr<MenuElement> BuildMenuBar(QMenuBar* bar, const MenuTemplate& menuTemplate, HWND owner) {
  auto menu = std::make_unique<MenuElement>();
  menu->bar = bar;
  int position = 0;
  for (const PopupTemplate& popupTemplate : menuTemplate.popups) {
    auto popup = std::make_unique<MenuElement>();
    QMenu* qmenu = bar->addMenu(QString::fromStdString(popupTemplate.text));
    popup->menu = qmenu;
    for (const MenuItemTemplate& item : popupTemplate.items) {
      if (item.id == 0 && item.text.empty()) {
        // A separator takes a slot too, so indexes in `items` stay equal to positions in the
        // template.
        popup->items.push_back(qmenu->addSeparator());
        continue;
      }
      QAction* action = qmenu->addAction(QString::fromStdString(item.text));
      action->setData(item.id);
      action->setEnabled((item.flags & (MF_GRAYED | MF_DISABLED)) == 0);
      const UINT id = item.id;
      QObject::connect(action, &QAction::triggered, action, [owner, id] {
        if (IsLiveElement(owner)) SendMessage(owner, WM_COMMAND, id, 0);
      });
      popup->items.push_back(action);
    }
    // Moving the unique_ptr into `popups` below leaves the MenuElement at the same address, so
    // this pointer stays good for as long as the returned element exists.
    MenuElement* popupElement = popup.get();
    const int popupPosition = position;
    QObject::connect(qmenu, &QMenu::aboutToShow, qmenu, [owner, popupElement, popupPosition] {
      if (!IsLiveElement(owner)) return;
      SendMessage(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popupElement),
                  MAKELPARAM(static_cast<WORD>(popupPosition), 0));
      // The owner answers WM_INITMENUPOPUP first and the children are listed after it, so the list
      // reflects what that answer changed. An owner that is no TMDIFrame gets no list.
      auto* frame = dynamic_cast<TMDIFrame*>(GetObjectPtr(owner));
      if (frame != nullptr && frame->ChildMenuPos == popupPosition) ListChildren(*popupElement, *frame);
    });
    menu->popups.push_back(std::move(popup));
    ++position;
  }
  return menu;
}
