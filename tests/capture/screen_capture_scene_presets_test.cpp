/*
 * Drives the capture scene through fake windows and checks how size presets reshape the selection.
 * A chosen preset or a double click goes to the scene, which hands the reshape to the fake
 * selection as a pending animation; the test ends it by hand and then reads the resulting frame.
 * Three pieces of state are compared along the way: the current preset, the stored preset and the
 * latest selection. The stored values outlive a session, so tests that open several sessions clear
 * or set them in between.
 */
#include "screen_capture_scene_fakes.h"

#include "capture/selection_preset_processor.h"

namespace kelvo::test {
namespace {

// Adds shorthand for the two ways of reshaping and for reading the result. Tests that need to look
// at the scene while an animation is pending call the scene directly instead of using choose().
class ScreenCaptureScenePresetsTest : public ScreenCaptureSceneTest {
 protected:
  // Chooses `preset` and lets the selection's animation end.
  void choose(SelectionPresetType preset) {
    scene().sizeControlDidSelectPreset(preset);
    finishAnimations();
  }
  void doubleClick() {
    factory_->selection->userDoubleClicks();
    finishAnimations();
  }
  // Runs until the queue is empty, so several overlapping reshapes are all brought to their end.
  void finishAnimations() {
    while (!factory_->selection->animations.empty()) factory_->selection->finishAnimation();
  }
  // Reads the scene's own idea of the captured area, which the first test compares with the fake
  // window's rectangle.
  QRectF selection() { return scene().framesManager().captureFrame(); }
  // Empty when nothing has been stored, which differs from a stored value; the text is the
  // preset's raw name, such as p_1_1.
  std::optional<QString> storedPreset() const { return defaults_->stringForKey(settings_keys::selectionPresetType); }
};

// A ratio preset keeps the height and the horizontal centre and computes the width. From (500,
// 100, 700, 480), 9:16 gives a width of 480 * 9 / 16 = 270 around x = 850, so the left edge is
// 715. If the result leaves the screen, as with 1600 around 1150, which ends at 1950 on a
// 1920-wide screen, the preset is fitted to the screen instead.
TEST_F(ScreenCaptureScenePresetsTest, RatioPresetsKeepTheHeightOrFitTheScreen) {
  const struct {
    const char* name;
    SelectionPresetType preset;
    QRectF from;
    QRectF to;
  } cases[] = {
      {"16:9 fits", SelectionPresetType::p_16_9, QRectF(200, 100, 1200, 900), QRectF(0, 100, 1600, 900)},
      {"16:9 too wide", SelectionPresetType::p_16_9, QRectF(1000, 100, 300, 900),
       SelectionPresetProcessor::apply(16, 9, QRectF(0, 0, 1920, 1080))},
      {"1:1", SelectionPresetType::p_1_1, QRectF(500, 100, 700, 400), QRectF(650, 100, 400, 400)},
      {"9:16", SelectionPresetType::p_9_16, QRectF(500, 100, 700, 480), QRectF(715, 100, 270, 480)},
      {"free keeps the shape", SelectionPresetType::freeform, QRectF(500, 100, 700, 480), QRectF(500, 100, 700, 480)},
  };
  for (const auto& c : cases) {
    openSelection(c.from);
    choose(c.preset);
    EXPECT_EQ(selection(), c.to) << c.name;
    EXPECT_EQ(factory_->selection->selectionRect(), c.to) << c.name;
    EXPECT_EQ(presets_->currentPresetType(), c.preset) << c.name;
    if (c.preset == SelectionPresetType::freeform) {
      EXPECT_FALSE(storedPreset()) << c.name << ": free shapes are not stored";
    } else {
      EXPECT_EQ(storedPreset(), rawValue(c.preset)) << c.name;
      // What is remembered is the shape before the preset, so that a later double click can return
      // to it.
      EXPECT_EQ(settings_->latestSelection(), c.from) << c.name;
    }
    // Hiding comes before the removals because ending a session stores its selection. The other
    // way round, the next case would start with this one's.
    scene().changeState(ScreenCaptureState::hidden);
    defaults_->remove(settings_keys::selectionPresetType);
    defaults_->remove(settings_keys::latestSelection);
  }
}

// The screen to fit is taken from the selection, not from the mouse, which is put on another
// screen and then on none.
TEST_F(ScreenCaptureScenePresetsTest, PresetsFitTheSelectionsOwnScreenWhereverTheMouseIs) {
  openSelection(QRectF(2000, 100, 400, 900), secondScreen());
  screens_->setMouseLocation(QPointF(960, 540));  // on the main screen
  choose(SelectionPresetType::p_16_9);
  // 1600 x 900 does not fit the 1280-wide second screen: the largest 16:9 of it.
  EXPECT_EQ(selection(), SelectionPresetProcessor::apply(16, 9, secondScreen().frame));
  // The second screen begins at x = 1920, so a smaller value would mean the selection had jumped
  // to the main one.
  EXPECT_GE(selection().x(), 1920);

  screens_->setMouseLocation(QPointF(-100, -100));  // on no screen at all
  choose(SelectionPresetType::p_1_1);
  EXPECT_EQ(selection().width(), selection().height());
}

TEST_F(ScreenCaptureScenePresetsTest, FullScreenTwiceReturnsToTheLastSelection) {
  openSelection(QRectF(100, 100, 400, 300), secondScreen());
  choose(SelectionPresetType::fullScreen);
  EXPECT_EQ(selection(), secondScreen().frame);
  // With the selection covering its screen, the header and the bottom toolbar are put away.
  EXPECT_TRUE(factory_->header->isHidden());
  EXPECT_TRUE(factory_->toolbar->isHidden());
  // Choosing full screen while it is already applied works as a toggle back to the remembered
  // shape.
  choose(SelectionPresetType::fullScreen);
  EXPECT_EQ(selection(), QRectF(100, 100, 400, 300));
}

TEST_F(ScreenCaptureScenePresetsTest, FullScreenTwiceWithNothingRememberedStaysFullScreen) {
  openSelection(secondScreen().frame, secondScreen());
  // Drops anything queued by opening the session, so the check below concerns the preset alone.
  factory_->selection->animations.clear();
  // Called directly because choose() would empty the queue and hide an unwanted animation.
  scene().sizeControlDidSelectPreset(SelectionPresetType::fullScreen);
  EXPECT_TRUE(factory_->selection->animations.empty());
  EXPECT_EQ(selection(), secondScreen().frame);
}

TEST_F(ScreenCaptureScenePresetsTest, DoubleClicksSwapBetweenThePresetAndTheFreeShape) {
  openSelection(QRectF(500, 100, 700, 400));
  choose(SelectionPresetType::p_1_1);
  ASSERT_EQ(selection(), QRectF(650, 100, 400, 400));

  doubleClick();
  EXPECT_EQ(selection(), QRectF(500, 100, 700, 400));
  EXPECT_EQ(presets_->currentPresetType(), SelectionPresetType::freeform);
  // The stored preset survives the switch to the free shape; the next double click takes the shape
  // to return to from it.
  EXPECT_EQ(storedPreset(), QStringLiteral("p_1_1"));

  doubleClick();
  EXPECT_EQ(selection(), QRectF(650, 100, 400, 400));
  EXPECT_EQ(presets_->currentPresetType(), SelectionPresetType::p_1_1);

  // A third double click shows that the swap keeps both shapes and doesn't wear out after one
  // round.
  doubleClick();
  EXPECT_EQ(selection(), QRectF(500, 100, 700, 400));
}

TEST_F(ScreenCaptureScenePresetsTest, DoubleClickInFreeShapeWithNothingRememberedAppliesTheStoredPreset) {
  // Stored before the session opens, while the selection itself still starts out in the free
  // shape.
  settings_->setSelectionPresetType(SelectionPresetType::p_1_1);
  openSelection(QRectF(500, 100, 700, 400));
  // The precondition of this case: without a remembered shape, the double click has only the
  // stored preset to go by.
  ASSERT_FALSE(settings_->latestSelection());
  doubleClick();
  EXPECT_EQ(selection(), QRectF(650, 100, 400, 400));
  EXPECT_EQ(presets_->currentPresetType(), SelectionPresetType::p_1_1);
  // Applying the preset also remembers the free shape it replaced, so the next double click has a
  // way back.
  EXPECT_EQ(settings_->latestSelection(), QRectF(500, 100, 700, 400));
}

TEST_F(ScreenCaptureScenePresetsTest, DoubleClickOnAPresetWithNothingRememberedDoesNothing) {
  openSelection(QRectF(500, 100, 700, 400));
  // Sets the current preset without reshaping, so no earlier shape is remembered and there is
  // nothing to return to.
  presets_->setCurrentPresetType(SelectionPresetType::p_16_9);
  doubleClick();
  EXPECT_EQ(selection(), QRectF(500, 100, 700, 400));
  EXPECT_EQ(presets_->currentPresetType(), SelectionPresetType::p_16_9);
}

TEST_F(ScreenCaptureScenePresetsTest, ASelectionRememberedOnAnotherScreenIsNotAppliedByADoubleClick) {
  // A session on the second screen ends and is remembered.
  openSelection(QRectF(2000, 200, 500, 300), secondScreen());
  // Ending the session is what stores its selection, as the next line checks.
  scene().changeState(ScreenCaptureState::hidden);
  ASSERT_EQ(settings_->latestSelection(), QRectF(2000, 200, 500, 300));

  // The next one is on the first screen: neither its free shape nor a preset
  // shape jumps to the other screen.
  openSelection(QRectF(500, 100, 700, 400));
  doubleClick();
  EXPECT_EQ(selection(), QRectF(500, 100, 700, 400));
  EXPECT_EQ(scene().framesManager().captureFrame(), QRectF(500, 100, 700, 400));
  choose(SelectionPresetType::p_1_1);
  ASSERT_EQ(selection(), QRectF(650, 100, 400, 400));
  // Choosing the preset has just remembered the free shape of this screen, so the other screen's
  // rectangle is put back to set up the case.
  settings_->setLatestSelection(QRectF(2000, 200, 500, 300));
  doubleClick();
  EXPECT_EQ(selection(), QRectF(650, 100, 400, 400));
  EXPECT_EQ(presets_->currentPresetType(), SelectionPresetType::p_1_1);
  EXPECT_EQ(settings_->latestSelection(), QRectF(2000, 200, 500, 300)) << "it stays for its own screen";

  // On its own screen it is applied as before.
  scene().changeState(ScreenCaptureState::hidden);
  // Set after hiding, since hiding remembers the ended session's own selection and would overwrite
  // it.
  settings_->setLatestSelection(QRectF(2000, 200, 500, 300));
  openSelection(QRectF(2100, 300, 400, 200), secondScreen());
  doubleClick();
  EXPECT_EQ(selection(), QRectF(2000, 200, 500, 300));
}

// Runs on both screens, as the whole screen must be recognised by the selection's own frame.
TEST_F(ScreenCaptureScenePresetsTest, DraggingOntoTheWholeScreenSwitchesToFullScreen) {
  for (const Screen& screen : {mainScreen(), secondScreen()}) {
    defaults_->remove(settings_keys::selectionPresetType);
    openSelection(QRectF(screen.frame.x() + 10, 100, 400, 300), screen);
    screens_->setMouseLocation(QPointF(-100, -100));  // the mouse does not decide
    factory_->selection->userMoves(screen.frame);
    EXPECT_EQ(storedPreset(), QStringLiteral("fullScreen")) << screen.id.toStdString();
    EXPECT_EQ(presets_->currentPresetType(), SelectionPresetType::fullScreen);

    // Moving away changes only the current preset back to the free shape.
    factory_->selection->userMoves(QRectF(screen.frame.x() + 10, 100, 400, 300));
    EXPECT_EQ(presets_->currentPresetType(), SelectionPresetType::freeform);
    EXPECT_EQ(storedPreset(), QStringLiteral("fullScreen")) << "dragging away stores nothing";
    scene().changeState(ScreenCaptureState::hidden);
    // Puts the mouse back on the main screen, so the next round doesn't open with it off every
    // screen.
    screens_->setMouseLocation(QPointF(960, 540));
  }
}

// Covering the screen switches to full screen from the free shape, but a ratio that is already
// chosen wins and nothing is stored.
TEST_F(ScreenCaptureScenePresetsTest, ARatioPresetStaysWhenTheSelectionCoversTheScreen) {
  openSelection(QRectF(100, 100, 400, 300));
  presets_->setCurrentPresetType(SelectionPresetType::p_16_9);
  factory_->selection->userMoves(mainScreen().frame);
  EXPECT_EQ(presets_->currentPresetType(), SelectionPresetType::p_16_9);
  EXPECT_FALSE(storedPreset());
}

TEST_F(ScreenCaptureScenePresetsTest, DuringTheAnimationEscapeAndTheSizeControlRest) {
  openSelection(QRectF(500, 100, 700, 400));
  // The animation is left pending on purpose; the checks that follow describe the time before its
  // completion runs.
  scene().sizeControlDidSelectPreset(SelectionPresetType::p_1_1);
  EXPECT_FALSE(escapeHotKey());
  EXPECT_FALSE(factory_->sizeControl->isEnabled);
  EXPECT_TRUE(factory_->sizeControl->isHidden());
  EXPECT_TRUE(journal_.has("annotation.unregisterHotKeys"));
  EXPECT_TRUE(journal_.has("selection.removeFrozenImage"));
  EXPECT_EQ(scene().state(), ScreenCaptureState::selection);

  // The completion undoes the pause: Escape, the size control and the overlay's keys all come
  // back.
  finishAnimations();
  EXPECT_TRUE(escapeHotKey());
  EXPECT_TRUE(factory_->sizeControl->isEnabled);
  EXPECT_FALSE(factory_->sizeControl->isHidden());
  EXPECT_TRUE(journal_.has("annotation.registerHotKeys"));
  pressEscape();
  EXPECT_EQ(scene().state(), ScreenCaptureState::hidden);
}

TEST_F(ScreenCaptureScenePresetsTest, TwoOverlappingReshapesEachRestoreEscape) {
  openSelection(QRectF(500, 100, 700, 400));
  scene().sizeControlDidSelectPreset(SelectionPresetType::p_1_1);
  scene().sizeControlDidSelectPreset(SelectionPresetType::p_16_9);
  // Both reshapes are pending at once, so there are two completions to run.
  ASSERT_EQ(factory_->selection->animations.size(), 2u);
  factory_->selection->finishAnimation();
  EXPECT_TRUE(escapeHotKey());
  // The later completion finds Escape already registered and must leave it so.
  factory_->selection->finishAnimation();
  EXPECT_TRUE(escapeHotKey());
}

TEST_F(ScreenCaptureScenePresetsTest, AnAnimationEndingAfterTheSessionRegistersNothing) {
  openSelection(QRectF(500, 100, 700, 400));
  scene().sizeControlDidSelectPreset(SelectionPresetType::p_1_1);
  // A copy is kept, so the completion can still be run after the session has ended, whatever
  // happens to the queue.
  auto completion = factory_->selection->animations.front();
  scene().changeState(ScreenCaptureState::hidden);
  completion();
  EXPECT_FALSE(escapeHotKey()) << "Escape must stay free once the session is over";
}

TEST_F(ScreenCaptureScenePresetsTest, ToolWindowsFollowAReshapeOnTheSecondScreen) {
  openSelection(QRectF(2000, 100, 400, 300), secondScreen());
  choose(SelectionPresetType::p_1_1);
  // The height of 300 is kept and the centre stays at 2200, so the left edge is 2200 - 150 = 2050.
  const QRectF square(2050, 100, 300, 300);
  ASSERT_EQ(selection(), square);
  EXPECT_EQ(factory_->annotation->frame(), square);
  // The 28 by 28 control stands 5 inside the lower right corner: 2350 - 5 - 28 = 2317 and 400 - 5
  // - 28 = 367.
  EXPECT_EQ(factory_->sizeControl->frame(), QRectF(2317, 367, 28, 28));
}

TEST_F(ScreenCaptureScenePresetsTest, TheWebcamFollowsTheSelection) {
  // Sticky gets the whole square. Duet gets its left half, reaching 1.5 beyond the outer edges: x
  // is 650 - 1.5, the width 200 + 1.5 and the height 400 + 3.
  const struct {
    WebcamSceneMode mode;
    QRectF frame;
  } cases[] = {{WebcamSceneMode::sticky, QRectF(650, 100, 400, 400)},
               {WebcamSceneMode::duet, QRectF(648.5, 98.5, 201.5, 403)}};
  for (const auto& c : cases) {
    // The mode is set before the session opens, so that the webcam is made with it.
    factory_->webcamMode = c.mode;
    openSelection(QRectF(500, 100, 700, 400));
    scene().sizeControlDidSelectPreset(SelectionPresetType::p_1_1);
    // Checked before the animation ends: the webcam is given its final frame and the duration at
    // the start, so it moves along with the selection.
    EXPECT_EQ(factory_->webcam->lastFrame, c.frame);
    EXPECT_EQ(factory_->webcam->lastAnimation, std::chrono::milliseconds(300));
    finishAnimations();
    scene().changeState(ScreenCaptureState::hidden);
  }
}

}  // namespace
}  // namespace kelvo::test
