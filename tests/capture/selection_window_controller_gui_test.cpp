#include "capture/desktop_input.h"
#include "capture/screen_capture_scene_frames_manager.h"
#include "capture/selection_view.h"
#include "capture/selection_window.h"
#include "capture/selection_window_controller.h"
#include "core/selection_preset_service.h"
#include "core/service_keys.h"
#include "platform/screen/screen_provider.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>

#include <gtest/gtest.h>

namespace kelvo {
namespace {

class FreeformPreset final : public SelectionPresetService {
 public:
  SelectionPresetType currentPresetType() const override { return SelectionPresetType::freeform; }
  void setCurrentPresetType(SelectionPresetType) override {}
};

class CountingDelegate final : public SelectionDelegate {
 public:
  void selectionMouseDown() override { ++mouseDowns; }
  void selectionDoubleClicked() override {}
  void selectionDidChange(const QRectF&) override { ++changes; }
  int mouseDowns = 0;
  int changes = 0;
};

// A pattern window that counts the presses it gets.
class ClickedWindow final : public QWidget {
 public:
  explicit ClickedWindow(const QRect& geometry) {
    setWindowTitle(QStringLiteral("Kelvo under the selection"));
    setGeometry(geometry);
    setAttribute(Qt::WA_OpaquePaintEvent);
  }
  int presses = 0;

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(20, 160, 220)); }
  void mousePressEvent(QMouseEvent*) override { ++presses; }
};

// A window that notes the keys it gets.
class KeyTargetWindow final : public QWidget {
 public:
  explicit KeyTargetWindow(const QRect& geometry) { setGeometry(geometry); }
  QList<int> keys;

 protected:
  void keyPressEvent(QKeyEvent* event) override { keys.append(event->key()); }
};

using test::rootPixel;

// Pixels of the test desktop match within this much per channel.
bool near(const QColor& a, const QColor& b, int tolerance = 4) { return test::near(a, b, tolerance); }

// The selection (100, 100, 400, 300) on the main screen over a plain
// backdrop, a window of this program under part of it, and the desktop
// under the rest.
class SelectionWindowControllerTest : public ::testing::Test {
 protected:
  static constexpr QColor backdropColor{200, 120, 40};
  static constexpr QColor underColor{20, 160, 220};

  void SetUp() override {
    if (!test::haveXdotool()) GTEST_SKIP() << "xdotool is not installed";
    lock_ = std::make_unique<test::PointerLock>();
    container_.registerFactory<SelectionPresetService>(service_keys::selectionPresetsService,
                                                       [] { return std::make_shared<FreeformPreset>(); });
    screen_ = systemScreenProvider()->screens().first();
    frames_.setSelectedScreen(screen_);
    QImage backdrop(screen_.frame.size().toSize(), QImage::Format_RGB32);
    backdrop.fill(backdropColor);
    auto made = SelectionWindowControllerAssembler::makeWindow(screen_, 25, backdrop, nullptr, container_);
    view_ = made.view;
    controller_ = std::make_unique<SelectionWindowController>(std::move(made.window));
    controller_->setSelectionDelegate(&delegate_);
    view_->setFrameValidator(&frames_);

    // Under the left half of the selection (view x 100 to 300).
    const QPoint origin = systemScreenProvider()->coordinates().globalToX11Pixels(screen_.frame).topLeft();
    under_ = std::make_unique<ClickedWindow>(QRect(origin + QPoint(60, static_cast<int>(screen_.frame.height()) - 450), QSize(240, 400)));
    under_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(under_.get()));

    window()->show();
    window()->raise();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
    view_->updateSelection(QRectF(100, 100, 400, 300), true, true);
    view_->addKnobs();
    QTest::qWait(150);
  }

  SelectionWindow* window() const { return controller_->window(); }
  QPoint root(QPointF viewPoint) const { return window()->geometry().topLeft() + view_->toQt(viewPoint).toPoint(); }
  QColor dimmed() const {
    return QColor(static_cast<int>(backdropColor.red() * 0.6), static_cast<int>(backdropColor.green() * 0.6),
                  static_cast<int>(backdropColor.blue() * 0.6));
  }
  // The middle of the border's right edge, just outside the selection.
  QColor borderPixel() const { return rootPixel(root({501.5, 250})); }

  std::unique_ptr<test::PointerLock> lock_;
  Container container_;
  Screen screen_;
  ScreenCaptureSceneFramesManager frames_;
  CountingDelegate delegate_;
  std::unique_ptr<ClickedWindow> under_;
  std::unique_ptr<SelectionWindowController> controller_;
  SelectionView* view_ = nullptr;
};

TEST_F(SelectionWindowControllerTest, ARecordingLocksTheSelectionAndCutsItOutOfTheWindow) {
  // Before: the frozen picture covers the window beneath.
  EXPECT_TRUE(near(rootPixel(root({200, 250})), backdropColor));
  ASSERT_TRUE(test::click(root({200, 250})));
  ASSERT_TRUE(test::waitUntil([&] { return delegate_.mouseDowns == 1; }));
  EXPECT_EQ(under_->presses, 0);

  controller_->screencastWillStart(QRectF(100, 680, 400, 300));
  EXPECT_TRUE(view_->knobs().empty());
  EXPECT_TRUE(window()->ignoresMouseEvents());
  // The recorded area shows what really is there; the rest stays dimmed.
  ASSERT_TRUE(test::waitUntil([&] { return near(rootPixel(root({200, 250})), underColor); }));
  EXPECT_TRUE(near(rootPixel(root({50, 250})), dimmed()));
  EXPECT_TRUE(near(rootPixel(root({600, 250})), dimmed()));
  EXPECT_FALSE(near(rootPixel(root({400, 250})), backdropColor));

  // Clicks go through to the window beneath.
  ASSERT_TRUE(test::click(root({200, 250})));
  ASSERT_TRUE(test::waitUntil([&] { return under_->presses == 1; }));
  EXPECT_EQ(delegate_.mouseDowns, 1);
  // Dragging where a knob was changes nothing.
  ASSERT_TRUE(test::drag(root({500, 400}), root({600, 500})));
  QTest::qWait(100);
  EXPECT_EQ(view_->selectionRect(), QRectF(100, 100, 400, 300));
}

TEST_F(SelectionWindowControllerTest, TheBorderIsOrangeWhileRecordingGreenWhilePausedAndGoesAtTheEnd) {
  EXPECT_TRUE(near(borderPixel(), dimmed()));
  controller_->screencastWillStart(QRectF());
  controller_->screencastDidStart();
  ASSERT_TRUE(test::waitUntil([&] { return near(borderPixel(), SelectionView::kelvoOrangeColor()); }));
  controller_->screencastDidPause();
  ASSERT_TRUE(test::waitUntil([&] { return near(borderPixel(), SelectionView::systemGreenColor()); }));
  controller_->screencastDidResume();
  ASSERT_TRUE(test::waitUntil([&] { return near(borderPixel(), SelectionView::kelvoOrangeColor()); }));
  controller_->screencastDidFinish(screen_, QUrl());
  ASSERT_TRUE(test::waitUntil([&] { return near(borderPixel(), dimmed()); }));

  // A failed start and an interruption hide it as well.
  controller_->screencastDidStart();
  ASSERT_TRUE(test::waitUntil([&] { return near(borderPixel(), SelectionView::kelvoOrangeColor()); }));
  controller_->screencastWasInterrupted(QStringLiteral("gone"));
  ASSERT_TRUE(test::waitUntil([&] { return near(borderPixel(), dimmed()); }));
  controller_->screencastDidStart();
  controller_->screencastDidFail(QStringLiteral("no"));
  EXPECT_TRUE(view_->highlightedShape().hidden);
}

TEST_F(SelectionWindowControllerTest, TheCountdownLocksTheSelection) {
  controller_->timerBeforeRecordingDidStart(3);
  EXPECT_TRUE(window()->ignoresMouseEvents());
  EXPECT_TRUE(view_->knobs().empty());
  controller_->timerBeforeRecordingDidTick(2);
  controller_->timerBeforeRecordingDidFinish(TimerBeforeRecordingResult::expired);
  EXPECT_TRUE(window()->ignoresMouseEvents());
  EXPECT_TRUE(view_->highlightedShape().hidden);
}

TEST_F(SelectionWindowControllerTest, TheMouseCircleFollowsAHeldButtonDuringARecording) {
  controller_->setNeedHiglightMouseDuringRecording(true);
  controller_->screencastWillStart(QRectF());
  controller_->screencastDidStart();
  EXPECT_TRUE(controller_->mouseEventsMonitor().hasLocalEventsHandler());
  ASSERT_TRUE(controller_->mouseEventsMonitor().hasGlobalEventsHandler());

  const auto circleAt = [&](QPointF centre, const QColor& color) {
    const auto& layer = view_->mouseLayer();
    return layer && layer->path.boundingRect() == QRectF(centre - QPointF(20, 20), QSizeF(40, 40)) &&
           layer->strokeColor == color;
  };
  // Left button over this program's own window beneath: black, following
  // the drag; the circle is part of the window's shape inside the cut-out.
  ASSERT_TRUE(test::xdotool({QStringLiteral("mousemove"), QString::number(root({200, 250}).x()),
                             QString::number(root({200, 250}).y()), QStringLiteral("mousedown"), QStringLiteral("1")}));
  ASSERT_TRUE(test::waitUntil([&] { return circleAt({200, 250}, Qt::black); }));
  EXPECT_TRUE(window()->mask().contains(view_->toQt(QPointF(220, 250)).toPoint()));
  EXPECT_FALSE(window()->mask().contains(view_->toQt(QPointF(200, 250)).toPoint()));
  ASSERT_TRUE(test::moveTo(root({250, 200})));
  ASSERT_TRUE(test::waitUntil([&] { return circleAt({250, 200}, Qt::black); }));
  ASSERT_TRUE(test::xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));
  ASSERT_TRUE(test::waitUntil([&] { return !view_->mouseLayer(); }));
  EXPECT_FALSE(window()->mask().contains(view_->toQt(QPointF(270, 200)).toPoint()));

  // Plain moves draw nothing.
  ASSERT_TRUE(test::moveTo(root({400, 300})));
  QTest::qWait(150);
  EXPECT_FALSE(view_->mouseLayer());

  // Right button over the bare desktop (no window of this program): green.
  ASSERT_TRUE(test::xdotool({QStringLiteral("mousedown"), QStringLiteral("3")}));
  ASSERT_TRUE(test::waitUntil([&] { return circleAt({400, 300}, SelectionView::systemGreenColor()); }));
  ASSERT_TRUE(test::xdotool({QStringLiteral("mouseup"), QStringLiteral("3")}));
  ASSERT_TRUE(test::waitUntil([&] { return !view_->mouseLayer(); }));

  // Pausing stops the monitor; resuming installs it again.
  controller_->screencastDidPause();
  EXPECT_FALSE(controller_->mouseEventsMonitor().hasLocalEventsHandler());
  EXPECT_FALSE(controller_->mouseEventsMonitor().hasGlobalEventsHandler());
  ASSERT_TRUE(test::click(root({400, 300})));
  QTest::qWait(150);
  EXPECT_FALSE(view_->mouseLayer());
  controller_->screencastDidResume();
  EXPECT_TRUE(controller_->mouseEventsMonitor().hasGlobalEventsHandler());
  controller_->screencastDidResume();
  ASSERT_TRUE(test::xdotool({QStringLiteral("mousedown"), QStringLiteral("1")}));
  ASSERT_TRUE(test::waitUntil([&] { return circleAt({400, 300}, Qt::black); }));
  controller_->screencastDidFinish(screen_, QUrl());
  EXPECT_FALSE(view_->mouseLayer());
  EXPECT_FALSE(controller_->mouseEventsMonitor().hasGlobalEventsHandler());
  ASSERT_TRUE(test::xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));
}

TEST_F(SelectionWindowControllerTest, WithoutTheFlagNoMonitorIsInstalled) {
  controller_->screencastWillStart(QRectF());
  controller_->screencastDidStart();
  EXPECT_FALSE(controller_->mouseEventsMonitor().hasLocalEventsHandler());
  EXPECT_FALSE(controller_->mouseEventsMonitor().hasGlobalEventsHandler());
  ASSERT_TRUE(test::xdotool({QStringLiteral("mousemove"), QString::number(root({400, 300}).x()),
                             QString::number(root({400, 300}).y()), QStringLiteral("mousedown"), QStringLiteral("1")}));
  QTest::qWait(150);
  EXPECT_FALSE(view_->mouseLayer());
  ASSERT_TRUE(test::xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));
}

TEST_F(SelectionWindowControllerTest, AWebcamViewLiesAboveTheFrozenImageAndBelowTheDimming) {
  auto* webcam = new QWidget;
  webcam->setAutoFillBackground(true);
  QPalette palette = webcam->palette();
  palette.setColor(QPalette::Window, QColor(0, 200, 0));
  webcam->setPalette(palette);
  webcam->setGeometry(view_->toQt(QRectF(450, 150, 100, 100)).toRect());  // half in, half out
  controller_->addWebcamView(webcam);
  EXPECT_EQ(webcam->parentWidget(), view_);
  ASSERT_TRUE(test::waitUntil([&] { return near(rootPixel(root({470, 200})), QColor(0, 200, 0)); }));
  EXPECT_TRUE(near(rootPixel(root({530, 200})), QColor(0, 120, 0)));
}

// Without a window manager a key goes to the window under the pointer
// until the session's window has taken the focus: the selection window hands
// it on, Tab included (not kept to move its own focus).
TEST_F(SelectionWindowControllerTest, KeysThatLandOnTheWindowGoToItsKeyTarget) {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  ASSERT_TRUE(x11 && x11->connection());
  KeyTargetWindow target(QRect(window()->geometry().topLeft() + QPoint(700, 500), QSize(120, 80)));
  target.setWindowFlags(Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint);
  target.show();
  target.raise();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&target));
  const auto focusFollowsPointer = [&] {
    xcb_set_input_focus(x11->connection(), XCB_INPUT_FOCUS_POINTER_ROOT, XCB_INPUT_FOCUS_POINTER_ROOT,
                        XCB_CURRENT_TIME);
    xcb_flush(x11->connection());
  };
  ASSERT_TRUE(test::moveTo(root({200, 250})));
  focusFollowsPointer();

  // Not while the target is hidden.
  target.hide();
  window()->setKeyTarget(&target);
  ASSERT_TRUE(test::pressKey(QStringLiteral("r")));
  QTest::qWait(300);
  target.show();
  target.raise();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&target));
  focusFollowsPointer();
  EXPECT_TRUE(target.keys.isEmpty());

  ASSERT_TRUE(test::pressKey(QStringLiteral("Tab")));
  ASSERT_TRUE(test::pressKey(QStringLiteral("r")));
  ASSERT_TRUE(test::waitUntil([&] { return target.keys.size() == 2; }));
  EXPECT_EQ(target.keys, (QList<int>{Qt::Key_Tab, Qt::Key_R}));
}

}  // namespace
}  // namespace kelvo
