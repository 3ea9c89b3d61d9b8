#pragma once

#include "core/network_task.h"
#include "core/notification_type.h"
#include "core/screen_capture.h"
#include "core/share_states_service.h"
#include "platform/dispatch/operation_queue.h"
#include "platform/logging/log.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace kelvo {

class DispatchQueue;

// Whether `extension` may stand in a public link: 1 to 16 ASCII letters and
// digits. Anything else (a dot, a slash, a space, a long or non-ASCII text)
// never reaches a link or an upload key.
inline bool isPublicLinkExtension(const QString& extension) {
  if (extension.isEmpty() || extension.size() > 16) return false;
  for (const QChar c : extension) {
    const char16_t u = c.unicode();
    if (!((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9'))) return false;
  }
  return true;
}

// The file name of an item's public link: its digest, a dot and its
// extension; the bare digest when the extension is not fit for a link. None
// without a digest: such an item has no public link (a link is never made
// of the extension alone).
inline std::optional<QString> publicLinkFileName(const std::optional<QString>& hash, const QString& fileExtension) {
  if (!hash || hash->isEmpty()) return std::nullopt;
  if (!isPublicLinkExtension(fileExtension)) return *hash;
  return *hash + u'.' + fileExtension;
}

// Computes public links. Container key `shareURLHelperService`. Callable
// from any thread; hashing a file may read all of it (once per unchanged
// file), so the main thread uses fetchShareURL().
class ShareURLHelperService {
 public:
  using Completion = std::function<void(std::optional<QUrl> link)>;

  virtual ~ShareURLHelperService() = default;

  // The link of the item's file ("<domain>/<md5>.<ext>"), or with `page` the
  // link of its share page ("<domain>/v<md5>.<ext>", the video's extension).
  // None when the domain is no address or the file has no digest.
  virtual std::optional<QUrl> publicURL(const ScreenCapture& item, bool page) const = 0;
  // The link of a screencast's PNG thumbnail ("<domain>/<md5>.png", the
  // video's digest); none as publicURL().
  virtual std::optional<QUrl> thumbnailURL(const ScreenCapture& item) const = 0;
  // The link the user gets: a screencast's page link, or its video link
  // when "urlLinkType" is 1; every other item's file link.
  virtual std::optional<QUrl> shareURL(const ScreenCapture& item) const = 0;

  // Computes publicURL(item, false) on `queue` and hands it to `completion`
  // on that queue.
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
  // Cancels the upload of the file, running or still waiting in the queue
  // (then it never starts). False when there is none.
  virtual bool cancelUpload(const QUrl& /*fileURL*/) { return false; }
  // The typed entries, for callers that choose the notification themselves
  // (the editor, the capture session, the GIF conversion) or hand over a
  // finished recording. By default they share the item as share() does.
  virtual void uploadScreenshot(const ScreenCapturePtr& item, NotificationType /*notification*/) { share(item); }
  virtual void uploadGIF(const ScreenCapturePtr& item, NotificationType /*notification*/) { share(item); }
  virtual void uploadScreencast(const ScreenCapturePtr& item) { share(item); }
};

}  // namespace kelvo
