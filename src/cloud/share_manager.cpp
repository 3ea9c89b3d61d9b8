/*
 * Turns captures into upload tasks and reports how they go. An upload first gets its links and
 * checks, then enters the queue; from there the task's callbacks drive the status item's progress,
 * the delegate's share states, the notifications and the analytics. Waiting uploads are kept in
 * `queued_` under `queuedMutex_`, and started ones in `uploadsState_` under `uploadsStateLock_`; a
 * task passes from the first to the second when it starts. Callbacks update this state under its
 * lock and let go before they call the delegate. Removal, the re-check of a link and cancellation
 * work beside that path.
 */
#include "cloud/share_manager.h"

#include "cloud/delete_task.h"
#include "cloud/share_page.h"
#include "cloud/upload_screencast_task.h"
#include "core/analytics_service.h"
#include "core/api_service.h"
#include "core/directories_manager.h"
#include "core/pasteboard_helper.h"
#include "core/screen_capture_helper.h"
#include "core/service_keys.h"
#include "core/share_service_error.h"
#include "core/status_item_service.h"
#include "core/temp_files_manager.h"
#include "core/user_notifications_service.h"
#include "platform/crashreports/crash_reporter.h"
#include "platform/dispatch/main_queue.h"
#include "platform/logging/log.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>

namespace kelvo {
namespace {

const QString crashDomain = QStringLiteral("ShareManager");

// The file name with its extension (the text after the last dot of the last
// path component) replaced by `extension`.
QString withExtension(const QUrl& fileURL, const QString& extension) {
  // Only the last extension goes: "demo.v2.mp4" with "png" gives "demo.v2.png".
  return QFileInfo(fileURL.toLocalFile()).completeBaseName() + u'.' + extension;
}

// A failed upload as the user reads it: which file could not be uploaded,
// then why in the user's terms (the server's status and its own messages
// for a refusal).
struct UploadFailure final : LocalizedError {
  UploadFailure(const ScreenCapture& item, ErrorRef reason) : cause(std::move(reason)) {
    const QString name = QFileInfo(item.fileURL().toLocalFile()).fileName();
    QString why;
    // The code reads `cause` from here on, because `reason` has been moved from. A refusal by the
    // server is worded from its status and messages; other errors give their own description.
    if (const auto* http = errorAs<HTTPError>(cause); http && http->kind == HTTPError::Kind::badResponse) {
      why = serverAnswerDescription(http->statusCode, http->serverMessages);
    } else {
      why = cause->localizedDescription();
    }
    message = qtTrId("upload_failed_alert_format").arg(name) + u'\n' + why;
  }
  QString localizedDescription() const override { return message; }

  ErrorRef cause;
  QString message;
};

}  // namespace

ShareManager::ShareManager(Container& container)
    : container_(container),
      screencaptureHelper_(service_keys::screenCaptureHelperService, container),
      statusItemService_(service_keys::statusItemService, container),
      shareURLHelperService_(service_keys::shareURLHelperService, container),
      userNotificationsSender_(service_keys::userNotificationsService, container),
      pasteboardHelper_(service_keys::pasteboardHelperService, container),
      analyticsService_(service_keys::analyticsService, container),
      tempFiles_(service_keys::tempFilesService, container),
      apiService_(service_keys::apiService, container),
      directoriesService_(service_keys::directoriesService, container) {
  // The helper whose queue makes the recordings' thumbnails is made before
  // this service, so the program's end lets go of this service first. A
  // thumbnail's completion that holds this service last then never takes the
  // helper, and its queue, down with it on that queue's own thread.
  if (container.hasFactory(service_keys::screenCaptureHelperService)) screencaptureHelper_.get();
}

std::shared_ptr<ShareURLHelperService> ShareManager::shareURLHelper() const { return shareURLHelperService_.get(); }

void ShareManager::setScreenCaptureDelegate(std::weak_ptr<ShareServiceScreenCaptureDelegate> delegate) {
  std::lock_guard lock(delegateMutex_);
  screenCaptureDelegate_ = std::move(delegate);
}

std::shared_ptr<ShareServiceScreenCaptureDelegate> ShareManager::screenCaptureDelegate() const {
  // The mutex covers only the turning of the weak pointer into a strong one. Callers use the
  // delegate after it is released, so a delegate that calls back into this service can't block on
  // it.
  std::lock_guard lock(delegateMutex_);
  return screenCaptureDelegate_.lock();
}

// ---------------------------------------------------------------- sharing

void ShareManager::share(const ScreenCapturePtr& item) {
  if (!item) return;
  // The type of the capture decides the content type and the notification. A screencast takes a
  // path of its own, as it is uploaded with a thumbnail and a share page.
  if (dynamic_cast<const Screenshot*>(item.get())) {
    uploadScreenshot(item, NotificationType::of(NotificationType::Case::uploadingScreenshot));
  } else if (dynamic_cast<const Screencast*>(item.get())) {
    uploadScreencast(item);
  } else if (dynamic_cast<const GIF*>(item.get())) {
    uploadGIF(item, NotificationType::of(NotificationType::Case::uploadingGIF));
  } else if (dynamic_cast<const OtherItem*>(item.get())) {
    // suffix() is the text after the last dot, so "logs.tar.gz" is uploaded as "gz".
    uploadOtherItem(item, QFileInfo(item->fileURL().toLocalFile()).suffix(),
                    NotificationType::of(NotificationType::Case::uploadingOther));
  } else {
    Log::debug(QStringLiteral("Can't share %1. Unknown item").arg(item->fileURL().toString()));
  }
}

void ShareManager::uploadScreenshot(const ScreenCapturePtr& item, NotificationType notification) {
  uploadCapture(item, ShareResourceType::screenshot(), std::move(notification));
}

void ShareManager::uploadGIF(const ScreenCapturePtr& item, NotificationType notification) {
  uploadCapture(item, ShareResourceType::gif(), std::move(notification));
}

void ShareManager::uploadOtherItem(const ScreenCapturePtr& item, const QString& fileExtension,
                                   NotificationType notification) {
  uploadCapture(item, ShareResourceType::other(fileExtension), std::move(notification));
}

// For failures before a task exists. They reach the log and the delegate but not the analytics,
// and `queued_` and the progress are untouched because nothing was added to them.
void ShareManager::failBeforeQueueing(const ScreenCapturePtr& item, const ErrorRef& error) {
  Log::error(QStringLiteral("Can't upload %1: %2").arg(item->fileURL().toLocalFile(), error->localizedDescription()));
  if (auto delegate = screenCaptureDelegate()) delegate->setState(item, ShareState::error, error);
}

void ShareManager::uploadCapture(const ScreenCapturePtr& item, const ShareResourceType& resourceType,
                                 NotificationType notification) {
  if (!item) return;
  // The link and the size are settled before anything the user can notice. A capture that fails
  // either check leaves the clipboard as it was and sends no uploading notification.
  const std::optional<QUrl> link = shareURLHelperService_->publicURL(*item, false);
  if (!link) return failBeforeQueueing(item, makeError<ShareServiceError>(ShareServiceError::Kind::shareURLisAbsent));
  const std::optional<qint64> size = tempFiles_->fileSize(item->fileURL());
  if (!size) {
    return failBeforeQueueing(item, makeError<ShareServiceError>(ShareServiceError::Kind::cantGetUploadFileSize));
  }
  UploadTaskComponents components{item->fileURL(), *link, resourceType.contentType(), *size};
  Log::debug(QStringLiteral("Uploading file with size: %1").arg(*size));
  copyLink(*link);
  notify(std::move(notification), item);
  // Queued last, so that on the main thread the link is already on the clipboard when the task can
  // start.
  enqueue(std::make_shared<UploadSingleCaptureTask>(item, std::move(components), apiService_.get()), item);
}

void ShareManager::uploadScreencast(const ScreenCapturePtr& item) {
  const auto* recording = dynamic_cast<const Screencast*>(item.get());
  if (!recording) return;
  const DirectoryResult folder = directoriesService_->appDirectory();
  // A failure here is reported for the capture that was passed in; the later ones are reported for
  // the new Screencast made below, which carries the thumbnail's address.
  if (!folder) return failBeforeQueueing(item, std::make_shared<DirectoryError>(*folder.error()));
  const QString internalFolder = folder.path();
  // The thumbnail takes the recording's base name inside the app's folder: "clip.mp4" gives
  // "clip.png" there.
  const QUrl thumbnailURL =
      QUrl::fromLocalFile(QDir(internalFolder).filePath(withExtension(recording->fileURL(), QStringLiteral("png"))));
  auto screencast = std::make_shared<const Screencast>(recording->fileURL(), thumbnailURL);
  // The thumbnail is made on a background queue; the rest follows there,
  // and what touches the clipboard and notifications on the main thread.
  screencaptureHelper_->makeThumbnail(
      screencast->fileURL(), thumbnailURL,
      [weak = weak_from_this(), screencast, internalFolder](ThumbnailResult thumbnail) {
        // The weak hold lets the service go while a thumbnail is being made; the rest is then
        // skipped. Once locked, `self` keeps the service alive to the end of this block.
        auto self = weak.lock();
        if (!self) return;
        if (!thumbnail.ok()) return self->failBeforeQueueing(screencast, std::make_shared<TextError>(*thumbnail.error));
        const auto helper = self->shareURLHelperService_.get();
        // The page file is written with all three links in it, so each must exist first. Each
        // missing link has its own error kind, and a failure at any step leaves nothing queued.
        const std::optional<QUrl> video = helper->publicURL(*screencast, false);
        if (!video) {
          return self->failBeforeQueueing(screencast,
                                          makeError<ShareServiceError>(ShareServiceError::Kind::shareURLisAbsent));
        }
        const std::optional<QUrl> page = helper->publicURL(*screencast, true);
        if (!page) {
          return self->failBeforeQueueing(screencast,
                                          makeError<ShareServiceError>(ShareServiceError::Kind::htmlShareURLisAbsent));
        }
        const std::optional<QUrl> thumbnailLink = helper->thumbnailURL(*screencast);
        if (!thumbnailLink) {
          return self->failBeforeQueueing(
              screencast, makeError<ShareServiceError>(ShareServiceError::Kind::thumbnailShareURLisAbsent));
        }
        const Result<QUrl> pageFile =
            ScreencastSharePage::makePageFile(*screencast, thumbnail.image, {*page, *video, *thumbnailLink},
                                              internalFolder);
        if (!pageFile.isSuccess()) return self->failBeforeQueueing(screencast, pageFile.error());
        auto task = UploadScreencastTask::make(screencast, {*video, *thumbnailLink}, pageFile.value(), *page,
                                               self->apiService_.get());
        if (!task.isSuccess()) return self->failBeforeQueueing(screencast, task.error());
        // The clipboard and the notification wait until the task has been made and queued, so a
        // recording that can't be prepared never replaces what the user had copied. shareURL reads
        // the settings anew and may give none; the page link formed above then stands in.
        self->enqueue(task.value(), screencast);
        // The page link, or the video's when "urlLinkType" says so.
        self->copyLink(helper->shareURL(*screencast).value_or(*page));
        self->notify(NotificationType::of(NotificationType::Case::uploadingScreencast), screencast);
      });
}

void ShareManager::enqueue(const std::shared_ptr<UploadTask>& task, const ScreenCapturePtr& item) {
  // The order matters: the task can start as soon as it is added to the queue. The delegate must
  // be set by then to hear of the start, and the entry must be in `queued_` for uploadTaskDidStart
  // to remove it; added later, it would outlive the waiting it stands for.
  task->setDelegate(weak_from_this());
  {
    std::lock_guard lock(queuedMutex_);
    // Entries whose task is gone or finished are swept out here, so the list doesn't grow with
    // uploads that ended without a callback to remove them.
    std::erase_if(queued_, [](const QueuedUpload& queued) {
      const auto operation = queued.operation.lock();
      return !operation || operation->isFinished();
    });
    queued_.push_back({task, item->fileURL()});
  }
  uploadQueue_.operationQueue().addOperation(task);
}

void ShareManager::copyLink(const QUrl& link) {
  // The clipboard belongs to the GUI thread: there at once, so the link is
  // there before the upload begins; from elsewhere through the main queue.
  if (MainQueue::isMainThread()) {
    pasteboardHelper_->copyURLs({link});
    return;
  }
  MainQueue::async([weak = weak_from_this(), link] {
    if (auto self = weak.lock()) self->pasteboardHelper_->copyURLs({link});
  });
}

void ShareManager::notify(NotificationType notification, const ScreenCapturePtr& item) {
  // The block holds the service weakly but the capture strongly, so the notification still has its
  // item when the main thread gets to it.
  MainQueue::async([weak = weak_from_this(), notification = std::move(notification), item] {
    if (auto self = weak.lock()) self->userNotificationsSender_->send(notification, item);
  });
}

// ---------------------------------------------------------------- removal and re-check

std::shared_ptr<DeleteTask> ShareManager::deleteUploaded(const ScreenCapturePtr& item) {
  if (!item) return nullptr;
  const auto helper = shareURLHelperService_.get();
  if (auto screencast = std::dynamic_pointer_cast<const Screencast>(item)) {
    // The links are formed again from the present domain, not remembered from the upload. A
    // screencast has three things to remove: the video, the thumbnail and the page. The task is
    // only returned; this method doesn't start it.
    return DeleteScreencastTask::make(
        screencast,
        DeleteScreencastTask::Links{helper->publicURL(*item, false), helper->thumbnailURL(*item),
                                    helper->publicURL(*item, true)},
        apiService_.get());
  }
  return DeleteSingleCaptureTask::make(item, helper->publicURL(*item, false), apiService_.get());
}

void ShareManager::deleteTaskDidStart(NetworkTask& /*task*/) { Log::debug(QStringLiteral("Delete task started")); }

void ShareManager::deleteTaskDidComplete(NetworkTask& task) {
  const ScreenCapturePtr item = itemOf(task);
  if (!item) return;
  // Only a task that carries a capture changes a state; the capture goes back to not uploaded,
  // with no error.
  if (auto delegate = screenCaptureDelegate()) delegate->setState(item, ShareState::notUploaded, nullptr);
  Log::debug(QStringLiteral("Delete task completed"));
}

void ShareManager::checkRemoteState(const QUrl& link, const ScreenCapturePtr& item) {
  if (!item || link.isEmpty()) return;
  headRequest(item, link);
}

void ShareManager::headRequest(const ScreenCapturePtr& item, const QUrl& link) {
  auto apply = [weak = weak_from_this(), item](Result<HTTPResponse> answer) {
    auto self = weak.lock();
    if (!self) return;
    // Stays empty when the answer settles nothing. A success means uploaded and a 403 means not
    // uploaded; another status, such as 500, or a transport failure leaves the capture's state as
    // it is.
    std::optional<ShareState> state;
    if (answer.isSuccess()) {
      state = ShareState::uploaded;
    } else if (const auto* http = errorAs<HTTPError>(answer.error());
               http && http->kind == HTTPError::Kind::badResponse && http->statusCode == 403) {
      state = ShareState::notUploaded;
    }
    if (!state) return;
    if (auto delegate = self->screenCaptureDelegate()) delegate->setState(item, *state, nullptr);
  };
  // The requester completes on the main thread; it sends no API key.
  MainQueue::async([weak = weak_from_this(), link, apply = std::move(apply)]() mutable {
    if (auto self = weak.lock()) self->httpRequester_.request(link, HTTPMethod::head, std::nullopt, std::move(apply));
  });
}

// ---------------------------------------------------------------- upload callbacks

ScreenCapturePtr ShareManager::itemOf(NetworkTask& task) {
  // Null when the task carries no capture. The callbacks then still keep the progress right but
  // skip the delegate.
  const auto* carrier = dynamic_cast<const ScreenCaptureTask*>(&task);
  return carrier ? carrier->screenCapture() : nullptr;
}

qint64 ShareManager::sizeOf(NetworkTask& task) {
  const auto* upload = dynamic_cast<const UploadTask*>(&task);
  return upload ? upload->fileSize() : 0;
}

double ShareManager::overallProgress(const std::vector<RunningUpload>& running, qint64 totalFileSize,
                                     double completedProgress) {
  double runningPart = 0.0;
  // Each upload counts by its share of the batch's bytes. With a total of 400, one of 100 at 0.5
  // and one of 300 at 0.2 give 0.125 + 0.15 = 0.275, to which the finished part is added. The
  // check keeps a batch of empty files from dividing by zero.
  if (totalFileSize >= 1) {
    for (const RunningUpload& upload : running) {
      runningPart += upload.progress * (static_cast<double>(upload.fileSize) / static_cast<double>(totalFileSize));
    }
  }
  return completedProgress + runningPart;
}

void ShareManager::tasksCountDidChange(qsizetype count) {
  Log::debug(QStringLiteral("Upload tasks count = %1").arg(count));
  // With no upload left the progress is taken off the status item.
  if (count == 0) {
    MainQueue::async([weak = weak_from_this()] {
      if (auto self = weak.lock()) self->statusItemService_->showProgress(std::nullopt);
    });
    return;
  }
  std::vector<RunningUpload> running;
  qint64 total = 0;
  double completed = 0.0;
  {
    // Takes the lock itself, so callers release it first and hand over the count they read. The
    // state is copied out, and the sum and the text are made without the lock.
    std::lock_guard lock(uploadsStateLock_);
    for (const CurrentTask& current : uploadsState_.tasks) running.push_back({current.fileSize, current.progress});
    total = uploadsState_.totalFileSize;
    completed = uploadsState_.completedProgress;
  }
  const QString text = StatusItemService::progressText(overallProgress(running, total, completed));
  MainQueue::async([weak = weak_from_this(), text] {
    if (auto self = weak.lock()) self->statusItemService_->showProgress(text);
  });
}

void ShareManager::forgetQueued(const NetworkTask& task) {
  std::lock_guard lock(queuedMutex_);
  std::erase_if(queued_, [&task](const QueuedUpload& queued) {
    const auto operation = queued.operation.lock();
    // Tasks are matched by address. Entries whose task no longer exists are dropped in the same
    // pass.
    return !operation || operation.get() == &task;
  });
}

void ShareManager::uploadTaskDidStart(NetworkTask& task) {
  forgetQueued(task);
  const qint64 size = sizeOf(task);
  const ScreenCapturePtr item = itemOf(task);
  qsizetype count = 0;
  {
    std::lock_guard lock(uploadsStateLock_);
    // Each start begins a new batch from the uploads still running, and what had finished no
    // longer counts. If one of 100 bytes is at 0.5 when one of 300 starts, the total becomes 400
    // and the shown progress falls from 0.5 to 0.125.
    uploadsState_.completedProgress = 0.0;
    qint64 total = size;
    for (auto it = uploadsState_.tasks.cbegin(); it != uploadsState_.tasks.cend(); ++it) {
      // This task's size is already in `total`, so an entry it may have is skipped and not counted
      // twice.
      if (it.key() != &task) total += it->fileSize;
    }
    uploadsState_.totalFileSize = total;
    uploadsState_.tasks.insert(&task, CurrentTask{task.weak_from_this(), item, size, 0.0});
    count = uploadsState_.tasks.size();
  }
  tasksCountDidChange(count);
  if (!item) return;
  if (auto delegate = screenCaptureDelegate()) delegate->setState(item, ShareState::uploading, nullptr);
}

void ShareManager::uploadTaskProgressDidChange(NetworkTask& task, double progress) {
  if (const auto* upload = dynamic_cast<const UploadTask*>(&task)) {
    if (const auto components = upload->components()) {
      Log::debug(QStringLiteral("Task: %1. Progress = %2").arg(components->uploadURL.toString()).arg(progress));
    }
  }
  const qint64 size = sizeOf(task);
  const ScreenCapturePtr item = itemOf(task);
  qsizetype count = 0;
  {
    std::lock_guard lock(uploadsStateLock_);
    // Replaces the entry under the same key with the new progress. The total stays, as the batch
    // has not changed.
    uploadsState_.tasks.insert(&task, CurrentTask{task.weak_from_this(), item, size, progress});
    count = uploadsState_.tasks.size();
  }
  tasksCountDidChange(count);
  if (!item) return;
  if (auto delegate = screenCaptureDelegate()) delegate->setProgress(item, size, progress);
}

void ShareManager::uploadTaskDidComplete(NetworkTask& task, qint64 fileSize, qint64 milliseconds) {
  forgetQueued(task);
  const qint64 size = sizeOf(task);
  const ScreenCapturePtr item = itemOf(task);
  qsizetype count = 0;
  {
    std::lock_guard lock(uploadsStateLock_);
    if (uploadsState_.totalFileSize > 0) {
      // The finished upload's share moves from the running part to the completed part while the
      // total stays. With a total of 400, one of 100 that ends adds 0.25; another of 300 at 0.2
      // adds 0.15, so 0.40 is shown. Taking its size out of the total as well would count it
      // against the wrong sum.
      uploadsState_.completedProgress +=
          static_cast<double>(size) / static_cast<double>(uploadsState_.totalFileSize);
    }
    uploadsState_.tasks.remove(&task);
    // Read under the same lock as the removal, so the count belongs to this change.
    count = uploadsState_.tasks.size();
  }
  tasksCountDidChange(count);
  if (item) {
    if (auto delegate = screenCaptureDelegate()) delegate->setState(item, ShareState::uploaded, nullptr);
    notify(NotificationType::of(NotificationType::Case::uploaded), item);
  }
  reportResult(item, fileSize, milliseconds, nullptr);
}

qsizetype ShareManager::removeAndRestartBatch(const NetworkTask& task) {
  std::lock_guard lock(uploadsStateLock_);
  // For a task that failed or was cancelled: its bytes will not arrive, so the batch is counted
  // afresh from the others. If one of 300 is cancelled beside one of 200 at 0.5, the total becomes
  // 200 and the progress 0.5. Shares completed earlier were measured against the old total and are
  // dropped with it.
  uploadsState_.completedProgress = 0.0;
  qint64 total = 0;
  for (auto it = uploadsState_.tasks.cbegin(); it != uploadsState_.tasks.cend(); ++it) {
    if (it.key() != &task) total += it->fileSize;
  }
  uploadsState_.totalFileSize = total;
  uploadsState_.tasks.remove(&task);
  return uploadsState_.tasks.size();
}

void ShareManager::uploadTaskDidFail(NetworkTask& task, qint64 fileSize, const ErrorRef& error,
                                     qint64 milliseconds) {
  forgetQueued(task);
  const ScreenCapturePtr item = itemOf(task);
  tasksCountDidChange(removeAndRestartBatch(task));
  // From here the error is never null, which the description calls below and the failure branch of
  // reportResult rely on.
  const ErrorRef reported = error ? error : makeError<ShareServiceError>(ShareServiceError::Kind::failedUpload);
  reportResult(item, fileSize, milliseconds, reported);
  if (!item) return;
  presentFailure(item, reported);
  // The counterpart of presentFailure: an error with text goes to the delegate wrapped with the
  // file's name, while a blank one goes as it is and the user gets a notification.
  const ErrorRef shown =
      reported->localizedDescription().trimmed().isEmpty() ? reported : std::make_shared<UploadFailure>(*item, reported);
  if (auto delegate = screenCaptureDelegate()) delegate->setState(item, ShareState::error, shown);
}

void ShareManager::uploadTaskDidCancel(NetworkTask& task) {
  Log::debug(QStringLiteral("Task cancelled = %1").arg(reinterpret_cast<quintptr>(&task), 0, 16));
  forgetQueued(task);
  const ScreenCapturePtr item = itemOf(task);
  // A cancellation leaves the batch as a failure does, but it is not an error: no analytics, crash
  // record or notification follows, only the state.
  tasksCountDidChange(removeAndRestartBatch(task));
  if (!item) return;
  if (auto delegate = screenCaptureDelegate()) delegate->setState(item, ShareState::cancelled, nullptr);
}

void ShareManager::reportResult(const ScreenCapturePtr& item, qint64 fileSize, qint64 milliseconds,
                                const ErrorRef& error) {
  if (!item) return;
  AnalyticsProperties properties{{ActionProperty::itemType, item->displayName()},
                                 {ActionProperty::uploadDuration, milliseconds},
                                 {ActionProperty::itemSize, fileSize}};
  // A null error means success, and both results are tracked as the same action; a failure adds
  // its description and is also logged and recorded. The logged link is the file's, for a
  // screencast the video's.
  if (error) {
    const std::optional<QUrl> link = shareURLHelperService_->publicURL(*item, false);
    const QString description = error->localizedDescription();
    properties.insert_or_assign(ActionProperty::error, description);
    Log::error(QStringLiteral("Upload failed. URL: %1. Error: \"%2\"")
                   .arg(link ? link->toString() : QStringLiteral("nil"), description));
    CrashReporter::recordError(crashDomain, 1, description);
  }
  analyticsService_->track(ActionType::uploadedItem, properties);
}

void ShareManager::presentFailure(const ScreenCapturePtr& item, const ErrorRef& error) {
  // An error with a description of its own (the web API's messages among
  // them) reaches the user in the one alert the share states show for it;
  // one without gets the notification instead.
  if (!error->localizedDescription().trimmed().isEmpty()) return;
  MainQueue::async([weak = weak_from_this(), item] {
    auto self = weak.lock();
    if (!self) return;
    self->userNotificationsSender_->send(NotificationType::errorUploading(self->screencaptureHelper_->itemTitle(*item)),
                                         item);
  });
}

// ---------------------------------------------------------------- cancel

bool ShareManager::cancelUpload(const QUrl& fileURL) {
  // Strong holds are gathered under the lock and cancel() is called after it. Should cancel()
  // report back at once, uploadTaskDidCancel needs the same lock.
  std::vector<std::shared_ptr<Operation>> running;
  {
    std::lock_guard lock(uploadsStateLock_);
    for (const CurrentTask& current : uploadsState_.tasks) {
      if (current.item && current.item->fileURL() == fileURL) {
        if (auto operation = current.operation.lock()) running.push_back(std::move(operation));
      }
    }
  }
  if (!running.empty()) {
    // One call cancels one upload, even when several running ones share the file.
    running.front()->cancel();
    return true;
  }
  // Still waiting in the queue: cancelled, it never starts.
  std::shared_ptr<Operation> waiting;
  {
    std::lock_guard lock(queuedMutex_);
    for (const QueuedUpload& queued : queued_) {
      auto operation = queued.operation.lock();
      // A finished operation may still be listed until the next sweep; it is passed over so that a
      // later upload of the same file can be found.
      if (operation && !operation->isFinished() && queued.fileURL == fileURL) {
        waiting = std::move(operation);
        break;
      }
    }
  }
  if (waiting) {
    // Called after `queuedMutex_` is released, because forgetQueued takes it when the cancellation
    // is reported. The entry itself is left for forgetQueued or the sweep in enqueue.
    waiting->cancel();
    return true;
  }
  Log::debug(QStringLiteral("Can't cancel task. No task with %1").arg(fileURL.toString()));
  return false;
}

}  // namespace kelvo
