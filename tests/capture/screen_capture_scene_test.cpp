/*
 * Drives a scene through its states and its two ways of opening a selection, and checks what
 * leaves it: notifications, stored settings, analytics, reported errors and editor calls. The
 * fixture's fakes record instead of acting: posted_ collects notifications, journal_ the calls on
 * the windows, tasks_ deferred work and fullScreenshots_ the completions of requested screenshots.
 * Asynchronous steps therefore move on only when a test calls runTasks() or invokes a stored
 * completion itself. The records accumulate across calls, so a test that wants to see a single
 * step clears them just before it.
 */
#include "screen_capture_scene_fakes.h"

#include "core/screenshot_errors.h"

namespace kelvo::test {
namespace {

using ::testing::_;
using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Pair;

// Short names keep the expected lists below readable as sequences. ElementsAre compares number and
// order, so one surplus notification fails a test just as a missing one does.
const QString stopped = notifications::screencastStopped;
const QString started = notifications::screencastStarted;
const QString escape = notifications::didSelectEscapeHotKey;

// ---------------------------------------------------------------- states

TEST_F(ScreenCaptureSceneTest, EveryAssignmentPostsStartedOnlyForRecording) {
  // The rows run in order on one scene, so each starts from the state the row before left behind.
  // The last three cover paused to hidden and then hidden twice more in effect: the repeated row
  // shows that assigning the current state posts again.
  const struct {
    ScreenCaptureState to;
    const char* posted;
  } cases[] = {{ScreenCaptureState::hidden, "screencastStopped"},
               {ScreenCaptureState::selection, "screencastStopped"},
               {ScreenCaptureState::recording, "screencastStarted"},
               {ScreenCaptureState::paused, "screencastStopped"},
               {ScreenCaptureState::hidden, "screencastStopped"},
               {ScreenCaptureState::hidden, "screencastStopped"}};
  for (const auto& c : cases) {
    // Without this the list would hold the notifications of the earlier rows too, and the
    // single-element match below would fail from the second row on.
    posted_.clear();
    scene().changeState(c.to);
    EXPECT_EQ(scene().state(), c.to);
    EXPECT_THAT(posted_, ElementsAre(QString::fromLatin1(c.posted)));
  }
}

TEST_F(ScreenCaptureSceneTest, PauseAndResumeDriveTheScreencastWithoutRestartingIt) {
  openSelection(QRectF(100, 100, 400, 300));
  scene().changeState(ScreenCaptureState::recording);
  ASSERT_EQ(tasks_.size(), 1u);  // the recording starts in a task of its own
  // A delay of zero: the recording is deferred to a task, but not held back for any time.
  EXPECT_EQ(tasks_[0].delay.count(), 0);
  // The queue has to be emptied before pausing, because the final check reads an empty queue as
  // proof that resuming scheduled nothing.
  runTasks();
  scene().changeState(ScreenCaptureState::paused);
  scene().changeState(ScreenCaptureState::recording);
  // Opening the selection adds nothing to this list; the three entries belong to recording, paused
  // and recording again.
  EXPECT_THAT(posted_, ElementsAre(started, stopped, started));
  EXPECT_THAT(journal_.calls, Contains("screencast.pause"));
  // Exactly one, although recording was entered twice: going from selection to recording is a
  // start and not a resume.
  EXPECT_EQ(journal_.count("screencast.resume"), 1);
  EXPECT_TRUE(tasks_.empty()) << "resuming must not start a second recording";
}

TEST_F(ScreenCaptureSceneTest, HiddenClosesEverythingStoresTheSelectionAndShowsTheIcons) {
  // Turned on before the session opens; hiding must then bring the icons back exactly once.
  settings_->setHideCursorButtonsBeforeCapture(true);
  openSelection(QRectF(100, 100, 400, 300));
  scene().changeState(ScreenCaptureState::hidden);
  EXPECT_EQ(settings_->latestSelection(), QRectF(100, 100, 400, 300));
  EXPECT_EQ(desktop_->shown, 1);
  EXPECT_FALSE(scene().hasSelectionController());
  EXPECT_FALSE(scene().hasEscHotKey());
  // Closing and destroying are counted separately, so a window that is closed but still held by
  // the scene, or closed twice, fails here.
  for (const char* window : {"selection", "annotation", "toolbar", "header", "embedded", "sizeControl", "ocr",
                             "undoRedo"}) {
    EXPECT_EQ(journal_.count(std::string(window) + ".close"), 1) << window;
    EXPECT_EQ(journal_.count(std::string(window) + ".destroyed"), 1) << window;
  }
  EXPECT_TRUE(journal_.has("toolbar.clearHotKeys"));
  EXPECT_TRUE(journal_.has("webcam.remove"));
  EXPECT_NE(scene().webcamScene(), nullptr) << "the webcam overlay itself stays";
  EXPECT_THAT(posted_, ElementsAre(stopped));

  // Hidden again: nothing left to close, the notification again.
  journal_.calls.clear();
  // A marker that differs from the rectangle stored above. If hiding without a selection wrote
  // anything, the marker would be gone.
  settings_->setLatestSelection(QRectF(1, 2, 3, 4));
  scene().changeState(ScreenCaptureState::hidden);
  EXPECT_EQ(journal_.count("selection.close"), 0);
  EXPECT_EQ(settings_->latestSelection(), QRectF(1, 2, 3, 4)) << "no selection was shown this time";
  // posted_ was not cleared in between, hence one entry for each of the two times the scene was
  // hidden.
  EXPECT_THAT(posted_, ElementsAre(stopped, stopped));
}

TEST_F(ScreenCaptureSceneTest, TheLatestSelectionIsStoredOnlyForAShownNonEmptySelection) {
  // Another marker: the start below converts to (10, 1040, 40, 30), which would replace it if the
  // editor path stored its rectangle.
  settings_->setLatestSelection(QRectF(5, 6, 70, 80));
  // A start that goes to the editor shows no selection.
  settings_->setAfterSelectionAction(AfterSelectionAction::pinSelection);
  scene().start({image(40, 30), QRectF(10, 10, 40, 30), std::nullopt, 0, ScreenshotTrigger::CLI});
  EXPECT_EQ(editor_->opened.size(), 1u);
  EXPECT_EQ(settings_->latestSelection(), QRectF(5, 6, 70, 80));
  // Nor does a start without a rectangle.
  scene().start({});
  EXPECT_EQ(settings_->latestSelection(), QRectF(5, 6, 70, 80));
}

// ---------------------------------------------------------------- start

TEST_F(ScreenCaptureSceneTest, StartWithoutImageOrRectangleEndsHiddenSilently) {
  // The expectation has to stand before the call it judges, since the mock checks calls as they
  // arrive.
  EXPECT_CALL(*analytics_, track(_, _)).Times(0);
  scene().start({QImage(), std::nullopt, std::nullopt, 2, ScreenshotTrigger::CLI});
  EXPECT_EQ(scene().state(), ScreenCaptureState::hidden);
  // A start with nothing to show counts as a quiet end, not as an error; the stopped notification
  // of the hidden state is the sole trace.
  EXPECT_TRUE(nonFatalErrors_.empty());
  EXPECT_THAT(posted_, ElementsAre(stopped));
  EXPECT_FALSE(scene().hasSelectionController());
}

TEST_F(ScreenCaptureSceneTest, StartWithoutAScreenUnderTheMouseReportsNoCurrentScreen) {
  // Neither screen contains this point: the main one begins at (0, 0) and the second one lies to
  // its right.
  screens_->setMouseLocation(QPointF(-500, -500));
  // The start passes in "earlier error", yet the event has to carry the error found here under the
  // same key. The retry count 3 is handed through unchanged.
  EXPECT_CALL(*analytics_,
              track(ActionType::annotate,
                    AllOf(Contains(Pair(ActionProperty::error,
                                        AnalyticsValue(QStringLiteral("ScreenCaptureSceneError: No Current Screen")))),
                          Contains(Pair(ActionProperty::screenCaptureCmdRetries, AnalyticsValue(3))))));
  scene().start({image(10, 10), QRectF(0, 0, 10, 10), QStringLiteral("earlier error"), 3, ScreenshotTrigger::CLI});
  // The prefix stands twice in the reported text but once in the analytics value above; both
  // spellings are pinned on purpose by these two checks.
  EXPECT_THAT(nonFatalErrors_,
              ElementsAre(QStringLiteral("ScreenCaptureSceneError: ScreenCaptureSceneError: No Current Screen")));
  EXPECT_EQ(scene().state(), ScreenCaptureState::hidden);
  EXPECT_THAT(posted_, ElementsAre(stopped));
}

TEST_F(ScreenCaptureSceneTest, StartShowsTheSelectionAtTheConvertedRectangle) {
  // The y of 50 is measured from the top of the screen, while the scene keeps frames with y
  // growing upwards from the bottom.
  scene().start({image(300, 200), QRectF(100, 50, 300, 200), std::nullopt, 1, ScreenshotTrigger::systemScreenshot});
  ASSERT_TRUE(scene().hasSelectionController());
  EXPECT_EQ(scene().state(), ScreenCaptureState::selection);
  // 1080 - 50 - 200
  EXPECT_EQ(scene().framesManager().captureFrame(), QRectF(100, 830, 300, 200));
  // A start with a rectangle brings an image of just that part; the selection around the mouse
  // uses the full mode instead.
  EXPECT_EQ(factory_->selection->imageMode, InitialImageMode::part);
  EXPECT_EQ(factory_->selection->shownImage.size(), QSize(300, 200));
  // Addresses are compared: the window must ask the scene's own frames manager, whose
  // captureFrame() is read above, and not some other instance.
  EXPECT_EQ(factory_->selection->validator, &scene().framesManager());
  ASSERT_TRUE(scene().anotateProperties());
  // Size and retries are compared as typed values, the size as doubles and the retry count as an
  // integer.
  EXPECT_THAT(*scene().anotateProperties(),
              AllOf(Contains(Pair(ActionProperty::width, AnalyticsValue(300.0))),
                    Contains(Pair(ActionProperty::height, AnalyticsValue(200.0))),
                    Contains(Pair(ActionProperty::screenCaptureCmdRetries, AnalyticsValue(1))),
                    Contains(Pair(ActionProperty::screenshotTrigger, AnalyticsValue(QStringLiteral("System Screenshot"))))));
  EXPECT_THAT(posted_, ElementsAre(stopped));
  EXPECT_TRUE(escapeHotKey());
}

TEST_F(ScreenCaptureSceneTest, TriggersAreSentReadable) {
  const struct {
    ScreenshotTrigger trigger;
    const char* sent;
  } cases[] = {{ScreenshotTrigger::systemScreenshot, "System Screenshot"},
               {ScreenshotTrigger::CLI, "Cli"},
               {ScreenshotTrigger::capturePreviousSelection, "Capture Previous Selection"}};
  for (const auto& c : cases) {
    scene().start({image(30, 30), QRectF(10, 10, 30, 30), std::nullopt, 0, c.trigger});
    ASSERT_TRUE(scene().anotateProperties());
    EXPECT_EQ(scene().anotateProperties()->at(ActionProperty::screenshotTrigger),
              AnalyticsValue(QString::fromLatin1(c.sent)));
    // The session must end before the next row, because a selection that is already shown ignores
    // a second request to show one.
    scene().changeState(ScreenCaptureState::hidden);
  }
}

TEST_F(ScreenCaptureSceneTest, AfterSelectionActionAndModeChooseEditorOrSelection) {
  // 7 behaves like 1, so a stored integer other than 0 leads to the editor here; 0 or no value
  // leads to the selection. The editor also needs screenshot mode and an image, and lacking either
  // one falls back to the selection.
  const struct {
    const char* name;
    std::optional<qint64> afterSelectionAction;
    CaptureModeType mode;
    bool withImage;
    bool editor;
  } cases[] = {
      {"pin, screenshot", 1, CaptureModeType::screenshot, true, true},
      {"any other integer, screenshot", 7, CaptureModeType::screenshot, true, true},
      {"pin, screencast", 1, CaptureModeType::screencast, true, false},
      {"pin, gif", 1, CaptureModeType::gif, true, false},
      {"pin, no image", 1, CaptureModeType::screenshot, false, false},
      {"show, screenshot", 0, CaptureModeType::screenshot, true, false},
      {"nothing stored", std::nullopt, CaptureModeType::screenshot, true, false},
  };
  for (const auto& c : cases) {
    if (c.afterSelectionAction) {
      // Written to the raw defaults rather than through settings_, which lets the table hold 7 and
      // also the absence of a value.
      defaults_->setInteger(settings_keys::afterSelectionAction, *c.afterSelectionAction);
    } else {
      defaults_->remove(settings_keys::afterSelectionAction);
    }
    inputSettings_->setCaptureModeType(c.mode);
    editor_->opened.clear();
    posted_.clear();
    scene().start({c.withImage ? image(60, 40) : QImage(), QRectF(10, 20, 60.5, 40.2), std::nullopt, 0,
                   ScreenshotTrigger::CLI});
    if (c.editor) {
      ASSERT_EQ(editor_->opened.size(), 1u) << c.name;
      const auto& opened = editor_->opened[0];
      EXPECT_EQ(opened.mode, ImageEditorMode::captureScreenshot) << c.name;
      // (10, 1080 - 20 - 40.2, 60.5, 40.2) rounded outwards
      EXPECT_EQ(opened.rect, QRectF(10, 1019, 61, 41)) << c.name;
      EXPECT_EQ(opened.screen.id, QStringLiteral("MAIN")) << c.name;
      EXPECT_FALSE(opened.options.imageDPI) << c.name;
      EXPECT_FALSE(opened.options.scale) << c.name;
      ASSERT_TRUE(opened.options.annotateProperties) << c.name;
      // On the way to the editor the properties carry no width, unlike those of a start that shows
      // the selection.
      EXPECT_EQ(opened.options.annotateProperties->count(ActionProperty::width), 0u) << c.name;
      EXPECT_EQ(scene().state(), ScreenCaptureState::hidden) << c.name;
      EXPECT_FALSE(scene().hasSelectionController()) << c.name;
    } else {
      EXPECT_TRUE(editor_->opened.empty()) << c.name;
      EXPECT_EQ(scene().state(), ScreenCaptureState::selection) << c.name;
    }
    // Both branches expect the same list, since the selection state and the hidden state each post
    // the stopped notification.
    EXPECT_THAT(posted_, ElementsAre(stopped)) << c.name;
    scene().changeState(ScreenCaptureState::hidden);
  }
}

TEST_F(ScreenCaptureSceneTest, WhileRecordingAStartOnlyReachesTheEditor) {
  for (const ScreenCaptureState running : {ScreenCaptureState::recording, ScreenCaptureState::paused}) {
    // Ends the session of the previous round; otherwise openSelection() would meet a selection
    // that is still open and be ignored.
    scene().changeState(ScreenCaptureState::hidden);
    openSelection(QRectF(100, 100, 400, 300));
    // The records are cleared after the state is set, so what is checked below can come only from
    // the starts and not from the preparation.
    scene().setState(running);
    journal_.calls.clear();
    editor_->opened.clear();
    posted_.clear();

    scene().start({image(50, 50), QRectF(0, 0, 50, 50), std::nullopt, 0, ScreenshotTrigger::CLI});
    EXPECT_EQ(editor_->opened.size(), 1u);
    // Failing starts change nothing either: no rectangle, no screen.
    scene().start({});
    screens_->setMouseLocation(QPointF(-500, -500));
    // Covers just the start with the mouse off the screens. The expectation is verified and
    // cleared at the end of the round, or it would also forbid calls made in the next one.
    EXPECT_CALL(*analytics_, track(_, _)).Times(0);
    scene().start({image(50, 50), QRectF(0, 0, 50, 50), std::nullopt, 0, ScreenshotTrigger::CLI});
    // Back to the middle of the main screen, so that the next round's first start finds a screen
    // again.
    screens_->setMouseLocation(QPointF(960, 540));

    EXPECT_EQ(scene().state(), running);
    EXPECT_TRUE(posted_.empty());
    EXPECT_TRUE(nonFatalErrors_.empty());
    EXPECT_TRUE(journal_.calls.empty()) << "the recording's windows stay as they are";
    // The starts' rectangle would have become (0, 1030, 50, 50); the recorded area must not move
    // while recording or paused.
    EXPECT_EQ(scene().framesManager().captureFrame(), QRectF(100, 100, 400, 300));
    ::testing::Mock::VerifyAndClearExpectations(analytics_.get());
  }
}

// ---------------------------------------------------------------- showing

TEST_F(ScreenCaptureSceneTest, ShowSelectionResetsThePresetAndIgnoresASecondCall) {
  // Begins with a preset other than freeform, so that the reset is visible.
  presets_->setCurrentPresetType(SelectionPresetType::p_16_9);
  openSelection(QRectF(100, 100, 400, 300), secondScreen());
  EXPECT_EQ(presets_->currentPresetType(), SelectionPresetType::freeform);
  EXPECT_EQ(scene().framesManager().selectedScreen()->id, QStringLiteral("SECOND"));
  // Kept to compare addresses: if the second call made another window, the factory's pointer would
  // change.
  FakeSelectionWindow* first = factory_->selection;
  scene().showSelection(QRectF(0, 0, 10, 10), mainScreen(), QImage(), InitialImageMode::part);
  EXPECT_EQ(factory_->selection, first);
  EXPECT_EQ(scene().framesManager().captureFrame(), QRectF(100, 100, 400, 300));
}

TEST_F(ScreenCaptureSceneTest, EscapeHidesTheSessionUnlessTextIsBeingEdited) {
  openSelection(QRectF(100, 100, 400, 300));
  scene().setIsEditingText(true);
  pressEscape();
  EXPECT_EQ(scene().state(), ScreenCaptureState::selection);
  EXPECT_TRUE(journal_.has("annotation.deselectAll"));
  // While text is edited, Escape merely deselects: neither its own notification nor that of the
  // hidden state goes out.
  EXPECT_TRUE(posted_.empty());

  scene().setIsEditingText(false);
  pressEscape();
  EXPECT_EQ(scene().state(), ScreenCaptureState::hidden);
  // The order matters: the key press is announced first, then the session ends.
  EXPECT_THAT(posted_, ElementsAre(escape, stopped));
  EXPECT_FALSE(escapeHotKey()) << "the Escape hot key is dropped with the session";
}

TEST_F(ScreenCaptureSceneTest, SelectionAroundTheMouseUsesTheLatestSelectionElseACentredRectangle) {
  const QImage full = image(1920, 1080);
  scene().startSelectionAroundMouse(QSizeF(500, 200));
  ASSERT_EQ(fullScreenshots_.size(), 1u);
  // Nothing is shown until the screenshot arrives; the test plays the capturer and delivers it.
  fullScreenshots_[0](CaptureResult<ScreenshotData>::success({full, QRectF(0, 0, 1920, 1080), {}}));
  EXPECT_EQ(scene().state(), ScreenCaptureState::selection);
  // Centred on the mouse at (960, 540): 960 - 250 = 710 and 540 - 100 = 440.
  EXPECT_EQ(scene().framesManager().captureFrame(), QRectF(710, 440, 500, 200));
  EXPECT_EQ(factory_->selection->imageMode, InitialImageMode::full);
  factory_->selection->userMoves(QRectF(50, 60, 300, 250));
  pressEscape();

  // Escape stored the selection; the next one starts there.
  scene().startSelectionAroundMouse(QSizeF(500, 200));
  ASSERT_EQ(fullScreenshots_.size(), 2u);
  fullScreenshots_[1](CaptureResult<ScreenshotData>::success({full, QRectF(0, 0, 1920, 1080), {}}));
  EXPECT_EQ(scene().framesManager().captureFrame(), QRectF(50, 60, 300, 250));
  pressEscape();

  // With the mouse on the other screen the remembered one would lie off
  // the selection's screen: a centred rectangle instead.
  screens_->setMouseLocation(QPointF(2560, 568));
  scene().startSelectionAroundMouse(QSizeF(500, 200));
  ASSERT_EQ(fullScreenshots_.size(), 3u);
  fullScreenshots_[2](CaptureResult<ScreenshotData>::success({full, QRectF(0, 0, 1920, 1080), {}}));
  // The same rule around (2560, 568): 2560 - 250 = 2310 and 568 - 100 = 468.
  EXPECT_EQ(scene().framesManager().captureFrame(), QRectF(2310, 468, 500, 200));
  EXPECT_EQ(scene().framesManager().selectedScreen()->id, QStringLiteral("SECOND"));
}

TEST_F(ScreenCaptureSceneTest, SelectionAroundTheMouseFailuresChangeNothing) {
  screens_->setMouseLocation(QPointF(-10, -10));
  scene().startSelectionAroundMouse(QSizeF(500, 200));
  // Without a screen under the mouse the scene gives up before it asks for a screenshot.
  EXPECT_TRUE(fullScreenshots_.empty());

  screens_->setMouseLocation(QPointF(960, 540));
  scene().startSelectionAroundMouse(QSizeF(500, 200));
  ASSERT_EQ(fullScreenshots_.size(), 1u);
  fullScreenshots_[0](
      CaptureResult<ScreenshotData>::failure(ScreenshotError(ScreenshotError::Kind::currentScreenNotFound)));
  EXPECT_THAT(alerts_->messages, ElementsAre(QStringLiteral("Can't capture area: Current screen not found")));
  EXPECT_EQ(scene().state(), ScreenCaptureState::hidden);
  // The state is left alone rather than set to hidden once more, which would have posted a stopped
  // notification.
  EXPECT_TRUE(posted_.empty());
}

TEST_F(ScreenCaptureSceneTest, SelectionAroundTheMouseLeavesAnOpenSessionAlone) {
  openSelection(QRectF(100, 100, 400, 300));
  scene().changeState(ScreenCaptureState::recording);
  // Drops the started notification of the recording, so the last check sees only what the request
  // adds.
  posted_.clear();
  scene().startSelectionAroundMouse(QSizeF(500, 200));
  EXPECT_TRUE(fullScreenshots_.empty()) << "no screenshot file is written for nothing";
  EXPECT_EQ(scene().state(), ScreenCaptureState::recording);
  EXPECT_TRUE(posted_.empty());
}

TEST_F(ScreenCaptureSceneTest, ALateScreenshotDoesNotReachAGoneScene) {
  scene().startSelectionAroundMouse(QSizeF(500, 200));
  ASSERT_EQ(fullScreenshots_.size(), 1u);
  // The scene goes while its request is pending. The completion outlives it in fullScreenshots_
  // and must notice that before it touches any member.
  scene_.reset();
  fullScreenshots_[0](CaptureResult<ScreenshotData>::success({image(10, 10), {}, {}}));
  EXPECT_EQ(factory_->selection, nullptr);
}

}  // namespace
}  // namespace kelvo::test
