#pragma once

#include "cloud/http_requester.h"
#include "cloud/upload_queue.h"
#include "cloud/upload_task.h"
#include "core/notification_type.h"
#include "core/share_service.h"
#include "core/share_states_service.h"
#include "core/spin_lock.h"
#include "platform/container/container.h"

#include <QHash>
#include <QUrl>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace kelvo {

class AnalyticsService;
class APIService;
class DirectoriesService;
class PasteboardHelperService;
class ScreenCaptureHelperService;
class StatusItemService;
class TempFilesService;
class UserNotificationsService;

// Turns capture items into uploads. Container key `shareService`.
//
// For one item it forms the public link, puts it on the clipboard, tells
// the user and queues the upload; a screencast first gets its thumbnail and
// share page, and its link goes on the clipboard once the upload of page,
// thumbnail and video is queued. While uploads run it is their delegate: it
// keeps the aggregate of running uploads for the status item's percentage,
// hands each item's state and progress to the share states, and reports the
// results. It also removes uploaded copies and re-checks links.
//
// Every service is resolved from the container at first use.
class ShareManager final : public ShareService, public std::enable_shared_from_this<ShareManager> {
 public:
  explicit ShareManager(Container& container = Container::shared());

  // ShareService
  void share(const ScreenCapturePtr& item) override;
  std::shared_ptr<DeleteTask> deleteUploaded(const ScreenCapturePtr& item) override;
  UploadQueueService& uploadQueue() override { return uploadQueue_; }
  std::shared_ptr<ShareURLHelperService> shareURLHelper() const override;
  void checkRemoteState(const QUrl& link, const ScreenCapturePtr& item) override;
  void setScreenCaptureDelegate(std::weak_ptr<ShareServiceScreenCaptureDelegate> delegate) override;
  bool cancelUpload(const QUrl& fileURL) override;

  std::shared_ptr<ShareServiceScreenCaptureDelegate> screenCaptureDelegate() const;

  // The typed entries: the generic upload of one file of a screenshot, GIF
  // or other item, with the notification the caller chose.
  void uploadScreenshot(const ScreenCapturePtr& item, NotificationType notification) override;
  void uploadGIF(const ScreenCapturePtr& item, NotificationType notification) override;
  void uploadOtherItem(const ScreenCapturePtr& item, const QString& fileExtension, NotificationType notification);
  void uploadCapture(const ScreenCapturePtr& item, const ShareResourceType& resourceType,
                     NotificationType notification);
  // Thumbnail, share page, then one operation uploading page, thumbnail and
  // video. Returns at once.
  void uploadScreencast(const ScreenCapturePtr& item) override;

  // Sends HEAD to `link` (no API key, no headers) and sets the item's state
  // from the answer: 2xx uploaded, 403 notUploaded, anything else unchanged.
  void headRequest(const ScreenCapturePtr& item, const QUrl& link);

  // UploadTaskDelegate
  void uploadTaskDidStart(NetworkTask& task) override;
  void uploadTaskProgressDidChange(NetworkTask& task, double progress) override;
  void uploadTaskDidComplete(NetworkTask& task, qint64 fileSize, qint64 milliseconds) override;
  void uploadTaskDidFail(NetworkTask& task, qint64 fileSize, const ErrorRef& error, qint64 milliseconds) override;
  void uploadTaskDidCancel(NetworkTask& task) override;

  // DeleteTaskDelegate
  void deleteTaskDidStart(NetworkTask& task) override;
  void deleteTaskDidComplete(NetworkTask& task) override;

  // The overall fraction of the running uploads: what is finished of the
  // batch plus each running upload's progress weighted by its size.
  struct RunningUpload {
    qint64 fileSize = 0;
    double progress = 0.0;
  };
  static double overallProgress(const std::vector<RunningUpload>& running, qint64 totalFileSize,
                                double completedProgress);

 private:
  struct CurrentTask {
    std::weak_ptr<Operation> operation;
    ScreenCapturePtr item;  // none when the operation carries no item
    qint64 fileSize = 0;
    double progress = 0.0;
  };
  struct UploadsState {
    QHash<const NetworkTask*, CurrentTask> tasks;
    qint64 totalFileSize = 0;
    double completedProgress = 0.0;
  };
  struct QueuedUpload {
    std::weak_ptr<Operation> operation;
    QUrl fileURL;
  };

  void failBeforeQueueing(const ScreenCapturePtr& item, const ErrorRef& error);
  void enqueue(const std::shared_ptr<UploadTask>& task, const ScreenCapturePtr& item);
  void copyLink(const QUrl& link);
  void notify(NotificationType notification, const ScreenCapturePtr& item);
  // Called with the number of running uploads after each change.
  void tasksCountDidChange(qsizetype count);
  // Removes the operation and starts the batch again without it.
  qsizetype removeAndRestartBatch(const NetworkTask& task);
  void reportResult(const ScreenCapturePtr& item, qint64 fileSize, qint64 milliseconds, const ErrorRef& error);
  void presentFailure(const ScreenCapturePtr& item, const ErrorRef& error);
  void forgetQueued(const NetworkTask& task);

  static ScreenCapturePtr itemOf(NetworkTask& task);
  static qint64 sizeOf(NetworkTask& task);

  Container& container_;
  LazyInjected<ScreenCaptureHelperService> screencaptureHelper_;
  LazyInjected<StatusItemService> statusItemService_;
  LazyInjected<ShareURLHelperService> shareURLHelperService_;
  LazyInjected<UserNotificationsService> userNotificationsSender_;
  LazyInjected<PasteboardHelperService> pasteboardHelper_;
  LazyInjected<AnalyticsService> analyticsService_;
  LazyInjected<TempFilesService> tempFiles_;
  LazyInjected<APIService> apiService_;
  LazyInjected<DirectoriesService> directoriesService_;

  mutable std::mutex delegateMutex_;
  std::weak_ptr<ShareServiceScreenCaptureDelegate> screenCaptureDelegate_;
  UploadQueue uploadQueue_;
  SpinLock uploadsStateLock_;
  UploadsState uploadsState_;
  std::mutex queuedMutex_;
  std::vector<QueuedUpload> queued_;
  HTTPRequester httpRequester_;
};

}  // namespace kelvo
