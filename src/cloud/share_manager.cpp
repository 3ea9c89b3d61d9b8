#include "cloud/share_manager.h"

#include "platform/logging/log.h"

namespace kelvo {

void ShareManager::share(const ScreenCapturePtr& item) {
  if (!item) return;
  Log::debug(QStringLiteral("Can't share %1 yet: uploads are not ready").arg(item->fileURL().toString()));
}

std::shared_ptr<DeleteTask> ShareManager::deleteUploaded(const ScreenCapturePtr& /*item*/) { return nullptr; }

void ShareManager::checkRemoteState(const QUrl& /*link*/, const ScreenCapturePtr& /*item*/) {}

void ShareManager::setScreenCaptureDelegate(std::weak_ptr<ShareServiceScreenCaptureDelegate> delegate) {
  std::lock_guard lock(delegateMutex_);
  screenCaptureDelegate_ = std::move(delegate);
}

std::shared_ptr<ShareServiceScreenCaptureDelegate> ShareManager::screenCaptureDelegate() const {
  std::lock_guard lock(delegateMutex_);
  return screenCaptureDelegate_.lock();
}

}  // namespace kelvo
