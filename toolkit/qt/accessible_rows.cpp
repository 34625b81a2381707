// The accessible list of a client surface and its row items, built on the window's answer of its
// rows, which is read again after each paint.
#include "toolkit/qt/accessible_rows.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

#include <vector>

#include "toolkit/element_owner.h"
#include "toolkit/qt/elements.h"
#include "toolkit/testing.h"

namespace {

// Presents a client surface to assistive technology as a list whose items are the window's rows.
// The factory makes a RowListAccessible for a ClientSurface; it keeps a copy of the rows the
// window object answers, and a RowAccessible holds just its index and reads through the list's
// Rows(). A stale mark makes the next Rows() ask the window again, while a paint with a listener
// active refreshes at once and sends events for the differences. When the window answers no rows,
// queries fall back on QAccessibleWidget. Items are made on demand, kept by position and deleted
// with their list.
class RowListAccessible;

// One visible row. Owned by the accessibility cache (registered there); its list deletes it.
class RowAccessible : public QAccessibleInterface {
 public:
  // `list` is borrowed: the list deletes its items in its destructor, so the pointer holds for the
  // item's whole life.
  RowAccessible(RowListAccessible* list, int index) : list_(list), index_(index) {}

  bool isValid() const override;
  // No QObject stands behind a row, so an item is found by the id it got on registration.
  QObject* object() const override { return nullptr; }
  QWindow* window() const override;
  QAccessibleInterface* parent() const override;
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QString text(QAccessible::Text kind) const override;
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override;
  QAccessible::Role role() const override { return QAccessible::ListItem; }
  QAccessible::State state() const override;

 private:
  RowListAccessible* list_;
  int index_;
};

// The client surface: a list when its window shows rows, the plain area it always was otherwise.
class RowListAccessible : public QAccessibleWidget {
 public:
  explicit RowListAccessible(ClientSurface* surface) : QAccessibleWidget(surface, QAccessible::Client) {}
  ~RowListAccessible() override {
    // With no QObject whose end would clear the items from the cache, they must be deleted here by
    // id.
    for (QAccessible::Id id : itemIds_) QAccessible::deleteAccessibleInterface(id);
  }

  QAccessible::Role role() const override { return Rows() != nullptr ? QAccessible::List : QAccessible::Client; }
  int childCount() const override {
    const AccessibleRows* rows = Rows();
    return rows != nullptr ? static_cast<int>(rows->names.size()) : QAccessibleWidget::childCount();
  }
  QAccessibleInterface* child(int index) const override {
    const AccessibleRows* rows = Rows();
    if (rows == nullptr) return QAccessibleWidget::child(index);
    if (index < 0 || index >= static_cast<int>(rows->names.size())) return nullptr;
    return Item(index);
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    if (Rows() == nullptr) return QAccessibleWidget::indexOfChild(child);
    for (std::size_t i = 0; i < itemIds_.size(); ++i) {
      // An item left over from a longer list is still found but answers -1: with 5 items made and
      // 3 rows now, the item at 4 is no longer valid.
      if (QAccessible::accessibleInterface(itemIds_[i]) == child) return child->isValid() ? static_cast<int>(i) : -1;
    }
    return -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    const AccessibleRows* rows = Rows();
    if (rows == nullptr) return QAccessibleWidget::childAt(x, y);
    const QPoint local = widget()->mapFromGlobal(QPoint(x, y));
    if (rows->rowHeight <= 0 || !widget()->rect().contains(local)) return nullptr;
    // With rows 16 high, a point at y 40 falls in row 2; a point below the last row gives an index
    // child() answers with null.
    return child(local.y() / rows->rowHeight);
  }
  QAccessibleInterface* focusChild() const override {
    const AccessibleRows* rows = Rows();
    if (rows == nullptr || !widget()->hasFocus() || rows->selected < 0) return QAccessibleWidget::focusChild();
    return child(rows->selected);
  }

  // The rows as the window answered them last; null when it shows none.
  const AccessibleRows* Rows() const {
    // Refreshing on demand lets const queries such as role() and state() bring the copy up to
    // date, hence the mutable fields. The pointer answered is to that copy, which the next
    // Refresh() overwrites.
    if (stale_) Refresh();
    return showsRows_ ? &rows_ : nullptr;
  }
  void Refresh() const {
    auto* surface = static_cast<ClientSurface*>(widget());
    HWND element = surface->Element();
    // Starts from an empty value, so that nothing of the earlier answer mixes with the new one.
    rows_ = AccessibleRows{};
    // The handle is tested before its object is read; a dead element or one without an object
    // counts as showing no rows.
    showsRows_ = IsLiveElement(element) && element->object != nullptr && element->object->GetAccessibleRows(rows_);
    stale_ = false;
  }
  // Reads the rows again and sends the events for what changed since they were read last.
  void Repainted() {
    const AccessibleRows before = rows_;
    // Must be taken before Refresh(), which clears the mark. A stale copy counts as not shown, so
    // every row is then announced as new.
    const bool showedRows = showsRows_ && !stale_;
    Refresh();
    if (!showsRows_) return;
    const int count = static_cast<int>(rows_.names.size());
    if (!showedRows || before.names.size() != rows_.names.size()) {
      QAccessibleEvent reorder(this, QAccessible::ObjectReorder);
      QAccessible::updateAccessibility(&reorder);
    }
    for (int i = 0; i < count; ++i) {
      // Compares place by place: going from 10 rows to 12 with the first 10 unchanged sends the
      // reorder above, then name changes for rows 10 and 11 alone.
      if (showedRows && i < static_cast<int>(before.names.size()) && before.names[static_cast<std::size_t>(i)] == rows_.names[static_cast<std::size_t>(i)]) {
        continue;
      }
      QAccessibleEvent renamed(Item(i), QAccessible::NameChanged);
      QAccessible::updateAccessibility(&renamed);
    }
    // Changed names count too, because after a scroll the same index can stand for another row.
    // The range test keeps Item() from making items for rows that do not exist.
    if (rows_.selected >= 0 && rows_.selected < count &&
        (!showedRows || before.selected != rows_.selected || before.names != rows_.names)) {
      QAccessibleEvent selected(Item(rows_.selected), QAccessible::Selection);
      QAccessible::updateAccessibility(&selected);
      if (widget()->hasFocus()) {
        QAccessibleEvent focus(Item(rows_.selected), QAccessible::Focus);
        QAccessible::updateAccessibility(&focus);
      }
    }
  }
  void MarkStale() { stale_ = true; }

  QWidget* Surface() const { return widget(); }

 private:
  QAccessibleInterface* Item(int index) const {
    // Fills every place up to `index`, so that a position in itemIds_ is also the row number: with
    // 2 items made, Item(4) makes 2, 3 and 4. `index` must not be negative, as the cast would turn
    // it into a huge count.
    while (itemIds_.size() <= static_cast<std::size_t>(index)) {
      auto* item = new RowAccessible(const_cast<RowListAccessible*>(this), static_cast<int>(itemIds_.size()));
      itemIds_.push_back(QAccessible::registerAccessibleInterface(item));
    }
    return QAccessible::accessibleInterface(itemIds_[static_cast<std::size_t>(index)]);
  }

  mutable AccessibleRows rows_;
  mutable bool showsRows_ = false;
  // Starts true so that the first query reads the rows, even before any paint.
  mutable bool stale_ = true;
  mutable std::vector<QAccessible::Id> itemIds_;
};

// Items are not deleted when the list gets shorter; they turn invalid, and become valid again once
// the list reaches their index.
bool RowAccessible::isValid() const {
  const AccessibleRows* rows = list_->Rows();
  return rows != nullptr && index_ < static_cast<int>(rows->names.size());
}

QWindow* RowAccessible::window() const { return list_->window(); }

QAccessibleInterface* RowAccessible::parent() const { return list_; }

QString RowAccessible::text(QAccessible::Text kind) const {
  const AccessibleRows* rows = list_->Rows();
  if (kind != QAccessible::Name || rows == nullptr || index_ >= static_cast<int>(rows->names.size())) return {};
  return QString::fromStdString(rows->names[static_cast<std::size_t>(index_)]);
}

QRect RowAccessible::rect() const {
  const AccessibleRows* rows = list_->Rows();
  if (rows == nullptr) return {};
  QWidget* surface = list_->Surface();
  // The reverse of the list's childAt(): with rows 16 high, row 2 starts at y 32 and takes the
  // surface's full width.
  const QRect local(0, index_ * rows->rowHeight, surface->width(), rows->rowHeight);
  return QRect(surface->mapToGlobal(local.topLeft()), local.size());
}

QAccessible::State RowAccessible::state() const {
  QAccessible::State state;
  const AccessibleRows* rows = list_->Rows();
  // An item whose row is gone reports itself invisible, with no selection or focus.
  if (rows == nullptr || index_ >= static_cast<int>(rows->names.size())) {
    state.invisible = true;
    return state;
  }
  state.selectable = true;
  state.focusable = true;
  if (index_ == rows->selected) {
    state.selected = true;
    state.focused = list_->Surface()->hasFocus();
  }
  return state;
}

QAccessibleInterface* SurfaceFactory(const QString&, QObject* object) {
  // Null for other objects lets Qt go on to its other factories.
  if (auto* surface = dynamic_cast<ClientSurface*>(object)) return new RowListAccessible(surface);
  return nullptr;
}

}  // namespace

void InstallAccessibleRows() { QAccessible::installFactory(SurfaceFactory); }

void AccessibleRowsPainted(QWidget* surface) {
  if (!QAccessible::isActive()) {
    // Nothing listens: whoever asks next reads the rows afresh.
    if (auto* list = dynamic_cast<RowListAccessible*>(QAccessible::queryAccessibleInterface(surface))) {
      list->MarkStale();
    }
    return;
  }
  if (auto* list = dynamic_cast<RowListAccessible*>(QAccessible::queryAccessibleInterface(surface))) list->Repainted();
}

std::vector<AccessibleItemForTesting> AccessibleItemsForTesting(HWND window, std::string* role) {
  std::vector<AccessibleItemForTesting> items;
  if (!IsLiveElement(window) || !window->client) return items;
  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(window->client.data());
  if (list == nullptr) return items;
  // Forces a fresh reading, so a test sees the window's present rows and not those of the last
  // paint.
  if (auto* rows = dynamic_cast<RowListAccessible*>(list)) rows->MarkStale();
  if (role != nullptr) *role = list->role() == QAccessible::List ? "list" : "other";
  for (int i = 0; i < list->childCount(); ++i) {
    QAccessibleInterface* item = list->child(i);
    if (item == nullptr) continue;
    const QAccessible::State state = item->state();
    // The last value checks the round trip: the item child(i) answers must be found again at i by
    // indexOfChild().
    items.push_back({item->role() == QAccessible::ListItem, item->text(QAccessible::Name).toStdString(),
                     static_cast<bool>(state.selected), static_cast<bool>(state.focused),
                     list->indexOfChild(item) == i});
  }
  return items;
}
