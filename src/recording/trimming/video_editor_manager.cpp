/*
 * Opens trimming editors and acts on their outcomes. Opening picks the screen on the calling
 * thread, reads the movie on a background queue, then builds the view model and window on the main
 * queue and hands the editor to the caller. When the caller passes the outcome back, the editor is
 * closed, and an error is shown, a cancel is dropped, or the kept movie is moved and registered as
 * a recording. The ffmpeg sessions are owned here and only lent to the editors.
 */
#include "recording/trimming/video_editor_manager.h"

#include "core/alerts_presenter.h"
#include "core/screen_capture_helper.h"
#include "core/screen_captures_service.h"
#include "core/service_keys.h"
#include "platform/dispatch/dispatch_queue.h"
#include "platform/dispatch/main_queue.h"
#include "platform/ffmpeg/ffmpeg_kit.h"
#include "platform/ffmpeg/movie_asset.h"
#include "platform/screen/screen_provider.h"
#include "recording/trimming/standard_video_editor_window_controller.h"
#include "recording/trimming/video_editor_helper.h"
#include "recording/trimming/video_editor_view_model.h"
#include "platform/logging/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>


namespace kelvo {

VideoEditorManager::VideoEditorManager(Container& container)
    : container_(&container),
      movieReads_(std::make_unique<DispatchQueue>(QStringLiteral("com.kelvo.VideoEditorManager.movieReads"))),
      exports_(std::make_shared<FFmpegSessions>()) {}

VideoEditorManager::~VideoEditorManager() = default;

void VideoEditorManager::openVideoEditor(const QUrl& videoFileURL, const VideoEditorOptions& options,
                                         std::function<void(VideoEditorWindowControllerPtr)> completion) {
  const auto helper = container_->resolve<ScreenCaptureHelperService>(service_keys::screenCaptureHelperService);
  std::optional<Screen> screen;
  // Picked before the queue hop, so the size fits the screen the pointer was on when the editor
  // was asked for.
  if (const auto provider = helper->screenProvider()) screen = helper->screenWithMouse(provider->mouseLocation());
  // The tasks capture these instead of this, so the main-queue step does not touch the manager,
  // which may be gone by then. The container has to exist still.
  Container* container = container_;
  const std::weak_ptr<FFmpegSessions> exports = exports_;
  const QString path = videoFileURL.toLocalFile();
  // Reading the movie's size and length touches the disk: off the main
  // thread, then back to it for the window.
  movieReads_->async([container, exports, videoFileURL, options, screen, path,
                      completion = std::move(completion)]() mutable {
    const auto natural = VideoEditorHelper::naturalSize(path);
    const std::optional<double> duration = MovieAsset(path).loadDuration();
    MainQueue::async([container, exports, videoFileURL, options, screen, natural, duration,
                      completion = std::move(completion)] {
      QSizeF size = VideoEditorHelper::fallbackSize;
      if (!screen) {
        Log::info(VideoEditorHelper::description(VideoEditorHelper::Error::cantGetCurrentScreen));
      } else if (const auto* error = std::get_if<VideoEditorHelper::Error>(&natural)) {
        if (*error == VideoEditorHelper::Error::cantGetVideoAsset) Log::info(VideoEditorHelper::description(*error));
      } else {
        size = VideoEditorHelper::fittedSize(std::get<QSizeF>(natural), *screen);
      }
      auto viewModel = std::make_unique<VideoEditorViewModel>(videoFileURL, options, *container,
                                                              std::make_unique<FFmpegVideoExporter>(exports));
      // Rounding could give an empty side: 1008 x 0.4 points becomes 1008 x 0 and is raised to
      // 1008 x 1.
      auto editor = std::make_shared<StandardVideoEditorWindowController>(
          std::move(viewModel), size.toSize().expandedTo(QSize(1, 1)), duration);
      // An editor that the callback does not keep is destroyed at the end of this step, which
      // closes its window.
      if (completion) completion(editor);
    });
  });
}

void VideoEditorManager::handleResult(VideoEditorWindowController& editor, const VideoEditorResult& result) {
  editor.close();
  if (!result) {
    presentError(result.error() ? result.error()->localizedDescription() : QString());
    return;
  }
  const VideoEditorOutput& output = result.output();
  // Both a trimmed copy and a movie kept untrimmed go on from here; for the latter the file moved
  // is the initial movie itself.
  if (output.type == VideoEditorResultType::cancelled) return;
  // A kept movie becomes a new recording under a fresh name beside it; a
  // name that is taken already fails the move rather than replacing a file.
  const QString source = output.videoFileURL.toLocalFile();
  const QString name = container_->resolve<ScreenCaptureHelperService>(service_keys::screenCaptureHelperService)
                           ->fileName(QStringLiteral("Screen Cast"), QStringLiteral("mp4"));
  // The folder is the source's own, so a copy written to the app folder stays there and does not
  // go back beside the initial movie.
  const QString destination = QFileInfo(source).absoluteDir().filePath(name);
  QFile file(source);
  if (!file.rename(destination)) {
    presentError(QStringLiteral("Can't move %1 to %2: %3").arg(source, destination, file.errorString()));
    return;
  }
  // Reached only after the move succeeded, so the service gets the path the movie now has.
  container_->resolve<ScreenCapturesService>(service_keys::screenCapturesService)
      ->saveScreencast(QUrl::fromLocalFile(destination));
}

void VideoEditorManager::presentError(const QString& message) {
  Log::error(QStringLiteral("Video editor error: \"%1\"").arg(message));
  container_->resolve<AlertsPresenterService>(service_keys::alertsPresenterService)->presentError(message);
}

}  // namespace kelvo
