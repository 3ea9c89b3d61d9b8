#pragma once

// Waiting for the capture list to have drawn what it shows.

#include "controls/collection_view.h"
#include "menubar/menu_bar_item_cell.h"
#include "menubar/menu_bar_view_controller.h"
#include "support/posted_events.h"

#include <QTest>

namespace kelvo::test {

// True once every row in view of the shown list has its cell, filled with
// that row's capture, and the thumbnails those cells asked for are asked.
[[nodiscard]] inline bool waitForCellsInView(MenuBarViewController& list) {
  const bool drawn = QTest::qWaitFor([&] {
    CollectionView* view = list.collectionView();
    const QRect shown = view->viewport()->rect();
    for (int row = 0; row < list.itemsModel().rowCount(); ++row) {
      if (!view->visualRect(list.itemsModel().index(row, 0)).intersects(shown)) continue;
      const MenuBarItemCell* cell = list.visibleCell(row);
      if (!cell || cell->thumbnailFileURL() != list.itemsModel().items().at(row)) return false;
    }
    return true;
  });
  return drawn && waitForPostedEvents();
}

}  // namespace kelvo::test
