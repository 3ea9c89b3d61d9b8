/*
 * Checks the capture scene's layout arithmetic, error texts and window levels as plain functions,
 * with no scene or window created. Most tests walk a table of cases whose numbers sit on either
 * side of a limit, and print the case's name or input on failure. Rectangles are in points with y
 * growing upwards, so a rectangle's top edge is y plus height. Expected values are written out as
 * numbers, so changing a margin or size in the layout means working them out again here.
 */
#include "capture/screen_capture_scene_error.h"
#include "capture/screen_capture_scene_frames_manager.h"
#include "capture/screen_capture_scene_geometry.h"
#include "capture/selection_preset_processor.h"
#include "capture/window_levels.h"
#include "core/aspect_ratio_calculator.h"

#include <gtest/gtest.h>

namespace kelvo {
namespace {

using namespace scene_geometry;

// Uses the full frame as the visible one, so the expected positions need no allowance for bars or
// docks. A scale of 2 means two image pixels to a point.
Screen screenWith(QRectF frame, double scale = 1.0) {
  Screen screen;
  screen.frame = frame;
  screen.visibleFrame = frame;
  screen.backingScaleFactor = scale;
  return screen;
}

// The frame's right edge is at 500 and its top at 400. Undo and redo end 10 points from the right
// and 5 below the top, the size control 5 from both, and the text button 7 from the right and the
// bottom. The header lies outside, 8 points above the top.
TEST(SceneToolWindowGeometryTest, CornerWindowsOfACaptureFrame) {
  const QRectF capture(100, 100, 400, 300);
  EXPECT_EQ(undoRedoFrame(capture), QRectF(410, 355, 80, 40));
  EXPECT_EQ(sizeControlFrame(capture), QRectF(467, 367, 28, 28));
  EXPECT_EQ(ocrToolbarFrame(capture), QRectF(466, 107, 27, 27));
  EXPECT_EQ(headerFrame(capture), QRectF(100, 408, 400, 28));
}

TEST(SceneToolWindowGeometryTest, HeaderIsAtLeast27PointsWide) {
  const struct {
    double width;
    double headerWidth;
  } cases[] = {{20, 27}, {26.5, 27}, {27, 27}, {28, 28}, {400, 400}};
  // The lower limit changes the width alone: x stays at the capture's left edge, so the header of
  // a 20-point capture sticks out 7 points to the right. Its y is 60 + 100 + 8 = 168 in each case.
  for (const auto& c : cases) {
    const QRectF header = headerFrame(QRectF(50, 60, c.width, 100));
    EXPECT_EQ(header, QRectF(50, 168, c.headerWidth, 28)) << c.width;
  }
}

// The toolbar measures 85 by 585 and keeps 10 points from the right edge: 1440 - 85 - 10 = 1345
// and (900 - 585) / 2 = 157.5. The second screen shows that its own origin is added: 56 + (1024 -
// 585) / 2 = 275.5.
TEST(SceneToolWindowGeometryTest, EmbeddedToolbarStandsAtTheRightEdgeCentredVertically) {
  EXPECT_EQ(embeddedToolbarFrame(QRectF(0, 0, 1440, 900)), QRectF(1345, 157.5, 85, 585));
  EXPECT_EQ(embeddedToolbarFrame(QRectF(1920, 56, 1280, 1024)), QRectF(3105, 275.5, 85, 585));
}

// Both sides must exceed their limit. At exactly 160 wide or 80 high the window is still hidden,
// and 161 by 81 is the first whole size that shows it.
TEST(SceneToolWindowGeometryTest, UndoRedoNeedsMoreThan160By80) {
  const struct {
    QSizeF size;
    bool hidden;
  } cases[] = {{{150, 300}, true}, {{160, 300}, true}, {{400, 80}, true},
               {{161, 81}, false}, {{400, 300}, false}, {{0, 0}, true}};
  for (const auto& c : cases) {
    EXPECT_EQ(isUndoRedoHidden(QRectF(QPointF(10, 10), c.size)), c.hidden) << c.size.width() << "x" << c.size.height();
  }
}

// The header needs 8 + 28 = 36 points above the capture. With y = 564 it ends at 564 + 300 + 36 =
// 900 and just fits; one point higher it doesn't. Below, 72 - 4 - 68 = 0 still touches the
// screen's bottom edge, while 71 gives -1.
TEST(SceneToolWindowGeometryTest, EmbeddedToolbarWhenTheHeaderOrTheToolbarLeavesTheScreen) {
  const QRectF screen(0, 0, 1440, 900);
  const struct {
    const char* name;
    QRectF capture;
    bool embedded;
  } cases[] = {
      {"middle of the screen", QRectF(300, 300, 400, 300), false},
      {"top edge 36 points below the screen's top", QRectF(300, 564, 400, 300), false},
      {"top edge 35 points below the screen's top", QRectF(300, 565, 400, 300), true},
      {"toolbar 4 + 68 below reaches the bottom exactly", QRectF(300, 72, 400, 300), false},
      {"toolbar would end below the screen", QRectF(300, 71, 400, 300), true},
      {"whole screen", screen, true},
  };
  for (const auto& c : cases) {
    const QRectF toolbar = ScreenCaptureSceneFramesManager::toolbarFrame(c.capture, screen);
    EXPECT_EQ(needsEmbeddedToolbar(toolbar, c.capture, screen), c.embedded) << c.name;
  }
}

TEST(SceneToolWindowGeometryTest, LayoutTakesTheAnnotationFromTheReportedRectangle) {
  const QRectF capture(100, 100, 400, 300);
  const QRectF reported(120, 110, 150, 70);
  // The two rectangles differ on purpose, to show which one each result uses. The 400 by 300
  // capture would show undo and redo, but the reported 150 by 70 is too small, so they are hidden.
  // Their position still comes from the capture.
  const ToolWindowFrames frames =
      toolWindowFrames(capture, reported, QRectF(0, 28, 630, 68), QRectF(0, 0, 1440, 900), QRectF(0, 0, 1440, 900));
  EXPECT_EQ(frames.annotation, reported);
  EXPECT_TRUE(frames.undoRedoHidden);
  EXPECT_EQ(frames.undoRedo, QRectF(410, 355, 80, 40));
  EXPECT_EQ(frames.bottomToolbar, QRectF(0, 28, 630, 68));
  EXPECT_FALSE(frames.needsEmbeddedToolbar);
}

TEST(SceneToolWindowGeometryTest, ShownToolWindowsStayInsideTheirScreen) {
  // The main screen at scale 2 of a 1920 x 1080 monitor: 960 x 540 points,
  // less than the vertical toolbar's 585.
  const QRectF small(0, 0, 960, 540);
  const QRectF capture(300, 200, 300, 150);
  const QRectF toolbar = ScreenCaptureSceneFramesManager::toolbarFrame(capture, small);
  const ToolWindowFrames frames = toolWindowFrames(capture, capture, toolbar, small, small);
  // Centring gives y = (540 - 585) / 2 = -22.5, so the toolbar is moved to 0 and its height cut to
  // 540. Its x is 960 - 85 - 10 = 865.
  EXPECT_EQ(frames.embeddedToolbar, QRectF(865, 0, 85, 540)) << "cut to the screen's height, at its right edge";
  for (const QRectF& frame : {frames.header, frames.embeddedToolbar, frames.bottomToolbar, frames.undoRedo,
                              frames.sizeControl, frames.ocrToolbar}) {
    EXPECT_TRUE(small.contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
  }

  // A frame that would fit is moved and keeps its size: 900 + 100 passes 960 by 40, so x becomes
  // 860. A side longer than the screen is cut to the screen's length and starts at its edge.
  const struct {
    const char* name;
    QRectF frame;
    QRectF kept;
  } cases[] = {
      {"inside stays", QRectF(10, 10, 100, 50), QRectF(10, 10, 100, 50)},
      {"past the right edge moves left", QRectF(900, 10, 100, 50), QRectF(860, 10, 100, 50)},
      {"below the screen moves up", QRectF(10, -30, 100, 50), QRectF(10, 0, 100, 50)},
      {"above the screen moves down", QRectF(10, 520, 100, 50), QRectF(10, 490, 100, 50)},
      {"taller than the screen is cut to it", QRectF(10, -22.5, 85, 585), QRectF(10, 0, 85, 540)},
      {"wider than the screen is cut to it", QRectF(-5, 10, 1000, 50), QRectF(0, 10, 960, 50)},
  };
  for (const auto& c : cases) EXPECT_EQ(keptInside(c.frame, small), c.kept) << c.name;

  // While the vertical toolbar stands in for them, the header and the bottom
  // toolbar keep the places the layout gives them: moved inside, their
  // invisible windows would lie over the selection.
  const QRectF low(300, 20, 300, 150);
  const QRectF lowToolbar = ScreenCaptureSceneFramesManager::toolbarFrame(low, small);
  const ToolWindowFrames hidden = toolWindowFrames(low, low, lowToolbar, small, small);
  EXPECT_TRUE(hidden.needsEmbeddedToolbar);
  EXPECT_EQ(hidden.bottomToolbar, lowToolbar);
}

// The third case ends at 1700 + 220 = 1920 and merely touches the right screen. The fourth has 20
// points on the main screen and 200 on the right one. The last lies under the right screen, which
// starts at y = 56, so it has no holder at all.
TEST(SceneSelectionRectTest, ASelectionBelongsToTheScreenItOverlapsMost) {
  const QList<Screen> screens = {screenWith(QRectF(0, 0, 1920, 1080)), screenWith(QRectF(1920, 56, 1280, 1024))};
  const struct {
    const char* name;
    QRectF rect;
    std::optional<QRectF> frame;
  } cases[] = {
      {"on the main screen", QRectF(100, 100, 300, 200), screens[0].frame},
      {"on the right screen", QRectF(2000, 100, 300, 200), screens[1].frame},
      {"ending at the boundary", QRectF(1700, 280, 220, 400), screens[0].frame},
      {"mostly on the right one", QRectF(1900, 280, 220, 400), screens[1].frame},
      {"on no screen", QRectF(1920, 0, 100, 50), std::nullopt},
  };
  for (const auto& c : cases) {
    const std::optional<Screen> holder = screenHolding(c.rect, screens);
    EXPECT_EQ(holder ? std::optional<QRectF>(holder->frame) : std::nullopt, c.frame) << c.name;
  }
}

// Input rectangles have y growing downwards from the top of the primary screen. The flip is the
// screen's height minus y minus the rectangle's height: 1117 - 50 - 200 = 867, with x and size
// unchanged.
TEST(SceneSelectionRectTest, DisplaySpaceRectanglesAreFlippedAboutThePrimaryScreen) {
  const Screen primary = screenWith(QRectF(0, 0, 1728, 1117));
  EXPECT_EQ(selectionRect(QRectF(100, 50, 300, 200), QImage(), primary, primary), QRectF(100, 867, 300, 200));
  // The image does not matter once there is a rectangle.
  EXPECT_EQ(selectionRect(QRectF(0, 0, 10, 10), QImage(40, 40, QImage::Format_RGB32), primary, primary),
            QRectF(0, 1107, 10, 10));
}

TEST(SceneSelectionRectTest, WithoutARectangleTheImageIsCentredOnTheMouseScreenInPoints) {
  const Screen primary = screenWith(QRectF(0, 0, 1920, 1080));
  const Screen retina = screenWith(QRectF(0, 0, 1440, 900), 2.0);
  // Pixels are divided by the scale before centring: 1200 x 800 becomes 600 x 400 points, placed
  // at (1440 - 600) / 2 = 420 and (900 - 400) / 2 = 250.
  EXPECT_EQ(selectionRect(std::nullopt, QImage(1200, 800, QImage::Format_RGB32), retina, primary),
            QRectF(420, 250, 600, 400));
  const Screen right = screenWith(QRectF(1920, 56, 1280, 1024));
  EXPECT_EQ(selectionRect(std::nullopt, QImage(200, 100, QImage::Format_RGB32), right, primary),
            QRectF(2460, 518, 200, 100));
  // With neither a rectangle nor an image there is no size to work from, so the result is empty
  // and callers must check for it.
  EXPECT_FALSE(selectionRect(std::nullopt, QImage(), primary, primary).has_value());
}

// The selection is replaced only if the setting is on, the image shows part of the screen, is not
// empty, and has another ratio. The new one is 1000 / 2 = 500 points square and centred on the
// screen, at (470, 200), not on the old selection, whose centre is (820, 550).
TEST(SceneSelectionRectTest, ExperimentalCorrectionReplacesASelectionOfAnotherRatio) {
  const Screen screen = screenWith(QRectF(0, 0, 1440, 900), 2.0);
  const QRectF selection(100, 100, 1440, 900);
  const struct {
    const char* name;
    QSize image;
    bool experimental;
    bool part;
    QRectF expected;
  } cases[] = {
      {"equal ratios 8:5", {2880, 1800}, true, true, selection},
      {"other ratio", {1000, 1000}, true, true, QRectF(470, 200, 500, 500)},
      {"setting off", {1000, 1000}, false, true, selection},
      {"full-screen image", {1000, 1000}, true, false, selection},
      {"no image", {}, true, true, selection},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(correctedSelectionRect(selection, c.image, screen, c.experimental, c.part), c.expected) << c.name;
  }
}

// Sides lose their fractions before being divided by their greatest common divisor: 1440.9 and
// 900.2 become 1440 and 900, divided by 180 gives 8:5. Zero sides are accepted, and 0 by 0 stays
// 0:0 instead of dividing by zero.
TEST(SceneSelectionRectTest, AspectRatiosInLowestTerms) {
  const struct {
    double width, height;
    AspectRatio ratio;
  } cases[] = {{1440, 900, {8, 5}}, {2880, 1800, {8, 5}}, {1000, 1000, {1, 1}},
               {1440.9, 900.2, {8, 5}}, {0, 7, {0, 1}}, {0, 0, {0, 0}}};
  for (const auto& c : cases) {
    EXPECT_EQ(AspectRatioCalculator::calculate(c.width, c.height), c.ratio) << c.width << "x" << c.height;
  }
}

// The new width is the height times w / h, centred on the old middle: 900 * 16 / 9 = 1600 around x
// = 800 starts at 0. Heights lose their fraction, and multiplying comes first: 500 * 9 / 16 = 281,
// where dividing first would give 279. In the last case 1600 around 1150 would reach 1950, past
// the screen's 1920.
TEST(SceneRatioPresetTest, KeepsTheHeightCentredOrFitsTheScreen) {
  const QRectF screen(0, 0, 1920, 1080);
  const struct {
    const char* name;
    int w, h;
    QRectF current;
    QRectF expected;
  } cases[] = {
      {"16:9 of a 900-high selection fits", 16, 9, QRectF(200, 100, 1200, 900), QRectF(0, 100, 1600, 900)},
      {"1:1 keeps the height", 1, 1, QRectF(500, 100, 700, 400.7), QRectF(650, 100, 400, 400)},
      {"9:16 integer division", 9, 16, QRectF(500, 100, 700, 500), QRectF(709.5, 100, 281, 500)},
      {"16:9 too wide: largest of the screen", 16, 9, QRectF(1000, 100, 300, 900),
       SelectionPresetProcessor::apply(16, 9, screen)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ratioPresetRect(c.w, c.h, c.current, screen), c.expected) << c.name;
  }
  EXPECT_EQ(SelectionPresetProcessor::apply(16, 9, screen), screen);
}

// The border is 1.5 points on the left, top and bottom. The right edge gets none: 98.5 + 201.5 =
// 300 is exactly the middle of the 400-point frame, so the webcam doesn't reach into the other
// half.
TEST(SceneRatioPresetTest, DuetWebcamTakesTheLeftHalfGrownByABorder) {
  EXPECT_EQ(duetWebcamFrame(QRectF(100, 50, 400, 300)), QRectF(98.5, 48.5, 201.5, 303));
}

// The readable text is the raw name split before each capital, with its first letter raised, after
// the type's name. Adding a code means checking both forms.
TEST(ScreenCaptureSceneErrorTest, DescriptionsAreReadable) {
  const struct {
    ScreenCaptureSceneErrorCode code;
    const char* raw;
    const char* description;
  } cases[] = {
      {ScreenCaptureSceneErrorCode::noCurrentScreen, "noCurrentScreen", "ScreenCaptureSceneError: No Current Screen"},
      {ScreenCaptureSceneErrorCode::noMainScreen, "noMainScreen", "ScreenCaptureSceneError: No Main Screen"},
      {ScreenCaptureSceneErrorCode::annotationWindowControllerNil, "annotationWindowControllerNil",
       "ScreenCaptureSceneError: Annotation Window Controller Nil"},
      {ScreenCaptureSceneErrorCode::selectionWindowScreenUnavailable, "selectionWindowScreenUnavailable",
       "ScreenCaptureSceneError: Selection Window Screen Unavailable"},
  };
  for (const auto& c : cases) {
    const ScreenCaptureSceneError error(c.code);
    EXPECT_EQ(error.rawValue(), QString::fromLatin1(c.raw));
    EXPECT_EQ(error.localizedDescription(), QString::fromLatin1(c.description));
  }
}

// While not floating, the size control, text button and embedded toolbar stay at 26, and the
// others drop to 0. Those three are also created at 26, one below their floating level, so they
// reach 27 only once a level is set for floating.
TEST(SceneWindowLevelsTest, LevelsWhileFloatingAndNot) {
  const struct {
    SceneWindowKind kind;
    int floating, notFloating, created;
  } cases[] = {
      {SceneWindowKind::selection, 25, 0, 25},     {SceneWindowKind::annotation, 25, 0, 25},
      {SceneWindowKind::bottomToolbar, 25, 0, 25}, {SceneWindowKind::header, 25, 0, 25},
      {SceneWindowKind::undoRedo, 26, 0, 26},      {SceneWindowKind::sizeControl, 27, 26, 26},
      {SceneWindowKind::ocrToolbar, 27, 26, 26},   {SceneWindowKind::embeddedToolbar, 27, 26, 26},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(window_levels::level(c.kind, true), c.floating) << static_cast<int>(c.kind);
    EXPECT_EQ(window_levels::level(c.kind, false), c.notFloating) << static_cast<int>(c.kind);
    EXPECT_EQ(window_levels::creationLevel(c.kind), c.created) << static_cast<int>(c.kind);
  }
}

TEST(SceneWindowLevelsTest, StackingOrderIsByLevelThenAsGiven) {
  // Made-up addresses that serve as labels. They must not be dereferenced, so this test also
  // relies on the sorting looking at nothing but the pointer and the level.
  auto* a = reinterpret_cast<QWidget*>(0x10);
  auto* b = reinterpret_cast<QWidget*>(0x20);
  auto* c = reinterpret_cast<QWidget*>(0x30);
  auto* d = reinterpret_cast<QWidget*>(0x40);
  const auto order = window_levels::stackingOrder({{a, 27}, {b, 25}, {nullptr, 26}, {c, 25}, {d, 0}});
  // Five entries go in and four come out, since the one without a window is dropped. The assertion
  // is fatal because the lines below index the result.
  ASSERT_EQ(order.size(), 4u);
  EXPECT_EQ(order[0].window, d);
  // b and c share level 25 and keep the order they were given in, so the sort has to be stable.
  // The order runs from the lowest level to the highest.
  EXPECT_EQ(order[1].window, b);
  EXPECT_EQ(order[2].window, c);
  EXPECT_EQ(order[3].window, a);
}

}  // namespace
}  // namespace kelvo
