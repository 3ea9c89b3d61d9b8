/*
 * Routes a finished recording to a GIF conversion, a plain save, or the capture store followed by
 * the user's actions. recordingDidFinish goes either straight to processRecordedMovie or through
 * the editor steps, which end there too with fromEditor set; that flag is what keeps the actions
 * from running. The editor steps finish in callbacks, which carry the movie URL and capture frame
 * with them, while videoEditorWindowController_ is the state one recording shares with the next.
 * The object has to be owned by a shared_ptr, since the callbacks reach it through
 * weak_from_this().
 */
#include "recording/actions/after_recording_flow_manager.h"

#include "core/alerts_presenter.h"
#include "core/analytics_service.h"
#include "core/gif_converter_flow_service.h"
#include "core/input_settings.h"
#include "core/screen_capture_store_service.h"
#include "core/screen_captures_service.h"
#include "core/service_keys.h"
#include "platform/crashreports/crash_reporter.h"
#include "platform/logging/log.h"
#include "recording/actions/screencast_actions_manager.h"

namespace kelvo {

AfterRecordingFlowManager::AfterRecordingFlowManager(Container& container, UserDefaults& defaults)
    : AfterRecordingFlowManager(container, defaults, ScreencastActionsExecutor::Environment::standard(container),
                                [](const QString& domain, qint64 code, const QString& message) {
                                  CrashReporter::recordError(domain, code, message);
                                }) {}

AfterRecordingFlowManager::AfterRecordingFlowManager(Container& container, UserDefaults& defaults,
                                                     ScreencastActionsExecutor::Environment actions,
                                                     NonFatalErrorRecorder recordNonFatalError)
    : container_(container),
      defaults_(defaults),
      inputSettings_(service_keys::inputSettingsService, container),
      analyticsService_(service_keys::analyticsService, container),
      alertsPresenter_(service_keys::alertsPresenterService, container),
      store_(service_keys::screenCaptureStoreService, container),
      screencapturesManager_(service_keys::screenCapturesService, container,
                             {service_keys::screenCaptureStoreService, service_keys::userAccountStoreService}),
      gifConverterFlowService_(service_keys::gifConverterFlowService, container),
      videoEditorService_(service_keys::videoEditorService, container),
      recordNonFatalError_(std::move(recordNonFatalError)),
      screencastActionsExecutor_(container, std::move(actions)) {}

void AfterRecordingFlowManager::recordingDidFinish(const QUrl& movieURL, bool trim,
                                                   std::optional<QRectF> captureFrame) {
  if (trim) {
    openEditorAfterRecording(movieURL, captureFrame);
    return;
  }
  processRecordedMovie(movieURL, false, captureFrame);
}

void AfterRecordingFlowManager::openEditorAfterRecording(const QUrl& movieURL, std::optional<QRectF> captureFrame) {
  // The movie goes on with fromEditor true although no editor ran, so a stop-and-trim request
  // skips the actions whether or not there is an editor.
  if (!videoEditorService_) {
    Log::notice(QStringLiteral("This build has no trimming editor; the recording is saved as it is"));
    processRecordedMovie(movieURL, true, captureFrame);
    return;
  }
  // Weak, so that an editor still being opened does not keep this object alive. Without a
  // shared_ptr owner it would be empty, the lock in the callback would fail and the recording
  // would not be processed.
  const std::weak_ptr<AfterRecordingFlowManager> weakSelf = weak_from_this();
  videoEditorService_->openVideoEditor(
      movieURL, afterRecordingEditorOptions(), [weakSelf, movieURL, captureFrame](VideoEditorWindowControllerPtr editor) {
        if (const auto self = weakSelf.lock()) {
          self->editorDidOpen(editor, movieURL, captureFrame);
        } else if (editor) {
          // Nobody is left to take a result, so the editor is closed without being presented.
          editor->close();
        }
      });
}

void AfterRecordingFlowManager::editorDidOpen(const VideoEditorWindowControllerPtr& editor, const QUrl& movieURL,
                                              std::optional<QRectF> captureFrame) {
  // One editor of this flow at a time. The one it replaces ends as if its
  // user had cancelled, so its recording is saved as it was, then closes.
  if (const VideoEditorWindowControllerPtr previous = std::exchange(videoEditorWindowController_, nullptr)) {
    previous->cancel();
    previous->close();
  }
  if (!editor) {
    processRecordedMovie(movieURL, true, captureFrame);
    return;
  }
  videoEditorWindowController_ = editor;
  const std::weak_ptr<AfterRecordingFlowManager> weakSelf = weak_from_this();
  // The callback is handed to the editor itself; a strong pointer in it could form a cycle that
  // keeps the editor alive.
  const std::weak_ptr<VideoEditorWindowController> weakEditor = editor;
  editor->setResultCallback([weakSelf, weakEditor, movieURL, captureFrame](const VideoEditorResult& result) {
    if (const auto self = weakSelf.lock()) {
      self->handleEditorResultAfterRecording(result, weakEditor, movieURL, captureFrame);
    }
  });
  analyticsService_->track(ActionType::trimScreencast, {{ActionProperty::actionTrigger, QStringLiteral("Shortcut")}});
  // Presented last, once the callback is in place, so that no outcome can arrive before there is
  // something to receive it.
  editor->present();
}

void AfterRecordingFlowManager::handleEditorResultAfterRecording(
    const VideoEditorResult& result, const std::weak_ptr<VideoEditorWindowController>& editor, const QUrl& movieURL,
    std::optional<QRectF> captureFrame) {
  if (const auto open = editor.lock()) open->close();
  // Stays the recorded movie when the editor failed, so a failed trim still leaves something to
  // file.
  QUrl movie = movieURL;
  if (result) {
    // Cancelled too: the output then names the movie as recorded.
    movie = result.output().videoFileURL;
    Log::notice(QStringLiteral("The trimming editor of %1 has closed; %2 is filed")
                    .arg(movieURL.toLocalFile(), movie.toLocalFile()));
  } else {
    const QString reason = result.error() ? result.error()->localizedDescription() : QString();
    Log::error(QStringLiteral("The trimming editor of %1 failed; the movie is filed as recorded: \"%2\"")
                   .arg(movieURL.toLocalFile(), reason));
    alertsPresenter_->presentError(reason);
  }
  processRecordedMovie(movie, true, captureFrame);
}

void AfterRecordingFlowManager::processRecordedMovie(const QUrl& movieURL, bool fromEditor,
                                                     std::optional<QRectF> captureFrame) {
  // Tested before fromEditor, so a movie coming from the editor is converted as well. Without a
  // converter the code falls through and treats the movie as in any other format.
  if (inputSettings_->videoFormat() == VideoFormat::gif) {
    if (gifConverterFlowService_) {
      // The GIF is named after the movie and replaces it; no action runs
      // for a GIF.
      gifConverterFlowService_->startConversion(movieURL, int(inputSettings_->gifFPS()),
                                                int(inputSettings_->gifDownscale()),
                                                inputSettings_->gifMaxFileSizeBytes(), false, captureFrame);
      return;
    }
    Log::notice(QStringLiteral("This build converts no recordings to GIF; the recording is saved as a movie"));
  }
  if (fromEditor) {
    if (screencapturesManager_) screencapturesManager_->saveScreencast(movieURL);
    return;
  }

  // A new manager reads the defaults for each recording, so a changed setting counts from the next
  // one. The list is returned by value and outlives the temporary manager.
  const QList<ScreencastAction> actions =
      ScreencastActionsManager(ScreencastActionsManager::defaultKey, defaults_).enabledActions();
  const StoreURLResult moved = store_->moveItemToStore(movieURL);
  // When the move fails no action runs, as there is no stored URL to give them; the failure is
  // logged, recorded and shown to the user.
  if (!moved) {
    const QString reason = moved.error() ? moved.error()->localizedDescription() : QString();
    Log::error(QStringLiteral("Can't process recorded movie. Error: \"%1\"").arg(reason));
    // Calling an empty std::function throws, hence the test: the recorder may be left out.
    if (recordNonFatalError_) recordNonFatalError_(QStringLiteral("AfterRecording"), 0, reason);
    alertsPresenter_->presentError(QStringLiteral("Can't process recorded movie. System error = ") + reason);
    return;
  }
  // The list is in the order of allScreencastActions. With the default record that is
  // uploadToCloud, then copyCloudLinkToClipboard, both given the URL inside the store.
  for (const ScreencastAction action : actions) screencastActionsExecutor_.run(action, moved.value());
}

}  // namespace kelvo
