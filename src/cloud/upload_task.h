#pragma once

#include "core/api_service.h"
#include "core/network_task.h"
#include "core/screen_capture.h"

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace kelvo {

class NetworkExchange;
class NetworkReplies;

// The kind of an uploaded file, which gives its MIME type.
struct ShareResourceType {
  enum class Case { other, screenshot, screencastVideo, screencastHTML, screencastThumbnail, gif };

  static ShareResourceType other(QString fileExtension) { return {Case::other, std::move(fileExtension)}; }
  static ShareResourceType screenshot() { return {Case::screenshot, {}}; }
  static ShareResourceType screencastVideo() { return {Case::screencastVideo, {}}; }
  static ShareResourceType screencastHTML() { return {Case::screencastHTML, {}}; }
  static ShareResourceType screencastThumbnail() { return {Case::screencastThumbnail, {}}; }
  static ShareResourceType gif() { return {Case::gif, {}}; }

  // "other" takes the registered MIME type of its extension, else
  // "application/octet-stream".
  QString contentType() const;

  bool operator==(const ShareResourceType& other) const {
    return kind == other.kind && (kind != Case::other || fileExtension == other.fileExtension);
  }

  Case kind;
  QString fileExtension;
};

// One file to upload: the local file, its public link (whose last path
// component is its key on the account service), its MIME type and size.
struct UploadTaskComponents {
  QUrl localURL;
  QUrl uploadURL;
  QString contentType;
  qint64 fileSize = 0;

  QString key() const { return uploadURL.path().section(QLatin1Char('/'), -1); }
};

// The outcome of one file.
struct UploadTaskResult {
  // The network task that ended, or none.
  std::shared_ptr<NetworkRequest> task;
  // Whether that task ran to its end (the PUT was answered with success).
  bool taskCompleted = false;
  ErrorRef error;
  bool isCancelled = false;
};

struct FileReadError final : LocalizedError {
  explicit FileReadError(QString text) : message(std::move(text)) {}
  QString localizedDescription() const override { return message; }
  QString message;
};

// The base of the upload operations: for one file at a time it asks
// "upload/start" for a signed address, sends the file there with a PUT and
// then confirms it with "upload/complete" without waiting for the answer.
// The PUT's status is examined: only a 2xx answer counts as sent.
class UploadTask : public NetworkTask {
 public:
  using ProgressHandler = std::function<void(double fraction)>;
  using Completion = std::function<void(const UploadTaskResult& result, qint64 milliseconds)>;

  explicit UploadTask(std::shared_ptr<APIService> apiService);

  void setDelegate(std::weak_ptr<UploadTaskDelegate> delegate) { delegate_ = std::move(delegate); }
  std::shared_ptr<UploadTaskDelegate> delegate() const { return delegate_.lock(); }

  // The bytes the operation uploads in all.
  virtual qint64 fileSize() const { return 0; }
  // The file in progress.
  std::optional<UploadTaskComponents> components() const;

  // Cancels the request in flight (its completion reports the cancellation);
  // without one the operation ends at once with uploadTaskDidCancel. Any
  // thread.
  void cancel() override;

  // Main thread: the outcome of "upload/start", and of the PUT.
  void handleStartResponse(const Result<StartUploadResponse>& result);
  void sessionDidComplete(const std::shared_ptr<NetworkExchange>& put, bool cancelled, const ErrorRef& error);
  void sessionDidSendBodyData(qint64 sent, qint64 expected);

  // Ends the current file with `error`.
  void finish(const ErrorRef& error);

  // Where the answers to the PUTs are read; they go with the operation.
  std::weak_ptr<NetworkReplies> replies() const { return replies_; }

 protected:
  // Sets executing and tells the delegate uploadTaskDidStart.
  void begin() override;

  // Sends "upload/start" for `components` with the handlers installed.
  void startFile(const UploadTaskComponents& components, ProgressHandler progressHandler, Completion completion);

  // True once, for the one path that reports the operation's end.
  bool claimEnd() { return !ended_.exchange(true); }
  void setUploadTask(std::shared_ptr<NetworkRequest> task);
  qint64 elapsedMilliseconds() const;

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<NetworkRequest> uploadTask_;
  ProgressHandler progressHandler_;
  Completion completion_;
  std::optional<QDateTime> startTime_;
  std::optional<UploadTaskComponents> components_;
  std::weak_ptr<UploadTaskDelegate> delegate_;
  std::atomic<bool> ended_{false};
  const std::shared_ptr<NetworkReplies> replies_;
};

// Builds and starts the PUT of one file to its signed address. It carries
// "Content-Type" and "Content-Disposition" and no "Authorization".
class MultipartUploadTask {
 public:
  struct Error final : LocalizedError {
    QString localizedDescription() const override {
      return QStringLiteral("Can't get upload url for MultipartUploadTask");
    }
  };

  MultipartUploadTask(UploadTaskComponents components, StartUploadResponse response)
      : components_(std::move(components)), response_(std::move(response)) {}

  // The running PUT, or the error (a FileReadError when the file is not a
  // regular file that can be opened, or Error when "signed_put" is no
  // usable address). The body is read from the file as it is sent, never
  // whole in memory. Main thread.
  Result<std::shared_ptr<NetworkExchange>> start(const std::shared_ptr<UploadTask>& sessionDelegate) const;

  // inline; filename="<ASCII, quotes and backslashes escaped, control
  // characters removed>"; filename*=UTF-8''<percent-encoded name>
  static QByteArray contentDisposition(const QString& fileName);

 private:
  UploadTaskComponents components_;
  StartUploadResponse response_;
};

// Uploads one file.
class UploadSingleFileTask : public UploadTask {
 public:
  UploadSingleFileTask(UploadTaskComponents components, std::shared_ptr<APIService> apiService);

  qint64 fileSize() const override { return components_.fileSize; }

 protected:
  void begin() override;
  void handleCompletion(const UploadTaskResult& result, qint64 milliseconds);

 private:
  UploadTaskComponents components_;
};

// Uploads the one file of a capture item.
class UploadSingleCaptureTask final : public UploadSingleFileTask, public ScreenCaptureTask {
 public:
  UploadSingleCaptureTask(ScreenCapturePtr screenCapture, UploadTaskComponents components,
                          std::shared_ptr<APIService> apiService);

  ScreenCapturePtr screenCapture() const override { return screenCapture_; }
  void cancelTask() override { cancel(); }

 private:
  ScreenCapturePtr screenCapture_;
};

}  // namespace kelvo
