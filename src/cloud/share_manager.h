/*
 * Declares the sharing entry point, which owns its upload queue by value and refers to its
 * delegate only weakly, so it never keeps the delegate alive.
 */
#pragma once

#include "cloud/upload_queue.h"
#include "core/share_service.h"
#include "core/share_states_service.h"

#include <memory>
#include <mutex>

namespace kelvo {

// Turns capture items into uploads. Container key `shareService`.
class ShareManager final : public ShareService, public std::enable_shared_from_this<ShareManager> {
 public:
  ShareManager() = default;

  void share(const ScreenCapturePtr& item) override;
  std::shared_ptr<DeleteTask> deleteUploaded(const ScreenCapturePtr& item) override;
  // Refers to a member, so the reference must not be used after the manager is destroyed.
  UploadQueueService& uploadQueue() override { return uploadQueue_; }
  // Always null here, so callers must test it before use.
  std::shared_ptr<ShareURLHelperService> shareURLHelper() const override { return nullptr; }
  void checkRemoteState(const QUrl& link, const ScreenCapturePtr& item) override;
  void setScreenCaptureDelegate(std::weak_ptr<ShareServiceScreenCaptureDelegate> delegate) override;

  std::shared_ptr<ShareServiceScreenCaptureDelegate> screenCaptureDelegate() const;

 private:
  UploadQueue uploadQueue_;
  // Mutable so that const methods can lock it.
  mutable std::mutex delegateMutex_;
  std::weak_ptr<ShareServiceScreenCaptureDelegate> screenCaptureDelegate_;
};

}  // namespace kelvo
