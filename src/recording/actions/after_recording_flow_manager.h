#pragma once

#include "core/after_recording_flow_service.h"
#include "core/optional_injected.h"
#include "core/video_editor_service.h"
#include "platform/container/container.h"
#include "platform/defaults/user_defaults.h"
#include "recording/actions/screencast_actions_executor.h"

#include <QRectF>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace kelvo {

class AlertsPresenterService;
class AnalyticsService;
class GIFConverterFlowService;
class InputSettingsService;
class ScreenCaptureStoreService;
class ScreenCapturesService;

// What happens to a finished recording: the GIF conversion for the GIF
// format; with the stop-and-trim request the trimming editor first, after
// which the movie is saved without the actions; otherwise the move into the
// capture library and the stored after-recording actions, in their order.
// Keeps at most one editor of its own open: a new one replaces it, and the
// one replaced ends as cancelled first, so its movie is still saved. Main
// thread.
class AfterRecordingFlowManager final : public AfterRecordingFlowService,
                                        public std::enable_shared_from_this<AfterRecordingFlowManager> {
 public:
  // Records a non-fatal error with the crash-reporting client.
  using NonFatalErrorRecorder = std::function<void(const QString& domain, qint64 code, const QString& message)>;

  explicit AfterRecordingFlowManager(Container& container = Container::shared(),
                                     UserDefaults& defaults = UserDefaults::standard());
  AfterRecordingFlowManager(Container& container, UserDefaults& defaults, ScreencastActionsExecutor::Environment actions,
                            NonFatalErrorRecorder recordNonFatalError);

  void recordingDidFinish(const QUrl& movieURL, bool trim, std::optional<QRectF> captureFrame) override;

  // The editor this flow opened last; it stays here after it has closed.
  const VideoEditorWindowControllerPtr& videoEditorWindowController() const { return videoEditorWindowController_; }

 private:
  void openEditorAfterRecording(const QUrl& movieURL, std::optional<QRectF> captureFrame);
  void editorDidOpen(const VideoEditorWindowControllerPtr& editor, const QUrl& movieURL,
                     std::optional<QRectF> captureFrame);
  void handleEditorResultAfterRecording(const VideoEditorResult& result,
                                        const std::weak_ptr<VideoEditorWindowController>& editor,
                                        const QUrl& movieURL, std::optional<QRectF> captureFrame);
  void processRecordedMovie(const QUrl& movieURL, bool fromEditor, std::optional<QRectF> captureFrame);

  Container& container_;
  UserDefaults& defaults_;
  Injected<InputSettingsService> inputSettings_;
  LazyInjected<AnalyticsService> analyticsService_;
  LazyInjected<AlertsPresenterService> alertsPresenter_;
  LazyInjected<ScreenCaptureStoreService> store_;
  OptionalInjected<ScreenCapturesService> screencapturesManager_;
  OptionalInjected<GIFConverterFlowService> gifConverterFlowService_;
  OptionalInjected<VideoEditorService> videoEditorService_;
  NonFatalErrorRecorder recordNonFatalError_;
  ScreencastActionsExecutor screencastActionsExecutor_;
  VideoEditorWindowControllerPtr videoEditorWindowController_;
};

}  // namespace kelvo
