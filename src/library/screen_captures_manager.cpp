/*
 * Brings finished recordings into the capture store and, when uploading is possible, passes them
 * to the share service. Both store paths go on with the URL the store returns, not the one passed
 * in, and stop with a log entry if the store fails. A saved recording that can't be shared goes to
 * the pasteboard instead, while a copied file just stays in the store.
 */
#include "library/screen_captures_manager.h"

#include "core/pasteboard_helper.h"
#include "core/screen_capture.h"
#include "core/screen_capture_store_service.h"
#include "core/service_keys.h"
#include "core/share_service.h"
#include "core/share_states_service.h"
#include "core/user_account_store_service.h"
#include "core/user_notifications_service.h"
#include "platform/logging/log.h"

namespace kelvo {

ScreenCapturesManager::ScreenCapturesManager(Container& container)
    : shareService_(service_keys::shareService, container),
      store_(service_keys::screenCaptureStoreService, container),
      shareStatesService_(service_keys::shareStatesService, container),
      pasteboardHelper_(service_keys::pasteboardHelperService, container),
      userAccountStore_(service_keys::userAccountStoreService, container),
      userNotificationsSender_(service_keys::userNotificationsService, container) {}

bool ScreenCapturesManager::canUpload() const {
  // Tested first, so a signed-out user gets no log notice about missing uploads.
  if (!userAccountStore_->user()) return false;
  if (!shareService_ || !shareStatesService_) {
    Log::notice(QStringLiteral("This build has no uploads; the capture stays local"));
    return false;
  }
  return true;
}

void ScreenCapturesManager::saveScreencast(const QUrl& movieURL) {
  const StoreURLResult moved = store_->moveItemToStore(movieURL);
  if (!moved) {
    Log::error(QStringLiteral("Can't save screencast: %1").arg(moved.error()->localizedDescription()));
    return;
  }
  // True means the upload was handed over, not that it finished, so a later upload failure does
  // not bring the pasteboard copy.
  if (!shareScreencast(moved.value())) copyScreencastToPasteboard(moved.value(), true);
}

bool ScreenCapturesManager::shareScreencast(const QUrl& movieURL) {
  if (!canUpload()) return false;
  const auto item = std::make_shared<Screencast>(movieURL);
  // Set before share(), so that this state can't overwrite one set during that call.
  shareStatesService_->setState(item, ShareState::preparingForUploading);
  shareService_->share(item);
  return true;
}

bool ScreenCapturesManager::copyScreencastToPasteboard(const QUrl& movieURL, bool notify) {
  const bool copied = pasteboardHelper_->copyURLs({movieURL});
  // A failed copy sends no notification, even with `notify` set.
  if (copied && notify) userNotificationsSender_->send(NotificationType::of(NotificationType::Case::savedScreencast),
                                                     std::make_shared<Screencast>(movieURL));
  return copied;
}

void ScreenCapturesManager::copyScreencastToStore(const QUrl& fileURL) {
  const StoreURLResult copied = store_->copyItemToStore(fileURL);
  if (!copied) {
    Log::error(QStringLiteral("Can't copy screencast to store: %1").arg(copied.error()->localizedDescription()));
    return;
  }
  // Looked up by the copy's URL rather than built as a Screencast, so the store decides the item's
  // type.
  const ScreenCapturePtr item = store_->screenCapture(copied.value());
  if (!canUpload()) return;
  shareStatesService_->setState(item, ShareState::preparingForUploading);
  shareService_->share(item);
}

}  // namespace kelvo
