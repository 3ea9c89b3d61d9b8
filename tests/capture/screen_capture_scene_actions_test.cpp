// The capture scene's after-capture actions over stand-ins: what each
// action captures, where the result goes, what the user sees when it fails,
// and the analytics properties the actions and recordings send.
#include "screen_capture_scene_fakes.h"

#include "core/notification_type.h"
#include "core/screen_capture.h"
#include "core/screenshot_errors.h"
#include "core/share_service.h"
#include "core/user_notifications_service.h"

#include <QCoreApplication>
#include <QTranslator>

namespace kelvo::test {
namespace {

using ::testing::_;
using ::testing::Invoke;

// Records the captures handed over for upload and uploads nothing. The members that return a task
// or a URL helper give null, and the upload queue is a real object owned by the fake, so the
// reference to it stays valid as long as the fake lives.
class FakeShareService final : public ShareService {
 public:
  void share(const ScreenCapturePtr& item) override { shared.push_back(item); }
  std::shared_ptr<DeleteTask> deleteUploaded(const ScreenCapturePtr&) override { return nullptr; }
  UploadQueueService& uploadQueue() override { return queue_; }
  std::shared_ptr<ShareURLHelperService> shareURLHelper() const override { return nullptr; }
  void checkRemoteState(const QUrl&, const ScreenCapturePtr&) override {}

  std::vector<ScreenCapturePtr> shared;

 private:
  struct Queue final : UploadQueueService {
    OperationQueue& operationQueue() override { return queue; }
    OperationQueue queue;
  } queue_;
};

// Keeps each notification together with its capture, in the order sent, so a test can check both
// as a pair.
class FakeUserNotifications final : public UserNotificationsService {
 public:
  void send(NotificationType type, ScreenCapturePtr item) override { sent.push_back({std::move(type), std::move(item)}); }
  std::vector<std::pair<NotificationType, ScreenCapturePtr>> sent;
};

struct Tracked {
  ActionType action;
  AnalyticsProperties properties;
};

// Runs the scene with its capture steps, sharing, notifications and analytics replaced by
// recorders. A typical test opens a selection, requests an action, runs the delayed tasks and then
// calls the recorded completion itself, which lets it look at the scene between any two of these
// steps.
class ScreenCaptureSceneActionsTest : public ScreenCaptureSceneTest {
 protected:
  void SetUp() override {
    // The base fixture goes first, because the lines below use members inherited from it.
    ScreenCaptureSceneTest::SetUp();
    ASSERT_TRUE(translator_.load(QStringLiteral(":/i18n/kelvo_en.qm")));
    QCoreApplication::installTranslator(&translator_);
    // The factory returns the fixture's own object each time, so the tests can read what the scene
    // sent.
    container_.registerFactory<UserNotificationsService>(service_keys::userNotificationsService,
                                                         [this] { return notifications_; });
    // The services the real notifications take: present, never made here.
    for (const QString& key : {service_keys::screenCaptureStoreService, service_keys::shareStatesService,
                               service_keys::screenCaptureActionsService, service_keys::thumbnailsService}) {
      container_.registerFactory<int>(key, [] { return std::make_shared<int>(0); });
    }
    // ON_CALL sets a default behaviour without expecting a call, so tests that track nothing pass
    // too. The properties are copied, as the reference is good just for the call.
    ON_CALL(*analytics_, track(_, _)).WillByDefault(Invoke([this](ActionType action, const AnalyticsProperties& p) {
      tracked_.push_back({action, p});
    }));
  }
  void TearDown() override { QCoreApplication::removeTranslator(&translator_); }

  // Not part of SetUp: a test that leaves out this call runs the scene without an upload service.
  void registerShareService() {
    container_.registerFactory<ShareService>(service_keys::shareService, [this] { return share_; });
  }

  // The scene with the capture steps replaced by recorders.
  ScreenCaptureScene& actionScene() {
    ScreenCaptureScene& result = scene();
    ScreenCaptureScene::CaptureActions actions;
    // The recorder keeps the completion instead of calling it, so the capture stays unfinished
    // until the test ends it with a success or a failure.
    actions.takeAreaScreenshot = [this](const ScreenshotInput& input, bool toPasteboard,
                                        CaptureCompletion<ScreenshotData> completion) {
      shots_.push_back({"take", input, toPasteboard, std::move(completion)});
    };
    // Shares the list with the step above, so a test sees the order of both, and the kind tells
    // them apart.
    actions.copyAreaScreenshot = [this](const ScreenshotInput& input, bool toPasteboard,
                                        CaptureCompletion<ScreenshotData> completion) {
      shots_.push_back({"copy", input, toPasteboard, std::move(completion)});
    };
    actions.captureDisplayImage = [this](const QRectF& rect, CaptureCompletion<QImage> completion) {
      displayCaptures_.push_back({rect, std::move(completion)});
    };
    // The flag is read when the image arrives, and false stands for a build that can't recognise
    // text.
    actions.recognizeImage = [this](const QImage& image) {
      recognized_.push_back(image);
      return recognizes_;
    };
    result.setCaptureActions(std::move(actions));
    return result;
  }

  // A finished capture with a small image. An empty path gives an empty URL, which stands for a
  // capture without a file.
  static ScreenshotData written(const QString& path) {
    ScreenshotData data;
    data.image = image(10, 10);
    data.fileUrl = QUrl::fromLocalFile(path);
    return data;
  }

  // Filters by action and keeps the order of sending, so unrelated events don't upset the counts
  // in a test.
  std::vector<Tracked> trackedOf(ActionType action) const {
    std::vector<Tracked> result;
    for (const Tracked& t : tracked_) {
      if (t.action == action) result.push_back(t);
    }
    return result;
  }

  // One request to the screenshot steps. The completion is the scene's callback, and calling it is
  // how a test ends the capture.
  struct Shot {
    std::string kind;
    ScreenshotInput input;
    bool toPasteboard;
    CaptureCompletion<ScreenshotData> completion;
  };
  // A request for pixels alone, as text recognition makes it, with the rectangle in display space.
  struct DisplayCapture {
    QRectF rect;
    CaptureCompletion<QImage> completion;
  };

  QTranslator translator_;
  // Held by shared pointer because the container's factory hands out the same object to the scene.
  std::shared_ptr<FakeShareService> share_ = std::make_shared<FakeShareService>();
  std::shared_ptr<FakeUserNotifications> notifications_ = std::make_shared<FakeUserNotifications>();
  std::vector<Shot> shots_;
  std::vector<DisplayCapture> displayCaptures_;
  std::vector<QImage> recognized_;
  bool recognizes_ = true;
  std::vector<Tracked> tracked_;
};

const QString kShot = QStringLiteral("/pictures/Kelvo/Screen Shot 2026-12-21 at 10.00.00.png");

// ---------------------------------------------------------------- branches

TEST_F(ScreenCaptureSceneActionsTest, ShareAndCopyWriteWhereTheSettingSaysAndHandTheFileOn) {
  // Share writes to the capture folder. Copy passes the opposite of the setting: true gives
  // toPasteboard false, and false gives true. A missing setting behaves like true, so the file is
  // kept.
  const struct {
    const char* name;
    SelectionCaptureAction action;
    std::optional<bool> saveToFilesOnCopy;  // none: the key is missing
    std::string kind;
    bool toPasteboard;
    bool shared;
    bool notified;
  } cases[] = {
      {"share", SelectionCaptureAction::share, std::nullopt, "take", false, true, false},
      {"copy, keep files", SelectionCaptureAction::copy, true, "copy", false, false, true},
      {"copy, pasteboard folder", SelectionCaptureAction::copy, false, "copy", true, false, true},
      {"copy, setting missing", SelectionCaptureAction::copy, std::nullopt, "copy", false, false, true},
  };
  registerShareService();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The key is removed first, or the last case would still see the false stored by the one
    // before it and would not test a missing setting.
    defaults_->remove(settings_keys::saveToFilesOnCopy);
    if (c.saveToFilesOnCopy) settings_->setSaveToFilesOnCopy(*c.saveToFilesOnCopy);
    shots_.clear();
    share_->shared.clear();
    notifications_->sent.clear();
    alerts_->messages.clear();

    actionScene();
    openSelection(QRectF(100, 100, 400, 300));
    scene().requestCapture(c.action);
    // The request merely queues a task. Nothing may be captured until that task runs.
    EXPECT_TRUE(shots_.empty()) << "nothing is captured before the preparation delay";
    ASSERT_EQ(tasks_.size(), 1u);
    EXPECT_EQ(tasks_.front().delay, ScreenCaptureScene::prepareForCaptureDelay);
    runTasks();

    ASSERT_EQ(shots_.size(), 1u);
    EXPECT_EQ(shots_[0].kind, c.kind);
    EXPECT_EQ(shots_[0].toPasteboard, c.toPasteboard);
    // The frame reaches the screenshot step as selected, without the vertical flip that
    // recognition applies.
    EXPECT_EQ(shots_[0].input.originalFrame, QRectF(100, 100, 400, 300));
    EXPECT_EQ(scene().state(), ScreenCaptureState::selection) << "the session waits for the capture";

    // Success closes the session before the file is handed on. Each case then expects exactly one
    // receiver: the upload service or a notification, not both.
    shots_[0].completion(CaptureResult<ScreenshotData>::success(written(kShot)));
    EXPECT_EQ(scene().state(), ScreenCaptureState::hidden);
    EXPECT_FALSE(scene().hasSelectionController());
    EXPECT_TRUE(alerts_->messages.empty());

    ASSERT_EQ(share_->shared.size(), c.shared ? 1u : 0u);
    if (c.shared) {
      // The receiver must get a Screenshot, not just any capture with the right file URL.
      EXPECT_NE(dynamic_cast<const Screenshot*>(share_->shared[0].get()), nullptr);
      EXPECT_EQ(share_->shared[0]->fileURL(), QUrl::fromLocalFile(kShot));
    }
    ASSERT_EQ(notifications_->sent.size(), c.notified ? 1u : 0u);
    if (c.notified) {
      EXPECT_EQ(notifications_->sent[0].first, NotificationType::paste(QStringLiteral("Screenshot")));
      ASSERT_TRUE(notifications_->sent[0].second);
      EXPECT_NE(dynamic_cast<const Screenshot*>(notifications_->sent[0].second.get()), nullptr);
      EXPECT_EQ(notifications_->sent[0].second->fileURL(), QUrl::fromLocalFile(kShot));
    }
  }
}

TEST_F(ScreenCaptureSceneActionsTest, RecognitionCapturesTheDisplaySpaceAreaAndClosesWhileItRuns) {
  actionScene();
  openSelection(QRectF(100, 100, 400, 300));
  scene().requestCapture(SelectionCaptureAction::recognizeText);
  runTasks();
  EXPECT_TRUE(shots_.empty()) << "no file is written for a recognition";
  ASSERT_EQ(displayCaptures_.size(), 1u);
  // 1080 - (100 + 300): the top-left origin of the display space.
  EXPECT_EQ(displayCaptures_[0].rect, QRectF(100, 680, 400, 300));

  // The image has the size of the selection. The comparison below shows that recognition gets the
  // captured pixels unchanged.
  const QImage pixels = image(400, 300);
  displayCaptures_[0].completion(CaptureResult<QImage>::success(pixels));
  ASSERT_EQ(recognized_.size(), 1u);
  EXPECT_EQ(recognized_[0], pixels);
  // The session ends as soon as the recogniser accepts the image, without waiting for any text.
  EXPECT_EQ(scene().state(), ScreenCaptureState::hidden);
  EXPECT_TRUE(alerts_->messages.empty());
}

// The preparation delay lets the session's controls leave the screen; a
// quit meanwhile still takes the capture, once, and what the program writes
// before it ends is the user's file.
TEST_F(ScreenCaptureSceneActionsTest, AQuitDuringThePreparationTakesTheCaptureAtOnce) {
  actionScene();
  openSelection(QRectF(100, 100, 400, 300));
  scene().requestCapture(SelectionCaptureAction::copy);
  ASSERT_TRUE(shots_.empty());
  // Quitting runs the waiting capture immediately, without the rest of its delay.
  quit();
  ASSERT_EQ(shots_.size(), 1u);
  EXPECT_EQ(shots_[0].input.originalFrame, QRectF(100, 100, 400, 300));
  // The queued task is still there after the quit. It has to notice that its capture was already
  // taken, or the user would get a second file.
  runTasks();
  EXPECT_EQ(shots_.size(), 1u) << "the delayed step takes nothing more";

  // A capture taken after its delay is not taken again by a quit.
  shots_[0].completion(CaptureResult<ScreenshotData>::success(written(kShot)));
  shots_.clear();
  openSelection(QRectF(100, 100, 400, 300));
  scene().requestCapture(SelectionCaptureAction::copy);
  runTasks();
  ASSERT_EQ(shots_.size(), 1u);
  // The capture has started but its completion was not called, so the scene is still busy. The
  // quit must not mistake this for a capture that is yet to be taken.
  quit();
  EXPECT_EQ(shots_.size(), 1u);
}

TEST_F(ScreenCaptureSceneActionsTest, ABuildThatCannotRecogniseTextSaysSo) {
  recognizes_ = false;
  actionScene();
  openSelection(QRectF(100, 100, 400, 300));
  scene().requestCapture(SelectionCaptureAction::recognizeText);
  runTasks();
  ASSERT_EQ(displayCaptures_.size(), 1u);
  // The capture itself succeeds and the recogniser refuses the image. That gives an alert, and the
  // session closes all the same.
  displayCaptures_[0].completion(CaptureResult<QImage>::success(image(400, 300)));
  EXPECT_THAT(alerts_->messages, ::testing::ElementsAre(QStringLiteral(
                                     "Can't recognise the text: there are no notifications to report it with")));
  EXPECT_EQ(scene().state(), ScreenCaptureState::hidden);
}

TEST_F(ScreenCaptureSceneActionsTest, AFailedCaptureShowsThePrefixedErrorAndHidesTheSession) {
  // Taken from the error itself, so the test fixes the prefix and not the wording of the error.
  const QString grab = SafeCaptureError::nilImageReturned().localizedDescription();
  // Each action puts its own prefix before the error's text, and the cases also cover errors of
  // two different types.
  const struct {
    SelectionCaptureAction action;
    CaptureErrorPtr error;
    QString alert;
  } cases[] = {
      {SelectionCaptureAction::share, makeCaptureError(SafeCaptureError::nilImageReturned()),
       QStringLiteral("Error capturing = ") + grab},
      {SelectionCaptureAction::copy, makeCaptureError(TextError(QStringLiteral("Can't get screenshot URL"))),
       QStringLiteral("Error copying image = Can't get screenshot URL")},
      {SelectionCaptureAction::recognizeText, makeCaptureError(SafeCaptureError::nilImageReturned()),
       QStringLiteral("Can't capture image for screenshot recognition. Error = ") + grab},
  };
  registerShareService();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.alert.toStdString());
    shots_.clear();
    displayCaptures_.clear();
    alerts_->messages.clear();
    actionScene();
    openSelection(QRectF(100, 100, 400, 300));
    scene().requestCapture(c.action);
    runTasks();
    // While the alert is up the failed capture is over: a new selection can
    // be copied meanwhile.
    bool endedBeforeTheAlert = false;
    // The callback runs from inside the failed capture's completion, so it shows what a user could
    // do while the alert is open. The old capture must have been cleaned up before the alert, as a
    // later cleanup would wipe out the new selection.
    alerts_->whileShown = [&] {
      alerts_->whileShown = nullptr;
      endedBeforeTheAlert = scene().state() == ScreenCaptureState::hidden && !scene().isCapturePrepared();
      openSelection(QRectF(200, 200, 300, 200));
      scene().requestCapture(SelectionCaptureAction::copy);
    };
    if (c.action == SelectionCaptureAction::recognizeText) {
      ASSERT_EQ(displayCaptures_.size(), 1u);
      // The failure has to go to the step that was asked: recognition waits on a display capture,
      // the other two on a screenshot.
      displayCaptures_[0].completion(CaptureResult<QImage>::failure(c.error));
    } else {
      ASSERT_EQ(shots_.size(), 1u);
      shots_[0].completion(CaptureResult<ScreenshotData>::failure(c.error));
    }
    EXPECT_THAT(alerts_->messages, ::testing::ElementsAre(c.alert));
    EXPECT_TRUE(endedBeforeTheAlert);
    // Checked after the completion has returned, so the end of the failed capture has not
    // cancelled the request made meanwhile.
    EXPECT_TRUE(scene().isCapturePrepared()) << "the new selection's copy is under way";
    // The count differs by action: share and copy already have one shot and reach 2, while
    // recognition has none and reaches 1.
    const size_t before = shots_.size();
    runTasks();
    EXPECT_EQ(shots_.size(), before + 1) << "and takes its screenshot";
    // The copy begun during the alert is still open, so the session is hidden before the next
    // case.
    scene().changeState(ScreenCaptureState::hidden);
  }
  // None of the three failures may have passed anything on. These lists are not cleared between
  // the cases, so one check covers them all.
  EXPECT_TRUE(share_->shared.empty());
  EXPECT_TRUE(notifications_->sent.empty());
  EXPECT_TRUE(recognized_.empty());
}

TEST_F(ScreenCaptureSceneActionsTest, AShareWithoutTheUploadServiceSaysSoAndKeepsTheFile) {
  actionScene();
  openSelection(QRectF(100, 100, 400, 300));
  scene().requestCapture(SelectionCaptureAction::share);
  runTasks();
  ASSERT_EQ(shots_.size(), 1u);
  EXPECT_FALSE(shots_[0].toPasteboard) << "the file goes to the capture folder all the same";
  shots_[0].completion(CaptureResult<ScreenshotData>::success(written(kShot)));
  // The capture succeeded, so the alert names the saved file. The user can still find it although
  // nothing was uploaded.
  EXPECT_THAT(alerts_->messages,
              ::testing::ElementsAre(QStringLiteral("Error capturing = There is no upload service. "
                                                    "The screenshot was saved as ") +
                                     kShot));
  EXPECT_EQ(scene().state(), ScreenCaptureState::hidden);
}

TEST_F(ScreenCaptureSceneActionsTest, WithoutAScreenshotFrameNothingIsCapturedAndTheSessionCloses) {
  // With the service registered, an empty list of shares at the end can't be put down to its
  // absence.
  registerShareService();
  actionScene();
  openSelection(QRectF(100, 100, 400, 300));
  // Set after the selection is opened, so the session starts normally and the screen is missing
  // when the capture needs it.
  factory_->selection->hasNoScreen = true;
  scene().requestCapture(SelectionCaptureAction::share);
  runTasks();
  EXPECT_TRUE(shots_.empty());
  EXPECT_THAT(alerts_->messages, ::testing::ElementsAre(QStringLiteral("Selected screen can't be found")));
  EXPECT_EQ(scene().state(), ScreenCaptureState::hidden);
  EXPECT_TRUE(share_->shared.empty());
}

TEST_F(ScreenCaptureSceneActionsTest, ASceneReleasedDuringThePreparationCapturesAndSendsNothing) {
  actionScene();
  openSelection(QRectF(100, 100, 400, 300));
  scene().requestCapture(SelectionCaptureAction::copy);
  scene().pinSelection(true);  // ignored: a capture is being prepared already
  // Drops the events sent by the requests above, so the check at the end covers just what happens
  // after the release.
  tracked_.clear();
  // The queued task outlives the scene. It must recognise that the scene is gone instead of using
  // it.
  scene_.reset();
  runTasks();
  EXPECT_TRUE(shots_.empty());
  EXPECT_TRUE(areaCaptures_.empty());
  EXPECT_TRUE(tracked_.empty());
  EXPECT_TRUE(alerts_->messages.empty());
}

TEST_F(ScreenCaptureSceneActionsTest, ACaptureEndingAfterTheSceneIsGoneTouchesNothing) {
  registerShareService();
  actionScene();
  openSelection(QRectF(100, 100, 400, 300));
  scene().requestCapture(SelectionCaptureAction::share);
  runTasks();
  ASSERT_EQ(shots_.size(), 1u);
  scene_.reset();
  // The test still holds the completion that the scene passed on, as a slow capture would. Calling
  // it now must neither share the file nor show an alert.
  shots_[0].completion(CaptureResult<ScreenshotData>::success(written(kShot)));
  EXPECT_TRUE(share_->shared.empty());
  EXPECT_TRUE(alerts_->messages.empty());
}

// ---------------------------------------------------------------- pin

TEST_F(ScreenCaptureSceneActionsTest, APinOpensThePinnedWindowAndEndsTheSessionUnlessARecordingRuns) {
  // A pin normally hides the session. During a recording it must leave the state alone, or it
  // would end the recording with it.
  const struct {
    const char* name;
    bool byShortcut;
    bool recording;
    QString trigger;
    ScreenCaptureState after;
  } cases[] = {
      {"button", false, false, QStringLiteral("Button Click"), ScreenCaptureState::hidden},
      {"shortcut", true, false, QStringLiteral("Shortcut"), ScreenCaptureState::hidden},
      {"while recording", true, true, QStringLiteral("Shortcut"), ScreenCaptureState::recording},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tracked_.clear();
    areaCaptures_.clear();
    editor_->opened.clear();
    actionScene();
    // The fractions and the second screen are deliberate: they show whether the frame is rounded
    // outwards and whether the pinned window gets the screen of the selection.
    openSelection(QRectF(2000.4, 100.6, 400, 300), secondScreen());
    if (c.recording) {
      scene().setState(ScreenCaptureState::recording);
    }
    scene().pinSelection(c.byShortcut);
    // The event is sent when the pin is requested, so it is there even before the capture has
    // begun.
    const auto pins = trackedOf(ActionType::pinScreenshotWindow);
    ASSERT_EQ(pins.size(), 1u) << "recorded before the preparation";
    EXPECT_EQ(pins[0].properties.at(ActionProperty::actionTrigger), AnalyticsValue(c.trigger));
    EXPECT_TRUE(areaCaptures_.empty());
    runTasks();
    ASSERT_EQ(areaCaptures_.size(), 1u);
    // The empty path gives an image without a file URL, which is all a pinned window needs here.
    areaCaptures_[0].completion(CaptureResult<ScreenshotData>::success(written(QString())));

    ASSERT_EQ(editor_->opened.size(), 1u);
    const FakeImageEditor::Opened& opened = editor_->opened[0];
    EXPECT_EQ(opened.mode, ImageEditorMode::pinnedWindow);
    // Edges are rounded outwards: left 2000.4 to 2000, top 100.6 to 100, right 2400.4 to 2401 and
    // bottom 400.6 to 401. That makes 401 x 301, so no part of the selection is cut off.
    EXPECT_EQ(opened.rect, QRectF(2000, 100, 401, 301)) << "the selection made integral";
    EXPECT_EQ(opened.screen.id, secondScreen().id);
    EXPECT_FALSE(opened.options.imageDPI || opened.options.scale || opened.options.annotateProperties);
    EXPECT_EQ(scene().state(), c.after);
    // A recording keeps its session after the pin, so it is closed here before the next case opens
    // a selection.
    if (c.recording) scene().changeState(ScreenCaptureState::hidden);
  }
}

TEST_F(ScreenCaptureSceneActionsTest, AFailedPinKeepsTheSelectionAndLetsTheUserTryAgain) {
  actionScene();
  openSelection(QRectF(100, 100, 400, 300));
  scene().pinSelection(false);
  runTasks();
  ASSERT_EQ(areaCaptures_.size(), 1u);
  areaCaptures_[0].completion(CaptureResult<ScreenshotData>::failure(SafeCaptureError::nilImageReturned()));
  EXPECT_THAT(alerts_->messages,
              ::testing::ElementsAre(QStringLiteral("Can't create pinned window = ") +
                                     SafeCaptureError::nilImageReturned().localizedDescription()));
  // Unlike a failed share or copy, a failed pin leaves the selection open.
  EXPECT_EQ(scene().state(), ScreenCaptureState::selection);
  EXPECT_TRUE(scene().hasSelectionController());
  EXPECT_TRUE(editor_->opened.empty());

  // This works only if the failure has cleared the mark of a capture in preparation, since a
  // request made while that mark stands is ignored.
  scene().pinSelection(false);
  runTasks();
  ASSERT_EQ(areaCaptures_.size(), 2u) << "the second request is not taken for one in progress";
}

TEST_F(ScreenCaptureSceneActionsTest, PinAndToolbarShareWithoutTheirWindowsOnlyLogAndRecord) {
  const QString noWindow = QStringLiteral("ScreenCaptureSceneError: ScreenCaptureSceneError: Annotation Window Controller Nil");
  const QString noScreen = QStringLiteral("ScreenCaptureSceneError: ScreenCaptureSceneError: Undefined Property");
  // The first two cases have no annotation window at all. The third has one, but no screen can be
  // found for it, which is recorded as a different error.
  const struct {
    const char* name;
    bool openSession;
    bool share;
    QString recorded;
  } cases[] = {
      {"pin, no session", false, false, noWindow},
      {"toolbar share, no session", false, true, noWindow},
      {"pin, window off every screen", true, false, noScreen},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    nonFatalErrors_.clear();
    tracked_.clear();
    tasks_.clear();
    actionScene();
    if (c.openSession) {
      openSelection(QRectF(100, 100, 400, 300));
      // Far outside the screens, so looking up the window's screen finds nothing.
      factory_->annotation->setFrame(QRectF(-5000, -5000, 10, 10));
    }
    // Cleared again after the session is opened, so that a task left here can come only from the
    // call under test.
    tasks_.clear();
    if (c.share) {
      scene().shareSelectionFromToolbar();
    } else {
      scene().pinSelection(true);
    }
    // Exactly one error is recorded per call, and the user sees no alert.
    EXPECT_THAT(nonFatalErrors_, ::testing::ElementsAre(c.recorded));
    EXPECT_TRUE(tracked_.empty());
    EXPECT_TRUE(tasks_.empty()) << "nothing is prepared";
    EXPECT_TRUE(alerts_->messages.empty());
    scene().changeState(ScreenCaptureState::hidden);
  }
}

// ---------------------------------------------------------------- analytics

TEST_F(ScreenCaptureSceneActionsTest, ShareEventsCarryTriggerMethodSizeAndTheAnnotations) {
  // The two paths differ in trigger and method: the toolbar reports a button click with the method
  // default, the shortcut passes its own method. Medium quality is reported as Regular and large
  // as Retina.
  const struct {
    const char* name;
    bool fromToolbar;
    ScreenshotSize size;
    QString trigger;
    QString method;
    QString screenshotSize;
  } cases[] = {
      {"record button", true, ScreenshotSize::medium, QStringLiteral("Button Click"), QStringLiteral("default"),
       QStringLiteral("Regular")},
      {"copy shortcut", false, ScreenshotSize::large, QStringLiteral("Shortcut"), QStringLiteral("clipboard"),
       QStringLiteral("Retina")},
  };
  registerShareService();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tracked_.clear();
    shots_.clear();
    inputSettings_->setScreenshotQuality(c.size);
    actionScene();
    openSelection(QRectF(100, 100, 400, 300));
    // In order: the annotation names, the chosen colours, undo used and redo used. The two flags
    // differ, so swapping them would be noticed.
    factory_->annotation->analytics = {QStringList{QStringLiteral("Arrow"), QStringLiteral("Text")}, {3, 1}, true, false};
    if (c.fromToolbar) {
      scene().shareSelectionFromToolbar();
    } else {
      // This call only sends the event and starts no capture, which is why the shots are checked
      // for the toolbar alone.
      scene().trackScreenshotShare(QStringLiteral("clipboard"), QStringLiteral("shortcut"));
    }
    const auto shares = trackedOf(ActionType::shareScreenshot);
    ASSERT_EQ(shares.size(), 1u);
    // The whole map is compared, so a surplus property fails as much as a missing one. The colour
    // count of 2 is the length of the list {3, 1}.
    const AnalyticsProperties expected{
        {ActionProperty::actionTrigger, c.trigger},
        {ActionProperty::shareMethod, c.method},
        {ActionProperty::screenshotSize, c.screenshotSize},
        {ActionProperty::width, 400.0},
        {ActionProperty::height, 300.0},
        {ActionProperty::annotations, QStringList{QStringLiteral("Arrow"), QStringLiteral("Text")}},
        {ActionProperty::colorSelection, QList<qint64>{3, 1}},
        {ActionProperty::colorSelectionCount, 2},
        {ActionProperty::undoUsed, true},
        {ActionProperty::redoUsed, false},
    };
    EXPECT_EQ(shares[0].properties, expected);
    if (c.fromToolbar) {
      runTasks();
      ASSERT_EQ(shots_.size(), 1u) << "the record button shares the selection";
      EXPECT_EQ(shots_[0].kind, "take");
    }
    scene().changeState(ScreenCaptureState::hidden);
  }
}

TEST_F(ScreenCaptureSceneActionsTest, TheUndoFlagIsConsumedByTheFirstEventThatReadsIt) {
  actionScene();
  openSelection(QRectF(100, 100, 400, 300));
  // Both flags are set, since reading consumes both and not just the one for undo.
  factory_->annotation->analytics.undoUsed = true;
  factory_->annotation->analytics.redoUsed = true;
  scene().trackScreenshotShare(std::nullopt, QStringLiteral("shortcut"));
  // The same call again: the first event reported true for both flags and reset them, so this one
  // reports false.
  scene().trackScreenshotShare(std::nullopt, QStringLiteral("shortcut"));
  ASSERT_EQ(tracked_.size(), 2u);
  EXPECT_EQ(tracked_[0].properties.at(ActionProperty::undoUsed), AnalyticsValue(true));
  EXPECT_EQ(tracked_[0].properties.at(ActionProperty::redoUsed), AnalyticsValue(true));
  EXPECT_EQ(tracked_[1].properties.at(ActionProperty::undoUsed), AnalyticsValue(false));
  EXPECT_EQ(tracked_[1].properties.at(ActionProperty::redoUsed), AnalyticsValue(false));
}

TEST_F(ScreenCaptureSceneActionsTest, RecordingPropertiesReadDevicesFormatAndQuality) {
  // One camera and no microphone are connected. A device counts as enabled when it is both stored
  // in the settings and connected.
  connectedDevices_ = {{QStringLiteral("cam-1"), QStringLiteral("Camera"), CaptureDeviceType::video}};
  // In the first case cam-1 is connected and gives true. In the second cam-2 is stored but not
  // connected and gives false, and mic-9 gives false for the same reason.
  const struct {
    const char* name;
    std::optional<QString> camera;
    std::optional<QString> microphone;
    VideoFormat format;
    VideoQuality quality;
    bool cameraEnabled;
    QString type;
    QString qualityName;
  } cases[] = {
      {"connected camera, gif", QStringLiteral("cam-1"), std::nullopt, VideoFormat::gif, VideoQuality::low, true,
       QStringLiteral("GIF"), QStringLiteral("Low")},
      {"unplugged camera, stored microphone", QStringLiteral("cam-2"), QStringLiteral("mic-9"), VideoFormat::mp4,
       VideoQuality::high, false, QStringLiteral("MP4"), QStringLiteral("High")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both devices are written in each case, an empty optional included, so nothing stays stored
    // from the case before.
    inputSettings_->setDevice(c.camera, CaptureSettingKey::videoInput);
    inputSettings_->setDevice(c.microphone, CaptureSettingKey::audioInput);
    inputSettings_->setVideoFormat(c.format);
    inputSettings_->setVideoQuality(c.quality);
    actionScene();
    openSelection(QRectF(100, 100, 640, 480));
    const AnalyticsProperties properties = scene().screencastAnalyticsPropertiesWithLength(42);
    EXPECT_EQ(properties.at(ActionProperty::isCameraEnabled), AnalyticsValue(c.cameraEnabled));
    EXPECT_EQ(properties.at(ActionProperty::isMicrophoneEnabled), AnalyticsValue(false)) << "no microphone is connected";
    EXPECT_EQ(properties.at(ActionProperty::screencastType), AnalyticsValue(c.type));
    EXPECT_EQ(properties.at(ActionProperty::screencastQuality), AnalyticsValue(c.qualityName));
    EXPECT_EQ(properties.at(ActionProperty::screencastLength), AnalyticsValue(42));
    EXPECT_EQ(properties.at(ActionProperty::width), AnalyticsValue(640.0));
    EXPECT_EQ(properties.at(ActionProperty::height), AnalyticsValue(480.0));
    // The variant without a length leaves the key out altogether instead of sending 0.
    EXPECT_EQ(scene().screencastAnalyticsProperties().count(ActionProperty::screencastLength), 0u);
    scene().changeState(ScreenCaptureState::hidden);
  }
}

TEST_F(ScreenCaptureSceneActionsTest, WithoutAnAnnotationWindowRecordingPropertiesHoldOnlyTheLength) {
  // No selection is opened, so there is no annotation window to take a size from. The device,
  // format and quality properties are left out along with it, while a given length is still sent.
  actionScene();
  EXPECT_TRUE(scene().screencastAnalyticsProperties().empty());
  EXPECT_EQ(scene().screencastAnalyticsPropertiesWithLength(7),
            (AnalyticsProperties{{ActionProperty::screencastLength, 7}}));
}

TEST(AnalyticsValueLists, ListsReachTheClientAsVariantLists) {
  EXPECT_EQ(AnalyticsValue(QStringList{QStringLiteral("Arrow")}).clientValue().toStringList(),
            QStringList{QStringLiteral("Arrow")});
  // Numbers stay qint64 inside the variant list and keep their order.
  EXPECT_EQ(AnalyticsValue(QList<qint64>{3, 1}).clientValue().toList(), (QVariantList{qint64(3), qint64(1)}));
}

}  // namespace
}  // namespace kelvo::test
