// The pointer on the popover's cells: each cell's own menu on a secondary
// click, and captures dragged out of the list as files.
#include "menubar/menu_bar_view_controller.h"

#include "controls/collection_view.h"
#include "core/hot_key_settings_service.h"
#include "core/screen_capture_helper.h"
#include "core/service_keys.h"
#include "core/user_account_store_service.h"
#include "core/view_count_store.h"
#include "menubar/menu_bar_file_promise_provider.h"
#include "menubar/menu_bar_item_cell.h"
#include "menubar/menu_bar_view_model.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QMimeData>
#include <QMimeDatabase>
#include <QMouseEvent>

namespace kelvo {

// Needs viewModel_ to exist, as its publishers are subscribed to below. The shortcut settings and
// the view counts are optional: without their services in the container the members stay unset,
// and the code that uses them tests for that.
void MenuBarViewController::setupCellInput(Container& container,
                                           std::function<std::chrono::steady_clock::time_point()> viewCountClock) {
  if (container.hasFactory(service_keys::hotkeySettingsService)) {
    hotKeysSettingsService_ = container.resolve<HotKeySettingsService>(service_keys::hotkeySettingsService);
  }
  // The store is built only when both the account and the API service are registered; with one of
  // them absent, fetchViewCounts returns at once and no cell gets a count.
  if (container.hasFactory(service_keys::userAccountStoreService) && container.hasFactory(service_keys::apiService)) {
    viewCountStore_ = std::make_unique<ViewCountStore>(viewCountTimeToLive, container, std::move(viewCountClock));
  }
  filePromiseHandler_ = std::make_unique<MenuBarFilePromiseProviderHandler>(container);
  // The list takes the keys whenever it is shown or clicked.
  setFocusPolicy(Qt::ClickFocus);
  installEventFilter(this);

  // The callbacks hold a guarded pointer, which turns null when the controller is destroyed, so a
  // late update does nothing.
  QPointer<MenuBarViewController> self(this);
  // After each reload (the list's own subscription came first): the counts
  // of the new list.
  cancellables_.push_back(viewModel_->visibleItems.eraseToAnyPublisher().sink([self](const QList<QUrl>&) {
    if (self) self->fetchViewCounts();
  }));
  // A new upload state brings the capture's menu for that state.
  cancellables_.push_back(
      viewModel_->itemUpdate.eraseToAnyPublisher().sink([self](const MenuBarItemUpdateViewModel& update) {
        if (!self || update.updateType.kind != MenuBarItemUpdateType::Kind::shareState) return;
        // A row without a visible cell has no entry to refresh here. For a visible one, insert
        // replaces the cell's earlier menu, and the next showContextMenu reads the new one.
        if (MenuBarItemCell* cell = self->visibleCell(update.index)) {
          self->cellMenus_.insert(cell, update.updateType.actionMenu);
        }
      }));
}

// A menu that deletes itself on close can live on, hidden, until the event loop runs again; the
// visibility test keeps such a menu from being reported as open.
ActionMenu* MenuBarViewController::shownContextMenu() const {
  return contextMenu_ && contextMenu_->isVisible() ? contextMenu_.data() : nullptr;
}

// Does nothing for a row with no visible cell or a cell whose menu is missing or empty, and in
// those cases leaves a menu already open as it is. Otherwise the old menu closes before the new
// one takes its place, so contextMenu_ tracks one menu at a time.
void MenuBarViewController::showContextMenu(int row, const QPoint& globalPosition) {
  MenuBarItemCell* cell = visibleCell(row);
  if (!cell) return;
  const auto menu = cellMenus_.constFind(cell);
  if (menu == cellMenus_.constEnd() || menu->menuActions.isEmpty()) return;
  if (contextMenu_) contextMenu_->close();
  auto* shown = new ActionMenu(*menu, this);
  shown->setObjectName(QStringLiteral("cellContextMenu"));
  shown->setAttribute(Qt::WA_DeleteOnClose);
  contextMenu_ = shown;
  // popup returns at once, so the menu has to be on the heap and delete itself when closed.
  shown->popup(globalPosition);
}

// True means the event is used up here, false lets the list handle it as usual. Positions go
// straight to indexAt, so they must be in the coordinates of the list's viewport. A left press on
// a cell arms a drag, a move past the threshold starts it, and the release disarms it.
bool MenuBarViewController::handleCellPointer(QEvent* event) {
  switch (event->type()) {
    case QEvent::ContextMenu: {
      auto* request = static_cast<QContextMenuEvent*>(event);
      const QModelIndex index = collectionView_->indexAt(request->pos());
      if (index.isValid()) showContextMenu(index.row(), request->globalPos());
      // Used up even over empty space, where no menu opens.
      return true;
    }
    case QEvent::MouseButtonPress: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      setFocus(Qt::MouseFocusReason);
      const QModelIndex index = collectionView_->indexAt(mouse->position().toPoint());
      if (mouse->button() == Qt::LeftButton && (mouse->modifiers() & Qt::MetaModifier)) {
        // Super-click: the program's control-click, the menu as well.
        if (index.isValid()) showContextMenu(index.row(), mouse->globalPosition().toPoint());
        return true;
      }
      // Each ordinary press starts from a clean state, even if the release of an earlier drag was
      // not delivered here.
      dragStart_.reset();
      dragged_ = false;
      if (mouse->button() == Qt::LeftButton && index.isValid()) {
        dragStart_ = mouse->position().toPoint();
        dragRow_ = index.row();
      }
      return false;
    }
    case QEvent::MouseMove: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (!dragStart_ || !(mouse->buttons() & Qt::LeftButton)) return false;
      // The distance is the sum of both axes. With a threshold of 10, a move of 6 across and 3
      // down (9) is still a click, while 6 and 4 (10) starts the drag.
      if ((mouse->position().toPoint() - *dragStart_).manhattanLength() < QApplication::startDragDistance()) {
        return false;
      }
      // Disarmed before startDrag, because the drag can process further events while it runs, and
      // a move among them must not start a second one.
      dragStart_.reset();
      startDrag(dragRow_);
      return true;
    }
    case QEvent::MouseButtonRelease:
      dragStart_.reset();
      if (dragged_) {
        // The end of a drag is no click.
        dragged_ = false;
        return true;
      }
      return false;
    default:
      return false;
  }
}

// Returns null when the row has no capture or its file type is unknown, and startDrag then drops
// the attempt. The type is judged by the file name alone, so the file isn't read. The caller must
// take over the returned object; startDrag hands it to the QDrag.
QMimeData* MenuBarViewController::makePasteboardWriter(int row) const {
  const std::optional<MenuBarItemViewModel> item = viewModel_->itemViewModel(row);
  if (!item || !item->screenCapture || !filePromiseHandler_) return nullptr;
  const QUrl fileURL = item->screenCapture->fileURL();
  // A file of no known type (by its extension) is not dragged.
  const QMimeType type = QMimeDatabase().mimeTypeForFile(fileURL.toLocalFile(), QMimeDatabase::MatchExtension);
  if (!type.isValid() || type.isDefault()) return nullptr;
  return filePromiseHandler_->mimeData({fileURL});
}

void MenuBarViewController::startDrag(int row) {
  QMimeData* data = makePasteboardWriter(row);
  if (!data) return;
  // Set only once there is data to drag, so a refused drag leaves the release to count as an
  // ordinary click.
  dragged_ = true;
  auto* drag = new QDrag(this);
  drag->setMimeData(data);
  if (MenuBarItemCell* cell = visibleCell(row)) {
    const qreal ratio = devicePixelRatioF();
    // The picture is half the cell's width. For a cell 300 wide at ratio 2, the image is scaled to
    // 300 device pixels, which at that ratio show as 150; the hot spot becomes 150 / 2 = 75, its
    // middle.
    QPixmap image = cell->snapshot(ratio).scaledToWidth(qRound(cell->width() * ratio / 2), Qt::SmoothTransformation);
    image.setDevicePixelRatio(ratio);
    drag->setPixmap(image);
    drag->setHotSpot(QPoint(image.width() / 2, image.height() / 2) / ratio);
  }
  // Other programs copy the file; the list moves nothing.
  drag->exec(Qt::CopyAction, Qt::CopyAction);
}

}  // namespace kelvo
