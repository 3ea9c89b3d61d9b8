/*
 * Takes a recording from the button or hot key to the finished movie. A start passes through the
 * optional countdown to enterRecordingState, and startRecording builds the options and hands the
 * recorder an event adapter, a timer and the hot keys. The adapter passes the recorder's events to
 * the open windows and moves the session back to hidden when recording ends. The movie then goes
 * to the after-recording flow, the GIF conversion or the capture library. The state, the timer and
 * the trim flag are shared along the way, and callbacks that may outlive the scene check its
 * lifetime token first.
 */
#include "capture/screen_capture_scene.h"

#include "capture/screen_capture_scene_toolbars_manager.h"
#include "core/after_recording_flow_service.h"
#include "core/alerts_presenter.h"
#include "core/directories_manager.h"
#include "core/gif_converter_flow_service.h"
#include "core/hot_key_settings_service.h"
#include "core/humanized.h"
#include "core/input_settings.h"
#include "core/recording_options.h"
#include "core/screen_capture_helper.h"
#include "core/screen_captures_service.h"
#include "core/screen_recorder_hot_keys.h"
#include "core/screen_recording_timer.h"
#include "core/screencast_scene.h"
#include "core/settings.h"
#include "core/status_item_service.h"
#include "core/timer_before_recording_manager.h"
#include "core/webcam_scene.h"
#include "platform/logging/log.h"

#include <QDir>
#include <QFile>

namespace kelvo {

// The session's side of a recording: hears its events (passing them on to
// the session's windows that are open at the time, then acting itself) and
// takes its result. Lives as long as the scene.
class ScreenCaptureScene::RecordingEvents final : public ScreencastEventsHandler, public ScreencastSceneOutput {
 public:
  explicit RecordingEvents(ScreenCaptureScene& scene) : scene_(scene) {}

  // The windows hear of the start before the scene acts, because prepareForRecording closes some
  // of the session's windows.
  void screencastWillStart(const QRectF& rect) override {
    forEachWindow([&](ScreencastEventsHandler& handler) { handler.screencastWillStart(rect); });
    scene_.prepareForRecording(rect);
  }
  void screencastDidFail(const QString& error) override {
    forEachWindow([&](ScreencastEventsHandler& handler) { handler.screencastDidFail(error); });
    scene_.recordingEnded();
  }
  void screencastDidStart() override {
    forEachWindow([](ScreencastEventsHandler& handler) { handler.screencastDidStart(); });
  }
  void screencastWillStop() override {
    forEachWindow([](ScreencastEventsHandler& handler) { handler.screencastWillStop(); });
    scene_.recordingEnded();
  }
  // The scene does nothing of its own here: the movie reaches it through recordingDidFinish, the
  // output side of this class.
  void screencastDidFinish(const Screen& screen, const ScreencastResult& result) override {
    forEachWindow([&](ScreencastEventsHandler& handler) { handler.screencastDidFinish(screen, result); });
  }
  void screencastDidPause() override {
    forEachWindow([](ScreencastEventsHandler& handler) { handler.screencastDidPause(); });
  }
  void screencastDidResume() override {
    forEachWindow([](ScreencastEventsHandler& handler) { handler.screencastDidResume(); });
  }
  void screencastWasInterrupted(const std::optional<QString>& error) override {
    forEachWindow([&](ScreencastEventsHandler& handler) { handler.screencastWasInterrupted(error); });
    scene_.recordingEnded();
  }

  void recordingDidFinish(const QUrl& movieURL, const Screen& screen) override {
    scene_.recordingDidFinish(movieURL, screen);
  }
  // The alert and the clean-up belong to this output call; screencastDidFail above just ends the
  // recording state.
  void recordingDidFail(const QString& error) override { scene_.recordingDidFail(error); }

 private:
  // The selection window, the annotation overlay, the toolbars manager and
  // the bottom toolbar's window, as far as they are open now.
  void forEachWindow(const std::function<void(ScreencastEventsHandler&)>& event) const {
    if (!scene_.environment_.windows) return;
    ScreenCaptureSceneWindowFactory& factory = *scene_.environment_.windows;
    // Gathered anew for each event, since windows open and close between events. The factory may
    // return null for a window that does not listen, so the loop below checks each entry.
    std::vector<ScreencastEventsHandler*> handlers;
    if (scene_.selectionController_) handlers.push_back(factory.screencastHandler(*scene_.selectionController_));
    if (scene_.annotationWindowController_) {
      handlers.push_back(factory.screencastHandler(*scene_.annotationWindowController_));
    }
    handlers.push_back(factory.toolbarsManager());
    if (scene_.toolbarWindowController_) handlers.push_back(factory.screencastHandler(*scene_.toolbarWindowController_));
    for (ScreencastEventsHandler* handler : handlers) {
      if (handler) event(*handler);
    }
  }

  ScreenCaptureScene& scene_;
};

// ---------------------------------------------------------------- start

void ScreenCaptureScene::recordButtonPressed() {
  // One button both starts and stops, and a paused recording counts as running, so pressing it
  // then stops rather than resumes.
  if (state_ == ScreenCaptureState::recording || state_ == ScreenCaptureState::paused) {
    stopScreencast();
    return;
  }
  // In screenshot mode the shutter shares the selection.
  if (inputSettings_->captureModeType() == CaptureModeType::screenshot) {
    shareSelectionFromToolbar();
    return;
  }
  startScreencast(humanized(QStringLiteral("buttonClick")));
}

// Asks the recorder for its state instead of reading `state_`, which lets a second press during
// preparation be told apart from a first one. Without a recorder the optional is empty, neither
// test matches and the start goes ahead.
void ScreenCaptureScene::recordButtonPressedByShortcut() {
  const std::optional<ScreenRecorderState> recorder =
      environment_.screencastScene ? environment_.screencastScene->recorderState() : std::nullopt;
  if (recorder == ScreenRecorderState::recording) {
    stopScreencast();
    return;
  }
  // A start is under way already.
  if (recorder == ScreenRecorderState::prepareToRecording) return;
  startScreencast(humanized(QStringLiteral("shortcut")));
}

void ScreenCaptureScene::pauseButtonPressed() {
  changeState(state_ == ScreenCaptureState::paused ? ScreenCaptureState::recording : ScreenCaptureState::paused);
}

void ScreenCaptureScene::timerBeforeRecordingCancelPressed() { timerBeforeRecordingManager().cancel(); }

// Made on first use and then kept, so that the cancel button reaches the same manager that
// startCountdown started.
TimerBeforeRecordingManager& ScreenCaptureScene::timerBeforeRecordingManager() {
  if (!timerBeforeRecordingManager_) timerBeforeRecordingManager_ = std::make_shared<TimerBeforeRecordingManager>();
  return *timerBeforeRecordingManager_;
}

void ScreenCaptureScene::startScreencast(const QString& actionTrigger) {
  if (webcamScene_) webcamScene_->removeKnobs();
  if (webcamScene_) webcamScene_->setRecordingActive(true);
  // No stored number of seconds means no countdown: the session enters the recording state at
  // once.
  if (const std::optional<int> seconds = settings_->timerBeforeScreencastSeconds()) {
    startCountdown(*seconds, actionTrigger);
  } else {
    enterRecordingState(actionTrigger);
  }
}

// Collects the countdown's listeners in a fixed order and drops the null ones, so callers can use
// the pointers unchecked. The list is built again for each start, tick and finish because the open
// windows may have changed in between.
std::vector<TimerBeforeRecordingManagerHandler*> ScreenCaptureScene::countdownHandlers() const {
  std::vector<TimerBeforeRecordingManagerHandler*> handlers;
  if (!environment_.windows) return handlers;
  ScreenCaptureSceneWindowFactory& factory = *environment_.windows;
  auto add = [&handlers](TimerBeforeRecordingManagerHandler* handler) {
    if (handler) handlers.push_back(handler);
  };
  if (selectionController_) add(factory.countdownHandler(*selectionController_));
  if (annotationWindowController_) add(factory.countdownHandler(*annotationWindowController_));
  add(factory.toolbarsManager());
  if (toolbarWindowController_) add(factory.countdownHandler(*toolbarWindowController_));
  return handlers;
}

void ScreenCaptureScene::startCountdown(int seconds, const QString& actionTrigger) {
  for (TimerBeforeRecordingManagerHandler* handler : countdownHandlers()) handler->timerBeforeRecordingDidStart(seconds);
  if (selectionController_) selectionController_->removeFrozenImage();
  closeHeaderAndSizeControl();
  // Releases the session's Escape hot key before the countdown begins to run.
  escHotKey_.reset();

  // The timer manager is shared and may still call back when the scene is being taken down. Both
  // callbacks therefore lock this token before they touch `this`.
  const std::weak_ptr<int> alive = lifetime_;
  timerBeforeRecordingManager().start(
      seconds,
      [alive, this](int secondsLeft) {
        if (!alive.lock()) return;
        for (TimerBeforeRecordingManagerHandler* handler : countdownHandlers()) {
          handler->timerBeforeRecordingDidTick(secondsLeft);
        }
      },
      [alive, this, actionTrigger](TimerBeforeRecordingResult result) {
        if (alive.lock()) countdownDidFinish(result, actionTrigger);
      });
}

void ScreenCaptureScene::countdownDidFinish(TimerBeforeRecordingResult result, const QString& actionTrigger) {
  for (TimerBeforeRecordingManagerHandler* handler : countdownHandlers()) handler->timerBeforeRecordingDidFinish(result);
  // A cancelled countdown ends the session without a start event in the analytics, since that is
  // tracked in enterRecordingState.
  if (result == TimerBeforeRecordingResult::cancelled) {
    changeState(ScreenCaptureState::hidden);
    return;
  }
  enterRecordingState(actionTrigger);
}

// Common end of both ways to start, with and without countdown. insert_or_assign lets the trigger
// given here win over one that the shared properties may already hold.
void ScreenCaptureScene::enterRecordingState(const QString& actionTrigger) {
  AnalyticsProperties properties = screencastAnalyticsProperties();
  properties.insert_or_assign(ActionProperty::actionTrigger, actionTrigger);
  analyticsService_->track(ActionType::startRecording, properties);
  changeState(ScreenCaptureState::recording);
}

// Returns none on failure and writes the reason to `error` when the caller passed a pointer. On
// success the folder exists, but the movie file has not been created here.
std::optional<QUrl> ScreenCaptureScene::outputURLForScreencast(QString* error) const {
  const QString name = screenCaptureHelper_->fileName(QStringLiteral("Screen Cast"), QStringLiteral("mp4"));
  if (!directoriesService_) {
    if (error) *error = QStringLiteral("This build has no internal folder to record into");
    return std::nullopt;
  }
  const DirectoryResult internal = directoriesService_->appDirectory();
  if (!internal) {
    if (error) *error = internal.error()->localizedDescription();
    return std::nullopt;
  }
  // The recordings are the user's own until they reach the capture folder.
  const QString videos = QDir(internal.path()).filePath(QStringLiteral("videos"));
  // mkpath also succeeds when the folder is already there, so only a real failure to create it
  // ends up here.
  if (!QDir().mkpath(videos)) {
    if (error) *error = QStringLiteral("Can't create the folder %1").arg(videos);
    return std::nullopt;
  }
  // A folder needs the execute bit to be entered, which is why it is part of the owner's rights;
  // group and others get nothing. The rights are set at each start, so folders that existed before
  // get them too.
  constexpr QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
  QFile::setPermissions(internal.path(), ownerOnly);
  QFile::setPermissions(videos, ownerOnly);
  return QUrl::fromLocalFile(QDir(videos).filePath(name));
}

// Kept for later recordings; startRecording replaces its handlers each time.
ScreenRecorderHotKeys& ScreenCaptureScene::screenRecorderHotKeys() {
  if (!screenRecorderHotKeys_) {
    screenRecorderHotKeys_ = std::make_shared<ScreenRecorderHotKeys>(hotKeySettings_.get(), environment_.registerHotKey);
  }
  return *screenRecorderHotKeys_;
}

// Checks what a recording needs in order: a screen, the selection window, a recorder and a
// destination. The first one missing ends the session through `fail`, before the timer, the hot
// keys or the recorder are touched.
void ScreenCaptureScene::startRecording() {
  const std::optional<Screen> screen = framesManager_.selectedScreen();
  auto fail = [this](const QString& error) {
    // Nothing records: the session must not stay in a recording no stop can
    // end.
    changeState(ScreenCaptureState::hidden);
    // Comes after the state change, because an open alert can run an event loop of its own, and
    // events arriving in it should not find the session still recording.
    reportRecordingError(error);
  };
  if (!screen || !selectionController_) {
    fail(QStringLiteral("The selected area is no longer on screen"));
    return;
  }
  if (!environment_.screencastScene) {
    fail(QStringLiteral("This build has no screen recorder"));
    return;
  }
  // The selection window covers the selected screen: its coordinates are the
  // screen's own, origin at the bottom left.
  const QRectF rect = selectionController_->convertFromScreen(framesManager_.captureFrame());
  QString error;
  const std::optional<QUrl> destination = outputURLForScreencast(&error);
  if (!destination) {
    fail(error);
    return;
  }

  RecordingOptions options;
  options.destinationURL = *destination;
  options.screen = *screen;
  // The recorder counts y from the top of the screen. On a screen 1080 high, a selection at y =
  // 100 with a height of 300 has its top at 1080 - 100 - 300 = 680.
  options.selectionRectangle = RecordingRect::fromBottomLeft(rect, screen->frame.height());
  // Without a chosen microphone the audio device in the options keeps its default.
  if (const std::optional<CaptureDevice> microphone = inputSettings_->device(CaptureDeviceType::audio)) {
    options.audioDevice = MediaInputDevice{microphone->uniqueID, microphone->localizedName};
  }
  // For a GIF the movie is the source of a conversion, so it is recorded in high quality whatever
  // video quality the user has set.
  options.quality = inputSettings_->videoFormat() == VideoFormat::gif ? VideoQuality::high : inputSettings_->videoQuality();
  options.highlightMouseClicks = settings_->highlightMouseClicks();

  // A new timer for each recording, so that the length reported at the stop belongs to this
  // recording alone.
  recordingTimer_ = std::make_shared<ScreenRecordingTimer>(
      std::make_shared<RecordingTimerPresenter>(std::weak_ptr<StatusItemService>(statusItemService_.get())));

  const std::weak_ptr<int> alive = lifetime_;
  ScreenRecorderHotKeys& hotKeys = screenRecorderHotKeys();
  hotKeys.setStopScreencastHandler([alive, this] {
    if (alive.lock()) handleStopScreencastHotKey();
  });
  hotKeys.setStopAndTrimScreencastHandler([alive, this] {
    if (alive.lock()) handleStopAndTrimHotKey();
  });
  hotKeys.setPauseScreencastHandler([alive, this] {
    if (alive.lock()) handlePauseHotKey();
  });

  // One adapter serves the scene's later recordings as well; it holds no state of a single
  // recording.
  if (!recordingEvents_) recordingEvents_ = std::make_shared<RecordingEvents>(*this);
  environment_.screencastScene->setOutput(recordingEvents_);
  // The list holds weak pointers, so the scene's members are what keeps these three alive. An
  // object made just for this list would be gone before the first event.
  const std::vector<std::weak_ptr<ScreencastEventsHandler>> handlers{recordingEvents_, recordingTimer_,
                                                                     screenRecorderHotKeys_};
  MouseHighligtherView* highlighter =
      environment_.windows ? environment_.windows->mouseHighlighterView(*selectionController_) : nullptr;
  environment_.screencastScene->start(options, handlers, highlighter);
}

// ---------------------------------------------------------------- stop

void ScreenCaptureScene::stopScreencast() {
  if (!environment_.screencastScene) {
    Log::notice(QStringLiteral("This build has no recorder to stop"));
    return;
  }
  // While paused, the seconds recorded before the pause.
  const qint64 seconds = recordingTimer_ ? recordingTimer_->recordedSeconds() : 0;
  analyticsService_->track(ActionType::stopRecording, screencastAnalyticsPropertiesWithLength(seconds));
  environment_.screencastScene->stop();
}

void ScreenCaptureScene::handleStopScreencastHotKey() { stopScreencast(); }

// The flag has to be set before the stop, since the finished movie may arrive as a result of it
// and handFinishedMovieOn reads the flag then.
void ScreenCaptureScene::handleStopAndTrimHotKey() {
  options_.trimVideoAfterScreencast = true;
  stopScreencast();
}

void ScreenCaptureScene::handlePauseHotKey() {
  changeState(state_ == ScreenCaptureState::paused ? ScreenCaptureState::recording : ScreenCaptureState::paused);
}

// ---------------------------------------------------------------- events

void ScreenCaptureScene::prepareForRecording(const QRectF& rect) {
  if (selectionController_) selectionController_->removeFrozenImage();
  closeHeaderAndSizeControl();
  // `rect` is relative to the recorded screen, origin at its top left: in
  // global coordinates the same area lies at the screen's origin.
  if (embeddedToolbarWindowController_) {
    // Turns the recorder's top-left coordinates back into global ones. For a screen at (1920, 0),
    // 1080 high, a rectangle at (100, 200) of 800 x 600 gives x = 2020 and y = 0 + 1080 - 200 -
    // 600 = 280.
    const std::optional<Screen> screen = framesManager_.selectedScreen();
    const QRectF global = screen ? QRectF(screen->frame.x() + rect.x(),
                                          screen->frame.y() + screen->frame.height() - rect.y() - rect.height(),
                                          rect.width(), rect.height())
                                 : rect;
    // The toolbar closes when it would be visible in the movie; beside the recorded area it stays
    // open.
    if (embeddedToolbarWindowController_->frame().intersects(global)) {
      embeddedToolbarWindowController_->close();
      embeddedToolbarWindowController_.reset();
    }
  }
  escHotKey_.reset();
}

// A failure, a stop and an interruption each lead here, and one may follow another. The check lets
// the first one change the state and the later ones pass without effect.
void ScreenCaptureScene::recordingEnded() {
  if (state_ == ScreenCaptureState::hidden) return;
  changeState(ScreenCaptureState::hidden);
}

void ScreenCaptureScene::recordingDidFail(const QString& error) {
  if (webcamScene_) webcamScene_->setRecordingActive(false);
  recordingTimer_.reset();
  // Cleared here as well, or the next recording would open in the trimming editor after a failed
  // stop-and-trim.
  options_.trimVideoAfterScreencast = false;
  reportRecordingError(error);
}

void ScreenCaptureScene::recordingDidFinish(const QUrl& movieURL, const Screen& screen) {
  recordingTimer_.reset();
  handFinishedMovieOn(movieURL, screen);
}

// Offers the movie to the after-recording flow first, then to the GIF conversion if that format is
// set, then to the capture library. The first one present takes it; where one is absent, the
// recording falls through to the next and is kept as a movie.
void ScreenCaptureScene::handFinishedMovieOn(const QUrl& movieURL, const Screen& screen) {
  (void)screen;
  // Taken for this movie only.
  const bool trim = std::exchange(options_.trimVideoAfterScreencast, false);
  // An empty frame is passed on as none, so receivers need not tell an empty rectangle from a real
  // one.
  const QRectF frame = framesManager_.captureFrame();
  if (afterRecordingFlowService_) {
    afterRecordingFlowService_->recordingDidFinish(movieURL, trim,
                                                   frame.isEmpty() ? std::nullopt : std::optional<QRectF>(frame));
    return;
  }
  if (trim) Log::notice(QStringLiteral("This build has no trimming editor; the recording is saved as it is"));
  if (inputSettings_->videoFormat() == VideoFormat::gif) {
    if (gifConverterFlowService_) {
      // The GIF replaces the movie, which goes once the GIF is stored.
      gifConverterFlowService_->startConversion(movieURL, int(inputSettings_->gifFPS()),
                                                int(inputSettings_->gifDownscale()),
                                                inputSettings_->gifMaxFileSizeBytes(), false,
                                                frame.isEmpty() ? std::nullopt : std::optional<QRectF>(frame));
      return;
    }
    Log::notice(QStringLiteral("This build converts no recordings to GIF; the recording is saved as a movie"));
  }
  if (!screenCapturesService_) {
    // The movie is left where the recorder wrote it, and the log line is how its path can be
    // found.
    Log::error(QStringLiteral("This build has no capture library to save the recording in; it stays at %1")
                   .arg(movieURL.toLocalFile()));
    return;
  }
  screenCapturesService_->saveScreencast(movieURL);
}

// Reports one error in three places: the log, the non-fatal error record and an alert. With the
// description "Disk full" and the code 28 the alert reads "Disk full. Error code: 28"; without a
// code the suffix is missing and 0 is recorded.
void ScreenCaptureScene::reportRecordingError(const QString& description, std::optional<qint64> code) {
  const QString codeText = code ? QStringLiteral(". Error code: %1").arg(*code) : QString();
  // Both texts go into one arg call, which fills the places in a single pass, so a "%2" inside the
  // description is not replaced.
  Log::error(QStringLiteral("Screen recording error: \"%1\"%2").arg(description, codeText));
  if (environment_.recordNonFatalError) {
    environment_.recordNonFatalError(QStringLiteral("ScreenRecording"), code.value_or(0), description);
  }
  if (environment_.alerts) environment_.alerts->presentError(description + codeText);
}

}  // namespace kelvo
