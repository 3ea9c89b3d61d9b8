#pragma once

#include "core/optional_injected.h"
#include "core/screen_captures_service.h"
#include "platform/container/container.h"

#include <QUrl>

#include <memory>

namespace kelvo {

class PasteboardHelperService;
class ScreenCaptureStoreService;
class ShareService;
class ShareStatesService;
class UserAccountStoreService;
class UserNotificationsService;

// Puts finished recordings and other files into the capture library and
// shares them when a user is signed in. Keeps no state of its own.
class ScreenCapturesManager final : public ScreenCapturesService {
 public:
  // Takes `screenCaptureStoreService` and `userAccountStoreService` from
  // `container` eagerly; `pasteboardHelperService` and
  // `userNotificationsService` on first use; `shareService` and
  // `shareStatesService` on first use as far as this build has them
  // (without them nothing is uploaded).
  explicit ScreenCapturesManager(Container& container = Container::shared());

  // The capture store the files go through.
  std::shared_ptr<ScreenCaptureStoreService> store() const { return store_.get(); }

  void saveScreencast(const QUrl& movieURL) override;
  bool copyScreencastToPasteboard(const QUrl& movieURL, bool notify) override;
  bool shareScreencast(const QUrl& movieURL) override;
  // A failed copy is logged ("Can't copy screencast to store: ...") and
  // nothing else happens.
  void copyScreencastToStore(const QUrl& fileURL) override;

 private:
  // Whether a user is signed in and this build can upload.
  bool canUpload() const;

  OptionalInjected<ShareService> shareService_;
  Injected<ScreenCaptureStoreService> store_;
  OptionalInjected<ShareStatesService> shareStatesService_;
  LazyInjected<PasteboardHelperService> pasteboardHelper_;
  Injected<UserAccountStoreService> userAccountStore_;
  LazyInjected<UserNotificationsService> userNotificationsSender_;
};

}  // namespace kelvo
