/*
 * Builds the sort menu on demand and keeps its arrow in step with the current selection. A pick
 * only goes out through userSelectedItemAction; the arrow moves when a new value arrives in
 * currentSelectedItem, so whoever handles the pick has to send one back.
 */
#include "menubar/sort_items_menu_manager.h"

#include "controls/asset_catalogue.h"
#include "controls/image_helpers.h"
#include "controls/main_thread_check.h"
#include "controls/menu_factories.h"

#include <QMenu>
#include <QWidgetAction>

namespace kelvo {
namespace {

constexpr const char* onProperty = "sortItemOn";

}  // namespace

bool SortItemsMenuManager::isOn(const QAction* item) { return item && item->property(onProperty).toBool(); }

SortItemsMenuManager::SortItemsMenuManager() {
  // A delivery to the main thread may still be waiting when the manager is destroyed. The token
  // expires with the manager, and the check on it comes before any use of this.
  const std::weak_ptr<int> alive = lifetime_;
  currentSelectedItemCancellable_ =
      currentSelectedItem.eraseToAnyPublisher().removeDuplicates().receiveOnMain().sink([this, alive](const SelectedItem& item) {
        if (alive.lock()) updateMenu(item);
      });
}

// Cancels first, so no update arrives during the teardown. The menu's entries call back into the
// manager, so the menu must not outlive it; the pointer is already null if a window deleted the
// menu.
SortItemsMenuManager::~SortItemsMenuManager() {
  currentSelectedItemCancellable_ = Cancellable();
  delete menu_.data();
}

QMenu* SortItemsMenuManager::sortItemsMenu() {
  if (menu_) return menu_.data();
  checkMainThread("SortItemsMenuManager::sortItemsMenu");
  menu_ = new QMenu();
  menu_->setObjectName(QStringLiteral("sortItemsMenu"));
  QWidgetAction* label = labelItem(qtTrId("menubar_vc_sort"));
  // addAction() does not take ownership, so the parent is what deletes the label with the menu.
  label->setParent(menu_.data());
  menu_->addAction(label);
  menu_->addSeparator();
  const struct {
    const char* key;
    SortItemsMenuType type;
    void (SortItemsMenuManager::*action)();
  } entries[] = {
      {"menubar_vc_sort_date", SortItemsMenuType::byDate, &SortItemsMenuManager::sortByDatePressed},
      {"menubar_vc_sort_type", SortItemsMenuType::byType, &SortItemsMenuManager::sortByTypePressed},
      {"menubar_vc_sort_size", SortItemsMenuType::bySize, &SortItemsMenuManager::sortBySizePressed},
  };
  for (const auto& entry : entries) {
    QAction* item = menu_->addAction(qtTrId(entry.key));
    item->setData(QVariant::fromValue(entry.type));
    // The mark is the arrow image, not a check box.
    const auto pressed = entry.action;
    QObject::connect(item, &QAction::triggered, menu_.data(), [this, pressed] { (this->*pressed)(); });
  }
  updateMenu(currentSelectedItem.value());
  return menu_.data();
}

void SortItemsMenuManager::updateMenu(const SelectedItem& selected) {
  if (!menu_) return;  // marked when it is built
  checkMainThread("SortItemsMenuManager::updateMenu");
  for (QAction* item : menu_->actions()) {
    // The type test matters for the separator, which carries no data: value() would give it the
    // zero enumerator, byDate, and mark it whenever the list is sorted by date.
    const bool chosen = item->data().metaType() == QMetaType::fromType<SortItemsMenuType>() &&
                        item->data().value<SortItemsMenuType>() == selected.menuType;
    if (chosen) {
      const QIcon arrow = AssetCatalogue::requiredImage(selected.orderType == SortOrderType::descending
                                                            ? QStringLiteral("arrow_sort_down")
                                                            : QStringLiteral("arrow_sort_top"));
      item->setIcon(tintedTemplate(arrow, AssetCatalogue::color(QStringLiteral("menu_images_color"))));
      item->setProperty(onProperty, true);
    } else {
      item->setIcon(QIcon());
      item->setProperty(onProperty, false);
    }
  }
}

void SortItemsMenuManager::sortByDatePressed() { userSelectedItemAction.send(SortItemsMenuType::byDate); }
void SortItemsMenuManager::sortByTypePressed() { userSelectedItemAction.send(SortItemsMenuType::byType); }
void SortItemsMenuManager::sortBySizePressed() { userSelectedItemAction.send(SortItemsMenuType::bySize); }

}  // namespace kelvo
