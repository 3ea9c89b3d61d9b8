#include "recording/trimming/video_editor_manager.h"

#include "core/alerts_presenter.h"
#include "core/screen_capture_helper.h"
#include "core/screen_captures_service.h"
#include "core/service_keys.h"
#include "platform/dispatch/main_queue.h"
#include "platform/logging/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kelvo {

namespace {

// Until the editor window exists: an editor that ends as cancelled as soon
// as it is shown, leaving the movie as it is.
class PlaceholderVideoEditor final : public VideoEditorWindowController,
                                     public std::enable_shared_from_this<PlaceholderVideoEditor> {
 public:
  explicit PlaceholderVideoEditor(QUrl url) : url_(std::move(url)) {}
  QUrl videoFileURL() const override { return url_; }
  void setResultCallback(ResultCallback callback) override { callback_ = std::move(callback); }
  void present() override {
    Log::info(QStringLiteral("This build has no trimming editor for %1").arg(url_.toLocalFile()));
    cancel();
  }
  void cancel() override {
    if (reported_) return;
    reported_ = true;
    if (callback_) callback_(VideoEditorOutput{VideoEditorResultType::cancelled, url_});
  }
  void close() override {}
  bool isVisible() const override { return false; }

 private:
  QUrl url_;
  ResultCallback callback_;
  bool reported_ = false;
};

}  // namespace

VideoEditorManager::VideoEditorManager(Container& container) : container_(&container) {}

void VideoEditorManager::openVideoEditor(const QUrl& videoFileURL, const VideoEditorOptions& options,
                                         std::function<void(VideoEditorWindowControllerPtr)> completion) {
  (void)options;
  auto editor = std::make_shared<PlaceholderVideoEditor>(videoFileURL);
  MainQueue::async([editor, completion = std::move(completion)] {
    if (completion) completion(editor);
  });
}

void VideoEditorManager::handleResult(VideoEditorWindowController& editor, const VideoEditorResult& result) {
  editor.close();
  if (!result) {
    presentError(result.error() ? result.error()->localizedDescription() : QString());
    return;
  }
  const VideoEditorOutput& output = result.output();
  if (output.type == VideoEditorResultType::cancelled) return;
  // A kept movie becomes a new recording under a fresh name beside it; a
  // name that is taken already fails the move rather than replacing a file.
  const QString source = output.videoFileURL.toLocalFile();
  const QString name = container_->resolve<ScreenCaptureHelperService>(service_keys::screenCaptureHelperService)
                           ->fileName(QStringLiteral("Screen Cast"), QStringLiteral("mp4"));
  const QString destination = QFileInfo(source).absoluteDir().filePath(name);
  QFile file(source);
  if (!file.rename(destination)) {
    presentError(QStringLiteral("Can't move %1 to %2: %3").arg(source, destination, file.errorString()));
    return;
  }
  container_->resolve<ScreenCapturesService>(service_keys::screenCapturesService)
      ->saveScreencast(QUrl::fromLocalFile(destination));
}

void VideoEditorManager::presentError(const QString& message) {
  Log::error(QStringLiteral("Video editor error: \"%1\"").arg(message));
  container_->resolve<AlertsPresenterService>(service_keys::alertsPresenterService)->presentError(message);
}

}  // namespace kelvo
