#pragma once

// A selection window on the main screen for the selection window gui tests:
// the selection (100, 100, 400, 300) over a plain backdrop, a window of this
// program under part of it, and the desktop under the rest.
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

#include <memory>

namespace kelvo {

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

using test::rootPixel;

// Pixels of the test desktop match within this much per channel.
inline bool near(const QColor& a, const QColor& b, int tolerance = 4) { return test::near(a, b, tolerance); }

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

}  // namespace kelvo
