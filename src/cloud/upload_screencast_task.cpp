/*
 * Sends the three files of a screencast one after another as a single operation. make() reads the
 * sizes, begin() turns links and sizes into a list of components, and uploadFile() and
 * fileDidEnd() then hand over to each other through the base class's startFile() until the list is
 * used up or a file fails or is cancelled. Progress reports are weighted by file size, under
 * setsMutex_, and reach the delegate as one fraction. claimEnd() keeps end(), a failed begin() and
 * cancel() from ending the operation twice.
 */
#include "cloud/upload_screencast_task.h"

#include "core/share_service_error.h"
#include "platform/files/native_path.h"
#include "platform/logging/log.h"

#include <QDateTime>

#include <sys/stat.h>

#include <algorithm>

namespace kelvo {
namespace {

std::optional<qint64> fileSizeOf(const QUrl& url) {
  // stat() follows symbolic links, so a link to a regular file counts. A directory, FIFO or device
  // gives none, as does a URL that is not local; an empty file gives 0, which is a valid size.
  struct stat info {};
  if (!url.isLocalFile() || ::stat(NativePath::fromURL(url).constData(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return std::nullopt;
  }
  return qint64(info.st_size);
}

// A path of /a/b/page.html gives page.html, without any query; a path that ends in a slash gives
// an empty name.
QString lastPathComponent(const QUrl& url) { return url.path().section(QLatin1Char('/'), -1); }

}  // namespace

QString UploadScreencastTaskError::localizedDescription() const {
  switch (kind) {
    case Kind::screencastFileSizeUnknown: return QStringLiteral("The size of the recording can't be read");
    case Kind::screencastThumbnailFileSizeUnknown: return QStringLiteral("The size of the thumbnail can't be read");
    case Kind::screencastHtmlFileSizeUnknown: return QStringLiteral("The size of the share page can't be read");
  }
  return {};
}

UploadScreencastTask::UploadScreencastTask(std::shared_ptr<const Screencast> screencast, Links links,
                                           QUrl htmlLocalURL, QUrl htmlPublicURL, qint64 screencastFileSize,
                                           qint64 thumbnailFileSize, qint64 htmlFileSize,
                                           std::shared_ptr<APIService> apiService)
    : UploadTask(std::move(apiService)),
      screencast_(std::move(screencast)),
      links_(std::move(links)),
      htmlLocalURL_(std::move(htmlLocalURL)),
      htmlPublicURL_(std::move(htmlPublicURL)),
      screencastFileSize_(screencastFileSize),
      thumbnailFileSize_(thumbnailFileSize),
      htmlFileSize_(htmlFileSize) {}

Result<std::shared_ptr<UploadScreencastTask>> UploadScreencastTask::make(std::shared_ptr<const Screencast> screencast,
                                                                         Links links, QUrl htmlLocalURL,
                                                                         QUrl htmlPublicURL,
                                                                         std::shared_ptr<APIService> apiService) {
  using Kind = UploadScreencastTaskError::Kind;
  // Sizes are read once and kept: the start requests, the progress weights and fileSize() all use
  // these values, even if a file changes later.
  const std::optional<qint64> video = fileSizeOf(screencast->fileURL());
  if (!video) return makeError<UploadScreencastTaskError>(Kind::screencastFileSizeUnknown);
  // A screencast without a thumbnail URL gives the same error as a thumbnail that can't be read.
  const std::optional<qint64> thumbnail =
      screencast->thumbnailFileURL() ? fileSizeOf(*screencast->thumbnailFileURL()) : std::nullopt;
  if (!thumbnail) return makeError<UploadScreencastTaskError>(Kind::screencastThumbnailFileSizeUnknown);
  const std::optional<qint64> html = fileSizeOf(htmlLocalURL);
  if (!html) return makeError<UploadScreencastTaskError>(Kind::screencastHtmlFileSizeUnknown);
  // The constructor is private, so std::make_shared could not call it.
  return std::shared_ptr<UploadScreencastTask>(new UploadScreencastTask(std::move(screencast), std::move(links),
                                                                        std::move(htmlLocalURL),
                                                                        std::move(htmlPublicURL), *video, *thumbnail,
                                                                        *html, std::move(apiService)));
}

Result<std::vector<UploadTaskComponents>> UploadScreencastTask::makeComponents() {
  std::lock_guard lock(setsMutex_);
  commonFileSizeSet_.clear();
  // make() does not check the links, so a missing one first shows here, when begin() asks for the
  // list. With both missing, the video's error is the one returned.
  if (!links_.video) return makeError<ShareServiceError>(ShareServiceError::Kind::shareURLisAbsent);
  const UploadTaskComponents video{screencast_->fileURL(), *links_.video,
                                   ShareResourceType::screencastVideo().contentType(), screencastFileSize_};
  commonFileSizeSet_[video.key()] = {screencastFileSize_, video.key(), ShareResourceType::screencastVideo()};
  if (!links_.thumbnail || !screencast_->thumbnailFileURL()) {
    return makeError<ShareServiceError>(ShareServiceError::Kind::thumbnailShareURLisAbsent);
  }
  const UploadTaskComponents thumbnail{*screencast_->thumbnailFileURL(), *links_.thumbnail,
                                       ShareResourceType::screencastThumbnail().contentType(), thumbnailFileSize_};
  commonFileSizeSet_[thumbnail.key()] = {thumbnailFileSize_, thumbnail.key(),
                                         ShareResourceType::screencastThumbnail()};
  const UploadTaskComponents page{htmlLocalURL_, htmlPublicURL_, ShareResourceType::screencastHTML().contentType(),
                                  htmlFileSize_};
  commonFileSizeSet_[page.key()] = {htmlFileSize_, page.key(), ShareResourceType::screencastHTML()};
  // The upload order is set here and not by the order of the checks above: fileDidEnd() walks this
  // list from the front.
  return std::vector<UploadTaskComponents>{page, thumbnail, video};
}

void UploadScreencastTask::fileProgressDidChange(const QString& remoteName, double fraction) {
  // A late report must not reach the delegate after the operation has ended.
  if (isFinished()) return;
  {
    std::lock_guard lock(setsMutex_);
    const auto file = commonFileSizeSet_.find(remoteName);
    // A name that makeComponents() did not register has no size to weigh it with, so its report is
    // dropped.
    if (file == commonFileSizeSet_.end()) return;
    progressSet_[remoteName] = {fraction, file->second.fileSize};
  }
  // aggregateProgress() takes setsMutex_ itself, and a std::mutex can't be locked twice by one
  // thread, so the block above has to release it first.
  const double progress = aggregateProgress();
  if (auto target = delegate()) target->uploadTaskProgressDidChange(*this, progress);
}

double UploadScreencastTask::aggregateProgress() const {
  std::lock_guard lock(setsMutex_);
  qint64 total = 0;
  for (const auto& [name, file] : commonFileSizeSet_) total += file.fileSize;
  // Three empty files give a total of 0, which would divide by zero below.
  if (total <= 0) return 0.0;
  double sum = 0.0;
  // Files that have not reported yet add nothing. With sizes 1000, 9000 and 90000, the first two
  // done and the video at 0.5, the sum is 0.01 + 0.09 + 0.45 = 0.55.
  for (const auto& [name, progress] : progressSet_) {
    sum += progress.first * (static_cast<double>(progress.second) / static_cast<double>(total));
  }
  return std::clamp(sum, 0.0, 1.0);
}

void UploadScreencastTask::begin() {
  UploadTask::begin();
  // The delegate was just told of the start and may have cancelled; with no request stored,
  // cancel() has then already ended the operation.
  if (isCancelled()) return;
  started_ = QDateTime::currentDateTimeUtc();
  Result<std::vector<UploadTaskComponents>> components = makeComponents();
  if (!components.isSuccess()) {
    // Nothing was sent, so the failure is reported with a time of 0 and does not go through end().
    if (!claimEnd()) return;
    setExecuting(false);
    setFinished(true);
    if (auto target = delegate()) target->uploadTaskDidFail(*this, fileSize(), components.error(), 0);
    return;
  }
  files_ = std::move(components.value());
  // Each file starts when the one before has ended, from its outcome: no
  // thread waits for the answers.
  uploadFile(0);
}

void UploadScreencastTask::uploadFile(size_t index) {
  // Past the last file without an error or a cancel, so end() reports completion.
  if (index >= files_.size()) {
    end(elapsed());
    return;
  }
  // Catches a cancel made between two files, before another start request goes out.
  if (isCancelled()) {
    taskCancelled_.setValue(true);
    end(elapsed());
    return;
  }
  const UploadTaskComponents& file = files_[index];
  const QString name = lastPathComponent(file.uploadURL);
  Log::debug(QStringLiteral("Start uploading %1").arg(name));
  // The base class stores both handlers in this object; a strong pointer in them would keep the
  // operation alive through itself.
  std::weak_ptr<UploadScreencastTask> weak = std::static_pointer_cast<UploadScreencastTask>(shared_from_this());
  startFile(
      file,
      [weak, name](double fraction) {
        if (auto self = weak.lock()) self->fileProgressDidChange(name, fraction);
      },
      [weak, index, name](const UploadTaskResult& result, qint64) {
        // The time of the single file is ignored: the delegate gets the time of the whole upload
        // from elapsed().
        if (auto self = weak.lock()) self->fileDidEnd(index, name, result);
      });
}

void UploadScreencastTask::fileDidEnd(size_t index, const QString& name, const UploadTaskResult& result) {
  // Cancel is tested first because finish() fills in an error for a cancelled file too.
  if (result.isCancelled) {
    taskCancelled_.setValue(true);
  } else if (result.error) {
    uploadError_.setValue(result.error);
  } else if (!result.task) {
    uploadError_.setValue(makeError<ShareServiceError>(ShareServiceError::Kind::failedUpload));
  }
  Log::debug(QStringLiteral("Finish uploading %1").arg(name));
  // cancel() may have ended the operation itself while no request was stored; the next file must
  // not start then.
  if (!isExecuting() || isFinished()) {
    Log::debug(QStringLiteral("Can't continue. IsExecuting = %1, isFinished = %2")
                   .arg(isExecuting() ? 1 : 0)
                   .arg(isFinished() ? 1 : 0));
    return;
  }
  if (taskCancelled_.value()) {
    Log::debug(QStringLiteral("Can't continue. Task has been cancelled"));
    end(elapsed());
    return;
  }
  if (const ErrorRef error = uploadError_.value()) {
    Log::debug(QStringLiteral("Can't continue. Error = %1").arg(error->localizedDescription()));
    end(elapsed());
    return;
  }
  uploadFile(index + 1);
}

// Counted from begin() over all files, unlike elapsedMilliseconds(), which restarts with each one.
// A wall clock set back gives 0, not a negative time.
qint64 UploadScreencastTask::elapsed() const {
  return std::max<qint64>(0, started_.msecsTo(QDateTime::currentDateTimeUtc()));
}

void UploadScreencastTask::end(qint64 milliseconds) {
  // The state changes before the delegate is called, so the delegate sees a finished operation.
  if (!claimEnd()) return;
  setExecuting(false);
  setFinished(true);
  const auto target = delegate();
  if (!target) return;
  if (taskCancelled_.value()) {
    target->uploadTaskDidCancel(*this);
  } else if (const ErrorRef error = uploadError_.value()) {
    target->uploadTaskDidFail(*this, fileSize(), error, milliseconds);
  } else {
    target->uploadTaskDidComplete(*this, fileSize(), milliseconds);
  }
}

}  // namespace kelvo
