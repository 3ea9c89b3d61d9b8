// View counts of uploaded screencasts: each cell's file is digested off the
// main thread through the hash cache, on the list's own queue, and its count
// shown once the store has it, only while the cell still shows that file.
#include "menubar/menu_bar_view_controller.h"

#include "core/file_hash_cache.h"
#include "core/view_count_store.h"
#include "menubar/menu_bar_item_cell.h"
#include "menubar/menu_bar_view_model.h"
#include "menubar/view_count_view.h"
#include "platform/dispatch/dispatch_queue.h"
#include "platform/dispatch/main_queue.h"

#include <QLabel>

namespace kelvo {

void MenuBarViewController::fetchViewCounts() {
  if (!viewCountStore_) return;
  QPointer<MenuBarViewController> self(this);
  viewCountStore_->fetch([self] {
    if (self) self->refreshVisibleViewCounts();
  });
}

void MenuBarViewController::refreshVisibleViewCounts() {
  for (auto shown = activeCells_.cbegin(); shown != activeCells_.cend(); ++shown) {
    if (const std::optional<MenuBarItemViewModel> item = viewModel_->itemViewModel(shown.key())) {
      configureViewCount(*item, *shown.value());
    }
  }
}

void MenuBarViewController::configureViewCount(const MenuBarItemViewModel& item, MenuBarItemCell& cell) {
  cell.viewCountView()->hide();
  const bool counted = dynamic_cast<const Screencast*>(item.screenCapture.get()) != nullptr &&
                       item.actionState == MenuBarItemActionState::uploaded;
  if (!counted) {
    cell.viewCountFileURL.reset();
    emit cell.contentChanged();
    return;
  }
  const QUrl fileURL = item.screenCapture->fileURL();
  cell.viewCountFileURL = fileURL;
  emit cell.contentChanged();

  // A movie may be large: read it off the main thread, and only when the
  // cache has no digest for its date and size.
  FileHashCache* cache = hashCache_ ? hashCache_ : &FileHashCache::shared();
  QPointer<MenuBarViewController> self(this);
  QPointer<MenuBarItemCell> target(&cell);
  if (!viewCountDigestQueue_) {
    viewCountDigestQueue_ = std::make_unique<DispatchQueue>(QStringLiteral("com.kelvo.viewCountDigestQueue"), QoS::utility);
  }
  viewCountDigestQueue_->async([self, target, cache, fileURL] {
    const std::optional<QString> identifier = cache->hash(fileURL);
    MainQueue::async([self, target, fileURL, identifier] {
      if (self && target) self->applyViewCount(fileURL, identifier, *target);
    });
  });
}

void MenuBarViewController::applyViewCount(const QUrl& fileURL, const std::optional<QString>& identifier,
                                           MenuBarItemCell& cell) {
  // Reused for another capture meanwhile: the result is not this one's.
  if (cell.viewCountFileURL != fileURL) return;
  ViewCountView* badge = cell.viewCountView();
  const auto count = identifier && viewCountStore_ ? viewCountStore_->countsByID().constFind(*identifier)
                                                   : QHash<QString, qint64>::const_iterator();
  if (identifier && viewCountStore_ && count != viewCountStore_->countsByID().constEnd()) {
    badge->countTextField()->setText(ViewCountView::formattedCount(*count));
    badge->show();
  } else {
    badge->hide();
  }
  // Its width follows the text.
  cell.setCellSize(cell.size());
  emit cell.contentChanged();
}

}  // namespace kelvo
