/*
 * Lays the tabs out in a row and moves the selection between them. A click reported by an item and
 * a call to selectItem both end in select, which clears the old selection, restyles the new tab
 * and then tells the delegate its tag.
 */
#include "settings/custom_tab_view.h"

#include "controls/asset_catalogue.h"

#include <QHBoxLayout>

namespace kelvo {
namespace {

// The system grey of unselected tabs.
const QColor systemGray(0x8e, 0x8e, 0x93);

}  // namespace

CustomTabView::CustomTabView(QWidget* parent) : QWidget(parent), stackView_(new QHBoxLayout(this)) {
  stackView_->setContentsMargins(0, 0, 0, 0);
  stackView_->setSpacing(2);
}

CustomTabItem* CustomTabView::addItem(const QIcon& image, const QString& title, int tag) {
  auto* item = new CustomTabItem(image, title, systemGray, AssetCatalogue::color(QStringLiteral("tab_selected_color")));
  item->setupView();
  item->setTag(tag);
  item->setDelegate(this);
  stackView_->addWidget(item);
  items_.push_back(item);
  return item;
}

void CustomTabView::selectItem(int tag) {
  for (CustomTabItem* item : items_) {
    if (item->tag() == tag) {
      select(*item);
      return;
    }
  }
}

void CustomTabView::deselectAll() {
  for (CustomTabItem* item : items_) {
    if (item->state() == CustomTabItemState::notSelected) continue;
    item->setState(CustomTabItemState::notSelected);
    item->apply(CustomTabItemState::notSelected);
  }
}

void CustomTabView::customTabItemDidClick(CustomTabItem& item) { select(item); }

// Clearing first also resets the item itself when it was already selected, so the steps run in
// full again and the delegate hears a repeated click on the same tab.
void CustomTabView::select(CustomTabItem& item) {
  deselectAll();
  item.setState(CustomTabItemState::selected);
  item.apply(CustomTabItemState::selected);
  if (delegate_) delegate_->customTabViewDidSelect(*this, item.tag());
}

}  // namespace kelvo
