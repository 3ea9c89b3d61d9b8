/*
 * Sends a file in three steps: a start request that returns a signed address, a PUT of the file's
 * content to it, and a confirmation. startFile() stores the file's handlers and sends the start
 * request, handleStartResponse() starts the PUT, and sessionDidComplete() or, when no PUT got
 * going, finish() calls the stored completion. The request in hand, the handlers and the
 * components share mutex_, which is released before handlers are called. Subclasses decide what
 * follows a file's end; claimEnd() lets a cancel and a completion end the operation once between
 * them.
 */
#include "cloud/upload_task.h"

#include "cloud/network_exchange.h"
#include "core/share_service_error.h"
#include "platform/dispatch/main_queue.h"
#include "platform/files/native_path.h"
#include "platform/files/regular_file.h"
#include "platform/logging/log.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>

#include <algorithm>

namespace kelvo {
namespace {

const QString octetStream = QStringLiteral("application/octet-stream");

// The fraction sent, within [0, 1].
double fraction(qint64 sent, qint64 expected) {
  // An unknown or zero total gives 0 instead of a division by zero. 50 of 200 gives 0.25; 250 of
  // 200 is held at 1.
  if (expected <= 0 || sent <= 0) return 0.0;
  return std::clamp(static_cast<double>(sent) / static_cast<double>(expected), 0.0, 1.0);
}

}  // namespace

QString ShareResourceType::contentType() const {
  switch (kind) {
    case Case::screenshot:
    case Case::screencastThumbnail: return QStringLiteral("image/png");
    case Case::screencastVideo: return QStringLiteral("video/mp4");
    case Case::screencastHTML: return QStringLiteral("text/html");
    case Case::gif: return QStringLiteral("image/gif");
    case Case::other: break;
  }
  // Only the kind without a fixed type gets here. The type is looked up by name alone, without
  // opening a file: the extension pdf is looked up as file.pdf and gives application/pdf.
  if (fileExtension.isEmpty()) return octetStream;
  const QList<QMimeType> types = QMimeDatabase().mimeTypesForFileName(QStringLiteral("file.") + fileExtension);
  if (types.isEmpty() || types.first().isDefault() || types.first().name().isEmpty()) return octetStream;
  return types.first().name();
}

// ---------------------------------------------------------------- UploadTask

UploadTask::UploadTask(std::shared_ptr<APIService> apiService)
    : NetworkTask(std::move(apiService)), replies_(std::make_shared<NetworkReplies>()) {}

// Returns a copy made under the lock, since startFile() replaces the value for each file.
std::optional<UploadTaskComponents> UploadTask::components() const {
  std::lock_guard lock(mutex_);
  return components_;
}

void UploadTask::begin() {
  NetworkTask::begin();
  // Both begin() overrides here call this first, so the delegate hears of the start before any
  // request is sent.
  if (auto target = delegate()) target->uploadTaskDidStart(*this);
}

// Stores the request first and reads the cancel flag after, while cancel() sets the flag first and
// reads the request after. Whichever comes first, one of the two sees the other, so the request is
// cancelled.
void UploadTask::setUploadTask(std::shared_ptr<NetworkRequest> task) {
  {
    std::lock_guard lock(mutex_);
    uploadTask_ = task;
  }
  // A cancel that came while the request was being made.
  if (task && isCancelled()) task->cancel();
}

// Time since the latest startFile(), or 0 before the first one; a clock set back also gives 0.
qint64 UploadTask::elapsedMilliseconds() const {
  std::optional<QDateTime> start;
  {
    std::lock_guard lock(mutex_);
    start = startTime_;
  }
  if (!start) return 0;
  return std::max<qint64>(0, start->msecsTo(QDateTime::currentDateTimeUtc()));
}

void UploadTask::cancel() {
  Operation::cancel();
  std::shared_ptr<NetworkRequest> task;
  {
    std::lock_guard lock(mutex_);
    task = uploadTask_;
  }
  // With a request in hand the end is left to its completion, which reports the cancel. Ending
  // here too would tell the delegate before the request has stopped.
  if (task) {
    task->cancel();
    return;
  }
  // No request is stored before the first file starts or between two files, so no completion can
  // be counted on and the operation is ended here.
  if (!claimEnd()) return;
  setExecuting(false);
  setFinished(true);
  if (auto target = delegate()) target->uploadTaskDidCancel(*this);
}

void UploadTask::startFile(const UploadTaskComponents& components, ProgressHandler progressHandler,
                           Completion completion) {
  {
    // All four change under one lock, so a reader never pairs one file's handlers with another
    // file's components or start time.
    std::lock_guard lock(mutex_);
    progressHandler_ = std::move(progressHandler);
    completion_ = std::move(completion);
    components_ = components;
    startTime_ = QDateTime::currentDateTimeUtc();
  }
  const StartUploadRequest body{components.contentType, components.fileSize, components.key()};
  std::weak_ptr<UploadTask> weak = std::static_pointer_cast<UploadTask>(shared_from_this());
  setUploadTask(apiService()->request<StartUploadResponse>(
      body.encode(), Endpoint::start(), HTTPMethod::post, [weak](Result<StartUploadResponse> result) {
        // The answer is handled in a later block on the main queue, and is dropped if the
        // operation has gone by then.
        MainQueue::async([weak, result = std::move(result)] {
          if (auto self = weak.lock()) self->handleStartResponse(result);
        });
      }));
}

void UploadTask::handleStartResponse(const Result<StartUploadResponse>& result) {
  if (!result.isSuccess()) {
    finish(result.error());
    return;
  }
  // The answer can succeed although a cancel came meanwhile. It is turned into a cancelled error,
  // so that finish() reports a cancel and no PUT starts.
  if (isCancelled()) {
    finish(makeError<HTTPError>(HTTPError::cancelledTask()));
    return;
  }
  // Set by startFile() before the request was made, so it holds a value here.
  const std::optional<UploadTaskComponents> current = components();
  Result<std::shared_ptr<NetworkExchange>> put =
      MultipartUploadTask(*current, result.value()).start(std::static_pointer_cast<UploadTask>(shared_from_this()));
  if (!put.isSuccess()) {
    Log::error(QStringLiteral("Can't start multipart upload. \"%1\"").arg(put.error()->localizedDescription()));
    finish(put.error());
    return;
  }
  // Replaces the start request, so that cancel() now stops the PUT.
  setUploadTask(put.value());
}

// Ends a file whose PUT never started: the result carries no task. An HTTPError of kind
// cancelledTask marks it as cancelled and still stays in the result's error, so completions must
// test isCancelled first.
void UploadTask::finish(const ErrorRef& error) {
  Completion completion;
  {
    std::lock_guard lock(mutex_);
    // Cleared before the completion runs, because the completion may call startFile() for the next
    // file and store a new request.
    uploadTask_.reset();
    completion = completion_;
  }
  const qint64 elapsed = elapsedMilliseconds();
  const HTTPError* http = errorAs<HTTPError>(error);
  UploadTaskResult result;
  result.error = error;
  result.isCancelled = http && http->kind == HTTPError::Kind::cancelledTask;
  if (completion) completion(result, elapsed);
}

void UploadTask::sessionDidSendBodyData(qint64 sent, qint64 expected) {
  // A report without a known total says nothing of how far the file has
  // come (Qt sends 0 of 0 once the body is out): it is not passed on, so
  // that progress never falls back.
  if (expected <= 0) return;
  ProgressHandler handler;
  {
    std::lock_guard lock(mutex_);
    handler = progressHandler_;
  }
  // Called without the lock, since the handler runs delegate code that may come back to methods
  // which take it.
  if (handler) handler(fraction(sent, expected));
}

// Ends a file whose PUT has run. The exchange may be null if it is already gone; completions then
// report a failed upload.
void UploadTask::sessionDidComplete(const std::shared_ptr<NetworkExchange>& put, bool cancelled,
                                    const ErrorRef& error) {
  const qint64 elapsed = elapsedMilliseconds();
  Completion completion;
  std::optional<UploadTaskComponents> current;
  {
    std::lock_guard lock(mutex_);
    uploadTask_.reset();
    completion = completion_;
    // Copied before the completion runs: that may start the next file and replace components_, and
    // the confirmation below must name the file that has just ended.
    current = components_;
  }
  UploadTaskResult result;
  result.task = put;
  result.taskCompleted = !cancelled && !error;
  result.error = error;
  result.isCancelled = cancelled;
  if (completion) completion(result, elapsed);
  if (!error && !cancelled) {
    // The confirmation goes out last; nothing waits for its answer.
    if (current) {
      apiService()->request<CompleteUploadResponse>(CompleteUploadRequest{current->key()}.encode(),
                                                    Endpoint::complete(), HTTPMethod::post, {});
    }
  } else if (error) {
    Log::error(QStringLiteral("Error multipart upload. \"%1\"").arg(error->localizedDescription()));
  }
}

// ---------------------------------------------------------------- MultipartUploadTask

QByteArray MultipartUploadTask::contentDisposition(const QString& fileName) {
  // Builds the plain ASCII name for the first parameter; the second carries the full name in
  // UTF-8. The name a"é.png gives filename="a\"_.png" and filename*=UTF-8''a%22%C3%A9.png.
  QString fallback;
  for (const QChar character : fileName) {
    const ushort code = character.unicode();
    // Control characters are left out, so a line break in a file name can't break the header.
    if (code < 0x20 || code == 0x7f) continue;
    // Works on UTF-16 units: a character outside the basic plane, such as an emoji, becomes two
    // underscores.
    if (code > 0x7e) {
      fallback += QLatin1Char('_');
    } else if (character == QLatin1Char('"') || character == QLatin1Char('\\')) {
      fallback += QLatin1Char('\\');
      fallback += character;
    } else {
      fallback += character;
    }
  }
  return "inline; filename=\"" + fallback.toLatin1() + "\"; filename*=UTF-8''" + QUrl::toPercentEncoding(fileName);
}

Result<std::shared_ptr<NetworkExchange>> MultipartUploadTask::start(
    const std::shared_ptr<UploadTask>& sessionDelegate) const {
  // The body is read from the file as it is sent. Only a regular file is
  // taken: a FIFO or a device would block the open or never end.
  auto file = std::make_unique<QFile>();
  // A returned string is the reason the file could not be opened; none means it is open.
  if (const std::optional<QString> reason =
          RegularFile::openForReading(NativePath::fromURL(components_.localURL), *file)) {
    return makeError<FileReadError>(
        QStringLiteral("Can't read %1: %2").arg(components_.localURL.toLocalFile(), *reason));
  }
  // The address comes from the server's answer, so it is checked before any of the file is sent to
  // it.
  const QUrl url(response_.signedPut, QUrl::StrictMode);
  if (!url.isValid() || !isSecureAddress(url)) return makeError<Error>();

  QNetworkRequest request(url);
  // The same type that startFile() declared in the start request.
  request.setRawHeader("Content-Type", components_.contentType.toUtf8());
  request.setRawHeader("Content-Disposition", contentDisposition(QFileInfo(components_.localURL.toLocalFile()).fileName()));
  std::weak_ptr<UploadTask> weak = sessionDelegate;
  // The completion needs the exchange, which exists only once start() has returned, so it is
  // handed over through this holder. The holder is weak so that the exchange is not kept alive by
  // its own callback.
  auto exchangeHolder = std::make_shared<std::weak_ptr<NetworkExchange>>();
  std::shared_ptr<NetworkExchange> exchange = NetworkExchange::start(
      std::move(request), HTTPMethod::put, std::move(file), sessionDelegate->replies(),
      [weak, exchangeHolder](const NetworkExchange::Outcome& outcome) {
        // The reply's body is read here, off the main thread; the outcome
        // is handled there. The operation is not held here: it owns this
        // queue.
        if (weak.expired()) return;
        const Result<HTTPResponse> validated = validateResponse(outcome);
        ErrorRef error;
        const bool cancelled = outcome.cancelled;
        // A cancelled exchange passes on no error, so sessionDidComplete() gets either a cancel or
        // an error, not both.
        if (!validated.isSuccess() && !cancelled) error = validated.error();
        MainQueue::async([weak, exchangeHolder, cancelled, error] {
          if (auto self = weak.lock()) self->sessionDidComplete(exchangeHolder->lock(), cancelled, error);
        });
      },
      [weak](qint64 sent, qint64 total) {
        if (auto self = weak.lock()) self->sessionDidSendBodyData(sent, total);
      });
  *exchangeHolder = exchange;
  return exchange;
}

// ---------------------------------------------------------------- UploadSingleFileTask

UploadSingleFileTask::UploadSingleFileTask(UploadTaskComponents components, std::shared_ptr<APIService> apiService)
    : UploadTask(std::move(apiService)), components_(std::move(components)) {}

void UploadSingleFileTask::begin() {
  UploadTask::begin();
  // Cancelled before it started: cancel() has ended it; nothing is sent.
  if (isCancelled()) return;
  std::weak_ptr<UploadSingleFileTask> weak = std::static_pointer_cast<UploadSingleFileTask>(shared_from_this());
  startFile(
      components_,
      [weak](double progress) {
        auto self = weak.lock();
        // A report that arrives after the end is dropped, so progress does not follow the final
        // call to the delegate.
        if (!self || self->isFinished()) return;
        if (auto target = self->delegate()) target->uploadTaskProgressDidChange(*self, progress);
      },
      [weak](const UploadTaskResult& result, qint64 milliseconds) {
        if (auto self = weak.lock()) self->handleCompletion(result, milliseconds);
      });
}

// Turns the file's result into the one final delegate call. If cancel() has already ended the
// operation, claimEnd() fails and nothing more is reported.
void UploadSingleFileTask::handleCompletion(const UploadTaskResult& result, qint64 milliseconds) {
  if (!claimEnd()) return;
  setExecuting(false);
  setFinished(true);
  const auto target = delegate();
  if (!target) return;
  // Tested before the error, because a cancel during the start request carries both.
  if (result.isCancelled) {
    target->uploadTaskDidCancel(*this);
  } else if (result.error) {
    target->uploadTaskDidFail(*this, components_.fileSize, result.error, milliseconds);
  } else if (result.task && result.taskCompleted) {
    Log::debug(QStringLiteral("Uploaded to: %1").arg(components_.uploadURL.toString()));
    target->uploadTaskDidComplete(*this, components_.fileSize, milliseconds);
  } else {
    // No error and no cancel, but the exchange is gone: reported as a failure, since there is no
    // task to show for the upload.
    target->uploadTaskDidFail(*this, components_.fileSize,
                              makeError<ShareServiceError>(ShareServiceError::Kind::failedUpload), milliseconds);
  }
}

// Uploads like its base class and also keeps the capture that the file belongs to.
UploadSingleCaptureTask::UploadSingleCaptureTask(ScreenCapturePtr screenCapture, UploadTaskComponents components,
                                                 std::shared_ptr<APIService> apiService)
    : UploadSingleFileTask(std::move(components), std::move(apiService)), screenCapture_(std::move(screenCapture)) {}

}  // namespace kelvo
