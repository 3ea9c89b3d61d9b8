/*
 * Exercises the selection view inside a real window on the test desktop: pointer drags on the
 * knobs, inside and outside the selection, then the resulting rectangle, the delegate's reports
 * and the pixels on screen. SetUp() builds the window, its controller and a first selection of 400
 * x 300 at (100, 100). View coordinates run upwards, so root() turns them into X11 points for the
 * pointer and the pixel reads, while screenRect() gives the rectangle the delegate should hear.
 * Input arrives through the event loop, so the tests wait for its effect before comparing.
 */
#include "capture/desktop_input.h"
#include "capture/rectangle_knob.h"
#include "capture/screen_capture_scene_frames_manager.h"
#include "capture/selection_view.h"
#include "capture/selection_window.h"
#include "capture/selection_window_controller.h"
#include "core/selection_preset_service.h"
#include "core/service_keys.h"
#include "platform/screen/screen_provider.h"

#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

namespace kelvo {
namespace {

class FixedPreset final : public SelectionPresetService {
 public:
  SelectionPresetType currentPresetType() const override { return type; }
  void setCurrentPresetType(SelectionPresetType value) override { type = value; }
  SelectionPresetType type = SelectionPresetType::freeform;
};

class RecordingDelegate final : public SelectionDelegate {
 public:
  void selectionMouseDown() override { ++mouseDowns; }
  void selectionDoubleClicked() override { ++doubleClicks; }
  void selectionDidChange(const QRectF& rect) override { changes.append(rect); }
  int mouseDowns = 0;
  int doubleClicks = 0;
  // Rectangles come in global screen coordinates and not in those of the view.
  QList<QRectF> changes;
};

using test::rootPixel;

// Pixels of the test desktop match within this much per channel.
bool near(const QColor& a, const QColor& b, int tolerance = 3) { return test::near(a, b, tolerance); }

// A selection window on the main screen over a known backdrop, with its
// controller and a delegate that records what the scene would hear.
class SelectionViewGuiTest : public ::testing::Test {
 protected:
  static constexpr QColor backdropColor{200, 120, 40};

  void SetUp() override {
    if (!test::haveXdotool()) GTEST_SKIP() << "xdotool is not installed";
    lock_ = std::make_unique<test::PointerLock>();
    // The factory hands out the same object each time, so a test that changes `preset_->type`
    // changes what users of the service see.
    container_.registerFactory<SelectionPresetService>(service_keys::selectionPresetsService,
                                                       [this] { return preset_; });
    screen_ = systemScreenProvider()->screens().first();
    frames_.setSelectedScreen(screen_);
    QImage backdrop(screen_.frame.size().toSize(), QImage::Format_RGB32);
    backdrop.fill(backdropColor);
    auto made = SelectionWindowControllerAssembler::makeWindow(screen_, 25, backdrop, nullptr, container_);
    // `view_` does not own the view: the window moves into the controller, which the fixture keeps
    // for as long as the tests use the pointer.
    view_ = made.view;
    controller_ = std::make_unique<SelectionWindowController>(std::move(made.window));
    controller_->setSelectionDelegate(&delegate_);
    view_->setFrameValidator(&frames_);
    window()->show();
    window()->raise();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
    view_->updateSelection(QRectF(100, 100, 400, 300), true, true);
    view_->addKnobs();
    // The update above is itself reported to the delegate; clearing leaves only what the test
    // causes.
    delegate_.changes.clear();
    QTest::qWait(100);
  }

  SelectionWindow* window() const { return controller_->window(); }
  // A point of the view (y-up) on the root window.
  QPoint root(QPointF viewPoint) const {
    // On a 1080-high main screen the view point (500, 400) becomes y = 1080 - 400 = 680 counted
    // from the top.
    return window()->geometry().topLeft() + view_->toQt(viewPoint).toPoint();
  }
  QRectF screenRect(const QRectF& viewRect) const { return window()->convertToScreen(viewRect); }

  std::unique_ptr<test::PointerLock> lock_;
  Container container_;
  std::shared_ptr<FixedPreset> preset_ = std::make_shared<FixedPreset>();
  Screen screen_;
  ScreenCaptureSceneFramesManager frames_;
  RecordingDelegate delegate_;
  // Declared after `frames_` and `delegate_`, whose addresses were handed out as plain pointers,
  // so it is destroyed before them.
  std::unique_ptr<SelectionWindowController> controller_;
  SelectionView* view_ = nullptr;
};

TEST_F(SelectionViewGuiTest, ShowsTheFrozenImageDimmedOutsideTheSelectionOnly) {
  // 40 % black over (200, 120, 40) gives about (120, 72, 24).
  const QColor dimmed(static_cast<int>(backdropColor.red() * 0.6), static_cast<int>(backdropColor.green() * 0.6),
                      static_cast<int>(backdropColor.blue() * 0.6));
  EXPECT_EQ(window()->geometry(), systemScreenProvider()->coordinates().globalToX11Pixels(screen_.frame));
  EXPECT_TRUE(near(rootPixel(root({300, 250})), backdropColor));
  // Six from the corner is already clear of the knob, which reaches 3.5 to each side, so the
  // undimmed backdrop shows.
  EXPECT_TRUE(near(rootPixel(root({106, 106})), backdropColor));
  EXPECT_TRUE(near(rootPixel(root({50, 50})), dimmed, 4));
  EXPECT_TRUE(near(rootPixel(root({300, 410})), dimmed, 4));
  // The knobs are white squares centred on the corners.
  EXPECT_EQ(rootPixel(root({500, 400})), QColor(Qt::white));
  EXPECT_EQ(rootPixel(root({100, 100})), QColor(Qt::white));
  // No border before a recording.
  EXPECT_TRUE(near(rootPixel(root({300, 404})), dimmed, 4));
}

TEST_F(SelectionViewGuiTest, DraggingAKnobResizesFreelyAndAcrossTheAnchor) {
  // The top-right knob to the upper right: the lower-left corner stays.
  ASSERT_TRUE(test::drag(root({500, 400}), root({600, 450})));
  // The resizing flag is also false before the press is handled, so the wait asks for a reported
  // change as well.
  ASSERT_TRUE(test::waitUntil([&] { return !view_->isResizingByEdgeCorner() && !delegate_.changes.isEmpty(); }));
  EXPECT_EQ(view_->selectionRect(), QRectF(100, 100, 500, 350));
  EXPECT_EQ(delegate_.changes.last(), screenRect(QRectF(100, 100, 500, 350)));
  EXPECT_EQ(delegate_.mouseDowns, 1);
  // The knobs followed the corner.
  bool found = false;
  for (RectangleKnob* knob : view_->knobs()) {
    // Index 2 is the top-right knob. Its 7 x 7 frame is centred on the new corner: 600 - 3.5 =
    // 596.5 and 450 - 3.5 = 446.5.
    if (knob->positionIndex() == 2) {
      found = true;
      EXPECT_EQ(knob->frame(), QRectF(596.5, 446.5, 7, 7));
    }
  }
  EXPECT_TRUE(found);

  // The bottom-left knob dragged past the top-right corner flips the
  // rectangle: its origin is the smaller coordinate.
  ASSERT_TRUE(test::drag(root({100, 100}), root({700, 500})));
  // The anchor is (600, 450); the mouse at (700, 500) lies beyond it, which leaves 100 x 50 from
  // the anchor.
  ASSERT_TRUE(test::waitUntil([&] { return view_->selectionRect() == QRectF(600, 450, 100, 50); }));
}

TEST_F(SelectionViewGuiTest, DraggingInsideMovesAndTheScreenEdgeStopsIt) {
  ASSERT_TRUE(test::drag(root({300, 250}), root({350, 220})));
  ASSERT_TRUE(test::waitUntil([&] { return view_->selectionRect() == QRectF(150, 70, 400, 300); }));
  EXPECT_EQ(delegate_.changes.last(), screenRect(QRectF(150, 70, 400, 300)));
  // Far beyond the lower-left corner: shifted back, size unchanged.
  ASSERT_TRUE(test::drag(root({300, 200}), QPoint(window()->geometry().left() + 1, window()->geometry().bottom())));
  // The pull of about 299 left and 200 down would put the origin near (-149, -130); both
  // coordinates are brought back to 0.
  ASSERT_TRUE(test::waitUntil([&] { return view_->selectionRect() == QRectF(0, 0, 400, 300); }));
  EXPECT_EQ(delegate_.changes.last(), screenRect(QRectF(0, 0, 400, 300)));
}

TEST_F(SelectionViewGuiTest, ADragOutsideTheSelectionAndTheKnobsDoesNothing) {
  ASSERT_TRUE(test::drag(root({700, 600}), root({800, 700})));
  // The press is still reported as a mouse down, which gives something to wait for when nothing
  // else is to change.
  ASSERT_TRUE(test::waitUntil([&] { return delegate_.mouseDowns == 1; }));
  // A second press there is handled after the rest of the drag.
  ASSERT_TRUE(test::click(root({750, 650})));
  ASSERT_TRUE(test::waitUntil([&] { return delegate_.mouseDowns == 2; }));
  EXPECT_EQ(view_->selectionRect(), QRectF(100, 100, 400, 300));
  EXPECT_TRUE(delegate_.changes.isEmpty());
}

TEST_F(SelectionViewGuiTest, AspectPresetKeepsTheRatioAndRefusesAFlip) {
  preset_->type = SelectionPresetType::p_16_9;
  view_->updateSelection(QRectF(100, 100, 320, 180), false, false);
  // The top-right knob 100 to the right: the width decides, 416 by 234.
  ASSERT_TRUE(test::drag(root({420, 280}), root({520, 280})));
  // The mouse spans 420 x 180; 420 x 9 exceeds 180 x 16, so the width counts: 420 / 16 gives 26
  // whole steps, 26 x 16 = 416 and 26 x 9 = 234.
  ASSERT_TRUE(test::waitUntil([&] { return view_->selectionRect() == QRectF(100, 100, 416, 234); }));
  // Past the anchor to its lower left: refused, the rectangle spanned by the
  // anchor and the mouse-down point stays.
  ASSERT_TRUE(test::drag(root({516, 334}), root({50, 50})));
  ASSERT_TRUE(test::waitUntil([&] { return !view_->isResizingByEdgeCorner(); }));
  EXPECT_EQ(view_->selectionRect(), QRectF(100, 100, 416, 234));
}

TEST_F(SelectionViewGuiTest, ADoubleClickInsideIsReportedOnce) {
  ASSERT_TRUE(test::xdotool({QStringLiteral("mousemove"), QString::number(root({300, 250}).x()),
                             QString::number(root({300, 250}).y()), QStringLiteral("click"),
                             QStringLiteral("--repeat"), QStringLiteral("3"), QStringLiteral("--delay"),
                             QStringLiteral("60"), QStringLiteral("1")}));
  ASSERT_TRUE(test::waitUntil([&] { return delegate_.mouseDowns == 3; }));
  // Qt delivers the second press as a double click and the third as a plain press again. All three
  // count as mouse downs.
  EXPECT_EQ(delegate_.doubleClicks, 1);
}

TEST_F(SelectionViewGuiTest, AFrozenImageIsAddedOnceAndAPartialOneGoesAtTheNextChange) {
  QImage part(400, 300, QImage::Format_RGB32);
  part.fill(Qt::magenta);
  // The window already had its first update: the image is not added.
  view_->updateSelection(QRectF(100, 100, 400, 300), false, true, part, InitialImageMode::part);
  EXPECT_EQ(view_->imageView(), nullptr);

  auto made = SelectionWindowControllerAssembler::makeWindow(screen_, 25, QImage(), nullptr, container_);
  SelectionWindowController other(std::move(made.window));
  made.view->updateSelection(QRectF(100, 100, 400, 300), false, true, part, InitialImageMode::part);
  ASSERT_NE(made.view->imageView(), nullptr);
  EXPECT_EQ(made.view->initialImageMode(), InitialImageMode::part);
  // A partial image fits only the rectangle it came with, so moving the selection by 10 drops it.
  made.view->updateSelection(QRectF(110, 100, 400, 300), false, false);
  EXPECT_EQ(made.view->imageView(), nullptr);
}

TEST_F(SelectionViewGuiTest, AnimatedChangeMovesTheDimmingThenTheSelectionAndKnobs) {
  bool completed = false;
  view_->animateSelection(QRectF(0, 0, 800, 600), [&completed] { completed = true; });
  // The knobs go at once while selectionRect() keeps the old value during the animation; both are
  // renewed by the time the callback's flag is seen.
  EXPECT_TRUE(view_->knobs().empty());
  EXPECT_EQ(view_->selectionRect(), QRectF(100, 100, 400, 300));
  ASSERT_TRUE(test::waitUntil([&] { return completed; }));
  EXPECT_EQ(view_->selectionRect(), QRectF(0, 0, 800, 600));
  EXPECT_EQ(view_->knobs().size(), 4u);
  // An animated change is not reported, unlike a drag.
  EXPECT_TRUE(delegate_.changes.isEmpty());
  // The new selection shows the frozen picture undimmed once it is drawn.
  EXPECT_TRUE(test::waitUntil([&] { return near(rootPixel(root({700, 500})), backdropColor); }));
}

TEST_F(SelectionViewGuiTest, OnTheSecondScreenTheWindowCoversItAndReportsGlobalRectangles) {
  if (!test::haveSecondMonitor()) GTEST_SKIP() << "the test desktop has one monitor";
  const Screen second = systemScreenProvider()->screens().at(1);
  // Declared before the controller, like `delegate`, so both outlive the window that was given
  // their addresses.
  ScreenCaptureSceneFramesManager frames;
  frames.setSelectedScreen(second);
  auto made = SelectionWindowControllerAssembler::makeWindow(second, 25, QImage(), nullptr, container_);
  SelectionWindowController controller(std::move(made.window));
  RecordingDelegate delegate;
  controller.setSelectionDelegate(&delegate);
  made.view->setFrameValidator(&frames);
  controller.window()->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(controller.window()));
  EXPECT_EQ(controller.window()->geometry(), systemScreenProvider()->coordinates().globalToX11Pixels(second.frame));
  made.view->updateSelection(QRectF(100, 100, 200, 100), true, true);
  made.view->addKnobs();
  ASSERT_EQ(delegate.changes.size(), 1);
  // With the second screen 1024 high beside a main one of 1080, its frame starts at (1920, 56)
  // counted upwards, so the expected origin is (2020, 156).
  EXPECT_EQ(delegate.changes.last(), QRectF(second.frame.topLeft() + QPointF(100, 100), QSizeF(200, 100)));

  // The top-right knob, dragged with the real pointer on that screen.
  const QPoint knob = controller.window()->geometry().topLeft() + made.view->toQt(QPointF(300, 200)).toPoint();
  // X11 counts downwards, so -20 moves the knob up: the result is 200 + 50 wide and 100 + 20 high.
  ASSERT_TRUE(test::drag(knob, knob + QPoint(50, -20)));
  ASSERT_TRUE(test::waitUntil([&] { return made.view->selectionRect() == QRectF(100, 100, 250, 120); }));
  EXPECT_EQ(delegate.changes.last(), QRectF(second.frame.topLeft() + QPointF(100, 100), QSizeF(250, 120)));
}

}  // namespace
}  // namespace kelvo
