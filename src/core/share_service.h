#pragma once

#include "core/network_task.h"
#include "core/screen_capture.h"
#include "core/share_states_service.h"
#include "platform/dispatch/operation_queue.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace kelvo {

class DispatchQueue;

// The file name of an item's public link: its digest, a dot and its
// extension. None without a digest: such an item has no public link (a link
// is never made of the extension alone).
inline std::optional<QString> publicLinkFileName(const std::optional<QString>& hash, const QString& fileExtension) {
  if (!hash || hash->isEmpty()) return std::nullopt;
  return *hash + u'.' + fileExtension;
}

// Computes public links. Container key `shareURLHelperService`.
class ShareURLHelperService {
 public:
  using Completion = std::function<void(std::optional<QUrl> link)>;

  virtual ~ShareURLHelperService() = default;

  // Computes the item's public link on `queue` and hands it, or none when
  // none can be made (publicLinkFileName() gives none), to `completion` on
  // that queue.
  virtual void fetchShareURL(const ScreenCapturePtr& item, DispatchQueue& queue, Completion completion) = 0;
};

// Uploads capture items and manages their uploaded copies. Container key
// `shareService`.
class ShareService : public UploadTaskDelegate, public DeleteTaskDelegate {
 public:
  // Shares the item by its kind (screenshot, screencast, GIF, other item);
  // the public link goes on the pasteboard once the upload is queued.
  virtual void share(const ScreenCapturePtr& item) = 0;
  // A new task that deletes the item's uploaded copy, or none. The caller
  // makes the share service its delegate and adds it to uploadQueue().
  virtual std::shared_ptr<DeleteTask> deleteUploaded(const ScreenCapturePtr& item) = 0;
  virtual UploadQueueService& uploadQueue() = 0;
  // The public-link helper the share service holds.
  virtual std::shared_ptr<ShareURLHelperService> shareURLHelper() const = 0;
  // Asks the link whether the uploaded copy is still there and sets the
  // item's share state from the answer.
  virtual void checkRemoteState(const QUrl& link, const ScreenCapturePtr& item) = 0;
  // Where item states and upload progress are reported: the share states
  // service. Held weakly; without one nothing is reported.
  virtual void setScreenCaptureDelegate(std::weak_ptr<ShareServiceScreenCaptureDelegate> /*delegate*/) {}
};

}  // namespace kelvo
