#include "library/screen_captures_manager.h"

#include "core/service_keys.h"
#include "core/share_service.h"
#include "core/share_states_service.h"
#include "core/user_account_store_service.h"
#include "core/screen_capture_store_service.h"
#include "platform/logging/log.h"

namespace kelvo {

ScreenCapturesManager::ScreenCapturesManager(Container& container)
    : shareService_(service_keys::shareService, container),
      store_(service_keys::screenCaptureStoreService, container),
      shareStatesService_(service_keys::shareStatesService, container),
      userAccountStore_(service_keys::userAccountStoreService, container) {}

void ScreenCapturesManager::copyScreencastToStore(const QUrl& fileURL) {
  const StoreURLResult copied = store_->copyItemToStore(fileURL);
  if (!copied) {
    Log::error(QStringLiteral("Can't copy screencast to store: %1").arg(copied.error()->localizedDescription()));
    return;
  }
  const ScreenCapturePtr item = store_->screenCapture(copied.value());
  if (!userAccountStore_->user()) return;
  shareStatesService_->setState(item, ShareState::preparingForUploading);
  shareService_->share(item);
}

}  // namespace kelvo
