/*
 * Drives the text and width of the status item, mostly for progress. A progress text widens the
 * item to a fixed width so that it does not jitter as digits change; no text gives the default
 * width back.
 */
#include "app/status_item_manager.h"

#include "platform/dispatch/main_queue.h"

#include <QFontMetricsF>

namespace kelvo {

void ProgressDisplay::updateOnMainActor(std::function<void()> update) {
  if (!update) return;
  if (MainQueue::isMainThread()) {
    update();
  } else {
    MainQueue::async(std::move(update));
  }
}

QString StatusItemService::progressText(double fraction) {
  // The cast cuts off the fraction: 0.999 gives "99%", and "100%" needs a full 1.0.
  return QString::number(static_cast<long long>(fraction * 100)) + QLatin1Char('%');
}

StatusItem* StatusItemManager::button() const {
  return statusItem_ && statusItem_->hasButton() ? statusItem_.get() : nullptr;
}

double StatusItemManager::fullProgressWidth() {
  if (!fullProgressWidth_) {
    StatusItem* item = button();
    const std::optional<QFont> font = item ? item->buttonFont() : std::nullopt;
    // Measured on the first call and then kept: a button 22 wide and a text 38 wide give 60.
    fullProgressWidth_ = font ? item->buttonWidth() + QFontMetricsF(*font).horizontalAdvance(QStringLiteral("100%"))
                              : statusBarDefaultWidth_;
  }
  return *fullProgressWidth_;
}

void StatusItemManager::showProgress(const std::optional<QString>& text) {
  if (ignoreProgressUpdates_) return;
  StatusItem* item = button();
  if (!item) return;
  if (text) {
    // The length comes first, so that a first measurement sees the button before this text is on
    // it.
    item->setLength(fullProgressWidth());
    item->setTitle(*text);
  } else {
    item->setTitle(QString());
    item->setLength(statusBarDefaultWidth_);
  }
}

void StatusItemManager::setIgnoreProgressUpdates(bool ignore) {
  ignoreProgressUpdates_ = ignore;
  if (!ignore) return;
  if (StatusItem* item = button()) {
    item->setTitle(QString());
    item->setLength(statusBarDefaultWidth_);
  }
}

void StatusItemManager::setTitle(const std::optional<QString>& text) {
  std::weak_ptr<StatusItemManager> weakSelf = weak_from_this();
  // The weak pointer lets a block still queued at the manager's end do nothing.
  MainQueue::async([weakSelf, text] {
    const auto self = weakSelf.lock();
    if (!self) return;
    if (StatusItem* item = self->button()) item->setTitle(text.value_or(QString()));
  });
}

}  // namespace kelvo
