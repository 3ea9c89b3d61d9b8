/*
 * Checks the windows a session puts around its selection: their levels, frames and visibility, how
 * annotating redirects the mouse, and what is closed before a capture. openSelection() lets the
 * scene build its windows through factory_, whose pointers the tests then read, while journal_
 * holds the calls made on them. A new session builds new windows, so settings that take effect at
 * configuration are changed before opening, and loops hide the scene between rounds. Area captures
 * and delayed work wait in areaCaptures_ and tasks_ until a test completes them.
 */
#include "screen_capture_scene_fakes.h"

#include "core/screenshot_errors.h"

namespace kelvo::test {
namespace {

using ::testing::_;
using ::testing::ElementsAre;

TEST_F(ScreenCaptureSceneTest, ConfigurationMakesEveryWindowAtItsLevelAndWiresThem) {
  openSelection(QRectF(100, 100, 400, 300));
  // The four small windows open one level above the other four, so that they stay in front of the
  // selection they belong to.
  const struct {
    const char* name;
    ScreenCaptureSceneWindow* window;
    int level;
  } cases[] = {{"selection", factory_->selection, 25}, {"annotation", factory_->annotation, 25},
               {"toolbar", factory_->toolbar, 25},     {"header", factory_->header, 25},
               {"embedded", factory_->embedded, 26},   {"sizeControl", factory_->sizeControl, 26},
               {"ocr", factory_->ocr, 26},             {"undoRedo", factory_->undoRedo, 26}};
  for (const auto& c : cases) {
    ASSERT_NE(c.window, nullptr) << c.name;
    EXPECT_EQ(c.window->level(), c.level) << c.name;
    EXPECT_TRUE(journal_.has(std::string(c.name) + ".show")) << c.name;
  }
  // Being shown and being hidden are separate here: the embedded toolbar gets its show call like
  // the others, yet starts out hidden because the horizontal toolbar has room.
  EXPECT_TRUE(factory_->embedded->isHidden());
  EXPECT_FALSE(factory_->toolbar->isHidden());
  EXPECT_TRUE(journal_.has("toolbars.configure"));
  EXPECT_TRUE(journal_.has("undoRedo.linked"));
  EXPECT_TRUE(journal_.has("selection.addKnobs"));
  EXPECT_TRUE(nonFatalErrors_.empty());
}

TEST_F(ScreenCaptureSceneTest, ToolWindowsStandAroundTheSelection) {
  openSelection(QRectF(100, 100, 400, 300));
  // As wide as the selection, and 8 points above its top edge at 400.
  EXPECT_EQ(factory_->header->frame(), QRectF(100, 408, 400, 28));
  // 10 points from the right screen edge, 1920 - 10 - 85 = 1825, and centred in height, (1080 -
  // 585) / 2 = 247.5. The selection plays no part in it.
  EXPECT_EQ(factory_->embedded->frame(), QRectF(1825, 247.5, 85, 585));
  // Centred under the selection it would begin at 300 - 315 = -15, so it is moved to 0. Its top at
  // 96 leaves 4 points to the selection.
  EXPECT_EQ(factory_->toolbar->frame(), QRectF(0, 28, 630, 68));
  EXPECT_EQ(factory_->annotation->frame(), QRectF(100, 100, 400, 300));
  // Inside the selection's upper right corner, 10 points from the right edge and 5 from the top.
  EXPECT_EQ(factory_->undoRedo->frame(), QRectF(410, 355, 80, 40));
  // The same corner, with 5 points to both edges: 500 - 5 - 28 = 467 and 400 - 5 - 28 = 367.
  EXPECT_EQ(factory_->sizeControl->frame(), QRectF(467, 367, 28, 28));
  // The lower right corner, with 7 points to both edges.
  EXPECT_EQ(factory_->ocr->frame(), QRectF(466, 107, 27, 27));
  EXPECT_FALSE(factory_->undoRedo->isHidden());

  // Too narrow or too low is each enough to hide undo and redo: 150 by 300 fails on its width, 300
  // by 80 on its height, and 161 by 81 passes both.
  factory_->selection->userMoves(QRectF(100, 100, 150, 300));
  EXPECT_TRUE(factory_->undoRedo->isHidden());
  factory_->selection->userMoves(QRectF(100, 100, 161, 81));
  EXPECT_FALSE(factory_->undoRedo->isHidden());
  factory_->selection->userMoves(QRectF(100, 100, 300, 80));
  EXPECT_TRUE(factory_->undoRedo->isHidden());
}

TEST_F(ScreenCaptureSceneTest, ToolWindowsOnTheSecondScreenUseItsFrame) {
  openSelection(QRectF(2000, 300, 400, 300), secondScreen());
  // The second screen spans 1920 to 3200 in x and 56 to 1080 in y, so the same rules give 3200 -
  // 10 - 85 = 3105 and 56 + (1024 - 585) / 2 = 275.5.
  EXPECT_EQ(factory_->embedded->frame(), QRectF(3105, 275.5, 85, 585));
  EXPECT_EQ(factory_->annotation->frame(), QRectF(2000, 300, 400, 300));
  // The selection window works in coordinates of its own screen: 2000 - 1920 = 80 and 300 - 56 =
  // 244. The other windows keep global ones.
  EXPECT_EQ(factory_->selection->selectionRect(), QRectF(80, 244, 400, 300));
  // Toolbar centred under the selection, moved onto the second screen.
  EXPECT_EQ(factory_->toolbar->frame(), QRectF(1920, 228, 630, 68));
}

TEST_F(ScreenCaptureSceneTest, TheVerticalToolbarReplacesTheOthersNearTheScreenEdgesFadingOnce) {
  openSelection(QRectF(300, 300, 400, 300));
  // Opening the session may already have faded windows, so the counts start here and only
  // differences are compared.
  const int headerFades = factory_->header->fades;
  const int toolbarFades = factory_->toolbar->fades;
  const int embeddedFades = factory_->embedded->fades;

  factory_->selection->userMoves(QRectF(300, 760, 400, 300));  // top 20 points below the screen's top
  EXPECT_TRUE(factory_->header->isHidden());
  EXPECT_TRUE(factory_->toolbar->isHidden());
  EXPECT_FALSE(factory_->embedded->isHidden());
  // Still too close to the top, so nothing changes and nothing may fade.
  factory_->selection->userMoves(QRectF(300, 761, 400, 300));
  // The toolbar would stand at 40 - 4 - 68 = -32. The reason for the vertical toolbar changes from
  // the top edge to the bottom one, but the visible set of windows stays the same.
  factory_->selection->userMoves(QRectF(300, 40, 400, 300));  // toolbar below the screen
  EXPECT_FALSE(factory_->embedded->isHidden());
  factory_->selection->userMoves(QRectF(300, 300, 400, 300));
  EXPECT_FALSE(factory_->header->isHidden());
  EXPECT_FALSE(factory_->toolbar->isHidden());
  EXPECT_TRUE(factory_->embedded->isHidden());

  // One fade when the toolbars swap and one when they swap back; the two moves in between add
  // none.
  EXPECT_EQ(factory_->header->fades - headerFades, 2);
  EXPECT_EQ(factory_->toolbar->fades - toolbarFades, 2);
  EXPECT_EQ(factory_->embedded->fades - embeddedFades, 2);
}

TEST_F(ScreenCaptureSceneTest, FloatingDecidesTheWindowLevels) {
  openSelection(QRectF(100, 100, 400, 300));
  // Undo and redo fall to 0 with the large windows when not floating, although they are level with
  // the small ones when floating. The other three stay at 26 and rise to 27.
  const struct {
    const char* name;
    ScreenCaptureSceneWindow* window;
    int notFloating;
    int floating;
  } cases[] = {{"selection", factory_->selection, 0, 25}, {"annotation", factory_->annotation, 0, 25},
               {"toolbar", factory_->toolbar, 0, 25},     {"header", factory_->header, 0, 25},
               {"undoRedo", factory_->undoRedo, 0, 26},   {"sizeControl", factory_->sizeControl, 26, 27},
               {"ocr", factory_->ocr, 26, 27},            {"embedded", factory_->embedded, 26, 27}};
  scene().setIsFloating(false);
  for (const auto& c : cases) EXPECT_EQ(c.window->level(), c.notFloating) << c.name;
  scene().setIsFloating(true);
  for (const auto& c : cases) EXPECT_EQ(c.window->level(), c.floating) << c.name;

  // Windows closed before a capture are skipped.
  scene().prepareForCapture();
  scene().setIsFloating(false);
  EXPECT_EQ(factory_->selection->level(), 0);
}

TEST_F(ScreenCaptureSceneTest, TheOCRButtonShowsOnlyInScreenshotMode) {
  const struct {
    CaptureModeType mode;
    bool hidden;
  } cases[] = {{CaptureModeType::screenshot, false}, {CaptureModeType::screencast, true}, {CaptureModeType::gif, true}};
  for (const auto& c : cases) {
    // Has to come before opening, since the button's visibility is read right after the windows
    // are configured.
    inputSettings_->setCaptureModeType(c.mode);
    openSelection(QRectF(100, 100, 400, 300));
    EXPECT_EQ(factory_->ocr->ocrButtonHidden, c.hidden) << static_cast<int>(c.mode);
    scene().changeState(ScreenCaptureState::hidden);
  }
}

TEST_F(ScreenCaptureSceneTest, CamerasAndMicrophonesAreAskedForOnlyWhenChosenAndConnected) {
  // The identifiers match those chosen below. A device counts only if it is both chosen in the
  // settings and found among the connected ones.
  connectedDevices_ = {{QStringLiteral("cam"), QStringLiteral("Camera"), CaptureDeviceType::video},
                       {QStringLiteral("mic"), QStringLiteral("Microphone"), CaptureDeviceType::audio}};
  inputSettings_->setDevice(QStringLiteral("cam"), CaptureSettingKey::videoInput);
  inputSettings_->setDevice(QStringLiteral("mic"), CaptureSettingKey::audioInput);
  // The camera depends on the mode, the microphone does not: a screenshot session still asks for
  // audio, but not for video, and it removes the webcam overlay. The order of the requests is
  // checked too.
  const struct {
    CaptureModeType mode;
    std::vector<CaptureDeviceType> asked;
    bool webcamRemoved;
  } cases[] = {{CaptureModeType::screencast, {CaptureDeviceType::video, CaptureDeviceType::audio}, false},
               {CaptureModeType::screenshot, {CaptureDeviceType::audio}, true}};
  for (const auto& c : cases) {
    inputSettings_->setCaptureModeType(c.mode);
    permissions_->requested.clear();
    // Hiding the scene at the end of the previous round logs webcam.remove as well, which would
    // spoil the check below.
    journal_.calls.clear();
    openSelection(QRectF(100, 100, 400, 300));
    EXPECT_EQ(permissions_->requested, c.asked) << static_cast<int>(c.mode);
    EXPECT_EQ(journal_.has("webcam.remove"), c.webcamRemoved) << static_cast<int>(c.mode);
    scene().changeState(ScreenCaptureState::hidden);
  }
}

TEST_F(ScreenCaptureSceneTest, ASelectionWindowWithoutAScreenIsReportedAndConfigured) {
  // Read when the factory makes the window, hence set before opening.
  factory_->selectionWindowHasNoScreen = true;
  openSelection(QRectF(100, 100, 400, 300));
  EXPECT_THAT(nonFatalErrors_, ElementsAre(QStringLiteral(
                                   "ScreenCaptureSceneError: ScreenCaptureSceneError: Selection Window Screen Unavailable")));
  // The error is reported but does not stop the setup: the annotation window still lands on the
  // selection.
  EXPECT_EQ(factory_->annotation->frame(), QRectF(100, 100, 400, 300));
}

TEST_F(ScreenCaptureSceneTest, ExperimentalDisplaySupportCentresAnImageOfAnotherRatio) {
  settings_->setExperimentalDisplaySupport(true);
  scene().showSelection(QRectF(100, 100, 1440, 900), mainScreen(), image(1000, 1000), InitialImageMode::part);
  // The square image does not fit the 1440 by 900 area, so its own size is used, centred on the
  // screen and not on the rectangle passed in: 960 - 500 = 460 and 540 - 500 = 40.
  EXPECT_EQ(scene().framesManager().captureFrame(), QRectF(460, 40, 1000, 1000));
}

// ---------------------------------------------------------------- annotation mode

TEST_F(ScreenCaptureSceneTest, AnnotationModeSendsAnnotateOnEachSwitchOn) {
  scene().start({image(400, 300), QRectF(100, 100, 400, 300), std::nullopt, 0, ScreenshotTrigger::CLI});
  // Set after the start, so it counts the switches alone. Of the four calls, two go from off to
  // on.
  EXPECT_CALL(*analytics_, track(ActionType::annotate, _)).Times(2);
  scene().setIsAnnotationModeEnabled(true);
  scene().setIsAnnotationModeEnabled(true);  // already on: nothing
  scene().setIsAnnotationModeEnabled(false);
  scene().setIsAnnotationModeEnabled(true);
}

TEST_F(ScreenCaptureSceneTest, AnnotationModeMovesTheMouseToTheAnnotationWindow) {
  // Chosen before annotating is switched on, because that is when the default tool is handed to
  // the overlay.
  settings_->setDefaultAnnotationMode(AnnotationMode::pen);
  openSelection(QRectF(100, 100, 400, 300));
  scene().setIsAnnotationModeEnabled(true);
  // The two windows cover the same area, so exactly one of them may take the mouse: the overlay
  // while annotating, the selection otherwise.
  EXPECT_TRUE(factory_->selection->ignoresMouseEvents);
  EXPECT_FALSE(factory_->annotation->ignoresMouseEvents);
  EXPECT_EQ(factory_->annotation->annotationMode, AnnotationMode::pen);
  EXPECT_TRUE(journal_.has("selection.removeKnobs"));
  EXPECT_TRUE(journal_.has("webcam.removeKnobs"));

  scene().setIsAnnotationModeEnabled(false);
  EXPECT_FALSE(factory_->selection->ignoresMouseEvents);
  EXPECT_TRUE(factory_->annotation->ignoresMouseEvents);
  // No tool at all, rather than the default one, is what tells the overlay that annotating is off.
  EXPECT_EQ(factory_->annotation->annotationMode, std::nullopt);
  EXPECT_TRUE(journal_.has("toolbar.resetAnnotationTools"));
  EXPECT_TRUE(journal_.has("embedded.resetAnnotationTools"));
}

TEST_F(ScreenCaptureSceneTest, TheOverlayGetsTheFiveColoursWithTheirDigits) {
  openSelection(QRectF(100, 100, 400, 300));
  const std::vector<AnnotationColor>& colors = factory_->annotation->colors;
  // An assertion that stops the test, since the loop below indexes five entries.
  ASSERT_EQ(colors.size(), 5u);
  const struct {
    ModelColor color;
    HotKeyChar key;
  } wanted[] = {{ModelColor::orange, HotKeyChar::one},
                {ModelColor::yellow, HotKeyChar::two},
                {ModelColor::green, HotKeyChar::three},
                {ModelColor::fuschia, HotKeyChar::four},
                {ModelColor::violet, HotKeyChar::five}};
  // Identifiers count from 0 while the keys count from 1, so identifier 3 belongs to the digit
  // four.
  for (int id = 0; id < 5; ++id) {
    EXPECT_EQ(colors[id].id, id);
    EXPECT_EQ(colors[id].color, wanted[id].color);
    EXPECT_EQ(colors[id].hotkey, wanted[id].key);
  }
}

TEST_F(ScreenCaptureSceneTest, AColourOfTheOverlaysMenuTurnsAnnotatingOnWithTheCurrentTool) {
  settings_->setDefaultAnnotationMode(AnnotationMode::pen);
  openSelection(QRectF(100, 100, 400, 300));
  // Nobody has switched annotating on; picking a colour must do that first and then select tool
  // and colour.
  scene().annotationMenuDidSelectColor(3);
  EXPECT_FALSE(factory_->annotation->ignoresMouseEvents) << "annotating is on";
  EXPECT_EQ(factory_->annotation->annotationMode, AnnotationMode::pen);
  // Both toolbars are told, because either may become the visible one as the selection moves.
  EXPECT_TRUE(journal_.has("toolbar.selectAnnotationTool.pen"));
  EXPECT_TRUE(journal_.has("embedded.selectAnnotationTool.pen"));
  EXPECT_TRUE(journal_.has("annotation.selectColor.3"));
  // A tool of the menu becomes the session's tool and default.
  scene().annotationMenuRequests()->didSelectMenuTool(AnnotationMode::highlight);
  EXPECT_EQ(factory_->annotation->annotationMode, AnnotationMode::highlight);
  // Stored as the default too, so annotating begins with this tool the next time it is switched
  // on.
  EXPECT_EQ(settings_->defaultAnnotationMode(), AnnotationMode::highlight);
}

TEST_F(ScreenCaptureSceneTest, AnnotationBackgroundIsCapturedOnceAndPublishedUnlessSolidColour) {
  // The setting decides only whether the background is published. The captured image itself
  // reaches the overlay in both rounds.
  for (const bool solidColor : {false, true}) {
    settings_->setSolidColorForObfuscateTool(solidColor);
    areaCaptures_.clear();
    openSelection(QRectF(100, 100, 400, 300), secondScreen());
    scene().setIsAnnotationModeEnabled(true);
    ASSERT_EQ(areaCaptures_.size(), 1u);
    const ScreenshotInput& input = areaCaptures_[0].input;
    EXPECT_EQ(input.originalFrame, QRectF(100, 100, 400, 300));
    // The flip uses the main screen's height even though the second screen is selected: 1080 - 100
    // - 300 = 680. Its own height of 1024 would give another result.
    EXPECT_EQ(input.quartzConvertedFrame, QRectF(100, 680, 400, 300));
    EXPECT_EQ(input.mainScreenID, 1u);
    EXPECT_EQ(input.screenId, 2u);
    areaCaptures_[0].completion(CaptureResult<ScreenshotData>::success({image(400, 300), {}, {}}));
    EXPECT_EQ(factory_->annotation->image.size(), QSize(400, 300));
    // With a solid colour the tool needs no picture underneath, so the background stays null.
    EXPECT_EQ(factory_->annotation->background.isNull(), solidColor);

    // The image is there: switching on again captures nothing.
    scene().setIsAnnotationModeEnabled(false);
    scene().setIsAnnotationModeEnabled(true);
    EXPECT_EQ(areaCaptures_.size(), 1u);
    scene().changeState(ScreenCaptureState::hidden);
  }
}

TEST_F(ScreenCaptureSceneTest, AFailedAnnotationBackgroundIsShownAndAnnotationStaysOn) {
  openSelection(QRectF(100, 100, 400, 300));
  scene().setIsAnnotationModeEnabled(true);
  ASSERT_EQ(areaCaptures_.size(), 1u);
  // The failure arrives after annotating is already on; it is shown to the user and leaves the
  // mode as it is.
  areaCaptures_[0].completion(
      CaptureResult<ScreenshotData>::failure(ScreenshotCapturerError::cantCaptureImage()));
  EXPECT_THAT(alerts_->messages,
              ElementsAre(QStringLiteral(
                  "Error taking screenshot while switching to annotation mode. Description: Can't capture screen image")));
  EXPECT_TRUE(scene().isAnnotationModeEnabled());
  EXPECT_TRUE(factory_->annotation->image.isNull());
}

// ---------------------------------------------------------------- screenshot geometry

TEST_F(ScreenCaptureSceneTest, ScreenshotFrameFollowsTheAnnotationWindowAndTheQuality) {
  openSelection(QRectF(100, 100, 400, 300));
  // Medium halves the picture only where there are pixels to spare: scale 2 at factor 2, but 1 at
  // factor 1. Large keeps scale 1.
  const struct {
    ScreenshotSize quality;
    double scaleFactor;
    int scale;
  } cases[] = {{ScreenshotSize::large, 2.0, 1}, {ScreenshotSize::medium, 2.0, 2}, {ScreenshotSize::medium, 1.0, 1}};
  for (const auto& c : cases) {
    inputSettings_->setScreenshotQuality(c.quality);
    Screen main = mainScreen();
    main.backingScaleFactor = c.scaleFactor;
    // Resolution follows the factor, 144 at factor 2, and the expected dpi is derived from it.
    main.resolution = QSizeF(72.0 * c.scaleFactor, 72.0 * c.scaleFactor);
    // The old session must end before the screens are exchanged, or the opening below would be
    // ignored and the old screen kept.
    scene().changeState(ScreenCaptureState::hidden);
    screens_->setScreens({main, secondScreen()});
    openSelection(QRectF(100, 100, 400, 300), main);
    const CaptureResult<ScreenshotInput> input = scene().screenshotFrame();
    ASSERT_TRUE(input);
    EXPECT_EQ(input.value().originalFrame, QRectF(100, 100, 400, 300));
    EXPECT_EQ(input.value().quartzConvertedFrame, QRectF(100, 680, 400, 300));
    EXPECT_EQ(input.value().screenScaleFactor, c.scaleFactor);
    EXPECT_EQ(input.value().scale, c.scale);
    // The three rows give 144 / 1 = 144, 144 / 2 = 72 and 72 / 1 = 72.
    EXPECT_EQ(input.value().dpi, QSizeF(72.0 * c.scaleFactor / c.scale, 72.0 * c.scaleFactor / c.scale));
  }
}

TEST_F(ScreenCaptureSceneTest, ScreenshotFrameNamesWhatIsMissing) {
  // No session yet, hence no selected screen; a window that has lost its screen gives the same
  // answer further down.
  EXPECT_EQ(scene().screenshotFrame().errorDescription(), QStringLiteral("Selected screen can't be found"));
  openSelection(QRectF(100, 100, 400, 300));
  factory_->selection->hasNoScreen = true;
  EXPECT_EQ(scene().screenshotFrame().errorDescription(), QStringLiteral("Selected screen can't be found"));
  // The selection window still has no screen, so both are missing now, and the missing base screen
  // is the one named.
  screens_->setScreens({secondScreen()});
  EXPECT_EQ(scene().screenshotFrame().errorDescription(), QStringLiteral("Base screen can't be found"));
}

// ---------------------------------------------------------------- capture and close

TEST_F(ScreenCaptureSceneTest, PrepareForCaptureClosesTheSmallWindowsThenCompletesLater) {
  openSelection(QRectF(100, 100, 400, 300));
  int completed = 0;
  scene().prepareForCapture([&completed] { ++completed; });
  for (const char* window : {"undoRedo", "sizeControl", "embedded", "ocr"}) {
    EXPECT_EQ(journal_.count(std::string(window) + ".close"), 1) << window;
  }
  for (const char* window : {"selection", "toolbar", "header", "annotation"}) {
    EXPECT_EQ(journal_.count(std::string(window) + ".close"), 0) << window;
  }
  EXPECT_TRUE(journal_.has("annotation.deselectAll"));
  ASSERT_EQ(tasks_.size(), 1u);
  // The completion waits for this task, so the closes above have been made well before the caller
  // is told to capture.
  EXPECT_EQ(tasks_[0].delay, std::chrono::milliseconds(100));
  EXPECT_EQ(completed, 0);
  runTasks();
  EXPECT_EQ(completed, 1);

  // A second request while the first is under way: ignored, so nothing is
  // shared twice.
  scene().prepareForCapture([&completed] { ++completed; });
  runTasks();
  EXPECT_EQ(completed, 1);

  // After the session, a new one captures again.
  scene().changeState(ScreenCaptureState::hidden);
  openSelection(QRectF(100, 100, 400, 300));
  scene().prepareForCapture([&completed] { ++completed; });
  runTasks();
  EXPECT_EQ(completed, 2);
}

TEST_F(ScreenCaptureSceneTest, TheOCRButtonPreparesTheCaptureOnce) {
  openSelection(QRectF(100, 100, 400, 300));
  // A copy of the handler: the first press closes the OCR window, so the second must not be made
  // through it.
  auto pressed = factory_->ocr->pressed;
  ASSERT_TRUE(pressed);
  pressed();
  pressed();
  ASSERT_EQ(tasks_.size(), 1u);
  runTasks();
  // The one task carries the session to its end.
  EXPECT_EQ(scene().state(), ScreenCaptureState::hidden);
}

TEST_F(ScreenCaptureSceneTest, APrepareCompletionAfterTheSceneIsGoneDoesNothing) {
  openSelection(QRectF(100, 100, 400, 300));
  int completed = 0;
  scene().prepareForCapture([&completed] { ++completed; });
  // The task is still queued when the scene goes, so running it must neither touch the scene nor
  // call the completion.
  scene_.reset();
  runTasks();
  EXPECT_EQ(completed, 0);
}

TEST_F(ScreenCaptureSceneTest, CloseHeaderAndSizeControlLeavesTheRest) {
  openSelection(QRectF(100, 100, 400, 300));
  scene().closeHeaderAndSizeControl();
  // The scene lets go of the controllers instead of merely closing them, which is why hiding it
  // later does not close the header a second time.
  EXPECT_EQ(scene().selectionHeaderWindowController(), nullptr);
  EXPECT_EQ(scene().sizeControlWindowController(), nullptr);
  EXPECT_NE(scene().toolbarWindowController(), nullptr);
  scene().changeState(ScreenCaptureState::hidden);
  EXPECT_EQ(journal_.count("header.close"), 1);
}

}  // namespace
}  // namespace kelvo::test
