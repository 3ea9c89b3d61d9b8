/*
 * Checks the arithmetic that places the capture rectangle, its toolbar and the ratio presets, and
 * the small objects that remember a selection. Tables of rectangles run through static functions
 * first; then an instance shows how a selected screen and a capture frame feed the same
 * calculations. No window or real display is involved, as screens are plain values built from a
 * rectangle. In these coordinates y grows upwards, so a smaller y lies lower on the screen.
 */
#include "capture/previous_selection_manager.h"
#include "capture/screen_capture_scene_frames_manager.h"
#include "capture/selection_preset_processor.h"
#include "capture/selection_presets_manager.h"
#include "core/raw_value.h"
#include "core/selection_preset_type.h"

#include <gtest/gtest.h>

namespace kelvo {
namespace {

// Starts at the origin, so a right or top edge equals the width or height. Screens with another
// origin are in the tables to catch code that relies on this.
const QRectF mainFrame(0, 0, 1440, 900);

// Only the frame differs between the screens made here; the id is the same for all, so they can't
// be told apart by it.
Screen screenWithFrame(const QRectF& frame) {
  Screen screen;
  screen.id = QStringLiteral("DUMMY0");
  screen.name = screen.id;
  screen.frame = frame;
  screen.visibleFrame = frame;
  return screen;
}

// The toolbar is always 630x68. For the first case x = 400 + 600 / 2 - 630 / 2 = 385 and y = 500 -
// 4 - 68 = 428. In the third, x would be 1035 and the right edge 1665, so x becomes 1440 - 630 =
// 810. In the last, 1235 lies left of that screen and becomes 1440, while y = 10 - 72 = -62 is
// kept.
TEST(ScreenCaptureSceneFramesManagerTest, ToolbarHangsUnderTheSelectionAndStaysOnTheScreenSideways) {
  const struct {
    QRectF capture;
    QRectF screen;
    QRectF toolbar;
  } cases[] = {
      // Centred 4 points under the selection.
      {{400, 500, 600, 100}, mainFrame, {385, 428, 630, 68}},
      // Left overflow (x = -115) starts at the screen's left edge.
      {{100, 500, 200, 100}, mainFrame, {0, 428, 630, 68}},
      // Right overflow ends at the screen's right edge.
      {{1300, 300, 100, 50}, mainFrame, {810, 228, 630, 68}},
      // A screen right of the main one; the height is never corrected.
      {{1500, 10, 100, 100}, {1440, 0, 1280, 1024}, {1440, -62, 630, 68}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ScreenCaptureSceneFramesManager::toolbarFrame(c.capture, c.screen), c.toolbar) << c.capture.x();
  }
}

// The size never changes, only the position, and each axis is handled by itself. The second case
// ends at 1500 and 950, which is 60 and 50 too far, so it moves to 1340 and 800. For x = -10 and
// width 2000, the near edge gives 0 and the overflow of 1990 - 1440 = 550 then gives -550.
TEST(ScreenCaptureSceneFramesManagerTest, ValidatedFrameMovesTheRectangleOntoTheScreen) {
  const struct {
    QRectF rect;
    QRectF screen;
    QRectF validated;
  } cases[] = {
      {{-20, 10, 100, 100}, mainFrame, {0, 10, 100, 100}},
      {{1400, 850, 100, 100}, mainFrame, {1340, 800, 100, 100}},
      {{200, 300, 100, 100}, mainFrame, {200, 300, 100, 100}},
      {{0, 0, 1440, 900}, mainFrame, {0, 0, 1440, 900}},
      {{-5, -7, 100, 100}, mainFrame, {0, 0, 100, 100}},
      // Wider or taller than the screen: moved to the near edge when it
      // starts before it, then back by its overflow at the far edge, both
      // counted from the given rectangle; it stays partly outside.
      {{-10, 100, 2000, 100}, mainFrame, {-550, 100, 2000, 100}},
      {{500, 100, 2000, 100}, mainFrame, {-560, 100, 2000, 100}},
      {{100, 50, 100, 1000}, mainFrame, {100, -100, 100, 1000}},
      {{100, -300, 100, 1000}, mainFrame, {100, 0, 100, 1000}},
      // A screen away from the origin.
      {{1400, 1000, 200, 100}, {1440, 0, 1280, 1024}, {1440, 924, 200, 100}},
      {{1000, 0, 1300, 100}, {1440, 0, 1280, 1024}, {1440, 0, 1300, 100}},
  };
  for (const auto& c : cases) {
    const QRectF validated = ScreenCaptureSceneFramesManager::validatedFrame(c.rect, c.screen);
    EXPECT_EQ(validated, c.validated) << c.rect.x() << "," << c.rect.y() << " " << c.rect.width() << "x"
                                      << c.rect.height();
  }
}

// Touching an edge still counts as inside: 1340 + 100 = 1440 is valid, while 1341 ends one point
// too far. The same holds for 800 and 801 in height.
TEST(ScreenCaptureSceneFramesManagerTest, IsValidFrameAcceptsOnlyRectanglesWhollyOnTheScreen) {
  const struct {
    QRectF rect;
    bool valid;
  } cases[] = {
      {{0, 0, 1440, 900}, true},       {{10, 10, 100, 100}, true},   {{-1, 10, 100, 100}, false},
      {{1341, 10, 100, 100}, false},   {{10, -1, 100, 100}, false},  {{10, 801, 100, 100}, false},
      {{1340, 800, 100, 100}, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ScreenCaptureSceneFramesManager::isValidFrame(c.rect, mainFrame), c.valid) << c.rect.x() << ","
                                                                                          << c.rect.y();
  }
}

TEST(ScreenCaptureSceneFramesManagerTest, MainFrameComesFromTheSelectedScreenUnlessMocked) {
  ScreenCaptureSceneFramesManager frames;
  EXPECT_FALSE(frames.isMocked());
  EXPECT_EQ(frames.captureFrame(), QRectF());
  // Empty before the first frame is set, which differs from the zero rectangle it holds after
  // that.
  EXPECT_FALSE(frames.lastCaptureFrame());
  EXPECT_EQ(frames.webcamSize(), QSizeF(120, 120));
  frames.setSelectedScreen(screenWithFrame({1440, 0, 1280, 1024}));
  EXPECT_EQ(frames.mainFrame(), QRectF(1440, 0, 1280, 1024));
  frames.setCaptureFrame({1400, 1000, 200, 100});
  EXPECT_EQ(frames.validatedFrame(QRectF(1400, 1000, 200, 100)), QRectF(1440, 924, 200, 100));
  // The setter stores the frame as given; moving it onto the screen is left to validatedFrame.
  EXPECT_FALSE(frames.isValidFrame(frames.captureFrame()));
  // Calculated from the stored frame, not the validated one: y = 1000 - 72 = 928, where the
  // validated y of 924 would give 852. The x of 1185 is raised to the screen's left edge.
  EXPECT_EQ(frames.toolbarFrame(), QRectF(1440, 928, 630, 68));

  // A mocked manager has its main frame from the constructor and needs no selected screen.
  const ScreenCaptureSceneFramesManager mocked(true, mainFrame);
  EXPECT_TRUE(mocked.isMocked());
  EXPECT_EQ(mocked.mainFrame(), mainFrame);
}

// Setting a frame records the one it replaces, unless that one covers the whole main frame. The
// steps below go through a zero frame, a partial one, the whole screen and a partial one again.
TEST(ScreenCaptureSceneFramesManagerTest, LastCaptureFrameKeepsTheLastPartialSelection) {
  const QRectF first(10, 10, 100, 100);
  const QRectF partial(50, 60, 300, 200);

  // Replacing the whole screen keeps the partial frame from before it.
  ScreenCaptureSceneFramesManager frames(true, mainFrame);
  frames.setCaptureFrame(first);
  EXPECT_EQ(frames.lastCaptureFrame(), QRectF());  // the initial zero frame
  frames.setCaptureFrame(mainFrame);
  EXPECT_EQ(frames.lastCaptureFrame(), first);
  // The frame replaced here is the whole screen, so the recorded one stays as it was.
  frames.setCaptureFrame(partial);
  EXPECT_EQ(frames.lastCaptureFrame(), first);
  EXPECT_EQ(frames.captureFrame(), partial);

  // Replacing a partial frame with the whole screen records the partial one.
  frames.setCaptureFrame(mainFrame);
  EXPECT_EQ(frames.lastCaptureFrame(), partial);
}

// The ratio is multiplied by the largest whole number that fits both sides. For 16:9 in 1440x900
// that is the smaller of 90 and 100, so 1440x810, with (900 - 810) / 2 = 45 left below. For 9:16
// in 100x100 it is 6, so 54x96 at 23 and 2. In 10x10 the factor is 0, and the rectangle comes back
// unchanged, as it does for a ratio with a side of zero or less.
TEST(SelectionPresetProcessorTest, FitsTheLargestWholeMultipleOfTheRatioCentred) {
  const struct {
    int width;
    int height;
    QRectF rect;
    QRectF fitted;
  } cases[] = {
      {16, 9, {0, 0, 1440, 900}, {0, 45, 1440, 810}},
      {9, 16, {0, 0, 100, 100}, {23, 2, 54, 96}},
      {1, 1, {100, 200, 300, 100.9}, {200, 200.45, 100, 100}},
      {16, 9, {1440, 0, 1280, 1024}, {1440, 152, 1280, 720}},
      // Nothing fits, or no ratio: unchanged.
      {16, 9, {5, 5, 10, 10}, {5, 5, 10, 10}},
      {0, 9, {0, 0, 1440, 900}, {0, 0, 1440, 900}},
      {16, -1, {0, 0, 1440, 900}, {0, 0, 1440, 900}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SelectionPresetProcessor::apply(c.width, c.height, c.rect), c.fitted) << c.width << ":" << c.height;
  }
}

TEST(SelectionPresetProcessorTest, PresetsCarryTheirRatios) {
  // A preset without a fixed ratio gives an empty optional, so callers must check before they
  // dereference it.
  EXPECT_FALSE(presetRatio(SelectionPresetType::freeform));
  EXPECT_FALSE(presetRatio(SelectionPresetType::fullScreen));
  EXPECT_EQ(presetRatio(SelectionPresetType::p_9_16), (PresetRatio{9, 16}));
  EXPECT_EQ(presetRatio(SelectionPresetType::p_1_1), (PresetRatio{1, 1}));
  EXPECT_EQ(presetRatio(SelectionPresetType::p_16_9), (PresetRatio{16, 9}));
  EXPECT_EQ(SelectionPresetProcessor::apply(*presetRatio(SelectionPresetType::p_16_9), mainFrame),
            QRectF(0, 45, 1440, 810));
}

TEST(SelectionPresetsManagerTest, StartsFreeformAndKeepsThePresetSet) {
  SelectionPresetsManager presets;
  EXPECT_EQ(presets.currentPresetType(), SelectionPresetType::freeform);
  presets.setCurrentPresetType(SelectionPresetType::p_1_1);
  EXPECT_EQ(presets.currentPresetType(), SelectionPresetType::p_1_1);
  // An unknown raw string gives an empty optional and not a default preset.
  EXPECT_FALSE(fromRawValue<SelectionPresetType>(QStringLiteral("p_4_3")));
  EXPECT_EQ(fromRawValue<SelectionPresetType>(QStringLiteral("p_9_16")), SelectionPresetType::p_9_16);
}

// The rectangle and the screen are set separately, start out empty and are each cleared with
// nullopt.
TEST(PreviousSelectionManagerTest, RemembersTheRectangleUntilReplaced) {
  PreviousSelectionManager previous;
  EXPECT_FALSE(previous.previousSelectionRect());
  EXPECT_FALSE(previous.previousSelectionScreen());
  previous.setPreviousSelectionRect(QRectF(10, 20, 30, 40));
  previous.setPreviousSelectionScreen(screenWithFrame(mainFrame));
  EXPECT_EQ(previous.previousSelectionRect(), QRectF(10, 20, 30, 40));
  previous.setPreviousSelectionScreen(std::nullopt);
  EXPECT_FALSE(previous.previousSelectionScreen());
  previous.setPreviousSelectionRect(std::nullopt);
  EXPECT_FALSE(previous.previousSelectionRect());
}

}  // namespace
}  // namespace kelvo
