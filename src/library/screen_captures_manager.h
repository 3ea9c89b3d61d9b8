#pragma once

#include "platform/container/container.h"

#include <QUrl>

#include <memory>

namespace kelvo {

class ScreenCaptureStoreService;
class ShareService;
class ShareStatesService;
class UserAccountStoreService;

// Puts finished recordings and other files into the capture library and
// shares them when a user is signed in.
class ScreenCapturesManager {
 public:
  // Takes `shareService`, `screenCaptureStoreService`, `shareStatesService`
  // and `userAccountStoreService` from `container` eagerly.
  explicit ScreenCapturesManager(Container& container = Container::shared());

  // The capture store the files go through.
  std::shared_ptr<ScreenCaptureStoreService> store() const { return store_.get(); }

  // Copies the file into the capture library (its own name made unique, the
  // modification date now); with a signed-in user the new item is set to
  // preparingForUploading and shared. A failed copy is logged ("Can't copy
  // screencast to store: ...") and nothing else happens.
  void copyScreencastToStore(const QUrl& fileURL);

 private:
  Injected<ShareService> shareService_;
  Injected<ScreenCaptureStoreService> store_;
  Injected<ShareStatesService> shareStatesService_;
  Injected<UserAccountStoreService> userAccountStore_;
};

}  // namespace kelvo
