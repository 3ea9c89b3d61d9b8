// The vertical capture toolbar in a tool window of its own at the screen's
// edge, as the capture session shows it beside a selection that leaves no
// room for the bottom toolbar: where its controls stand in each mode, what
// of its window shows, its recording state and its colour picker.
#include "capture/desktop_input.h"
#include "capture/embedded_toolbar_view_controller.h"
#include "capture/input_selection_view.h"
#include "capture/loading_button.h"
#include "capture/mode_selection_view.h"
#include "capture/screen_capture_scene_geometry.h"
#include "capture/timer_view.h"
#include "capture/tool_window_controller.h"
#include "capture/toolbar_layout_check.h"
#include "core/capture_devices_service.h"
#include "core/input_settings.h"
#include "core/service_keys.h"
#include "platform/container/container.h"
#include "platform/defaults/user_defaults.h"
#include "platform/screen/raw_pointer_listener.h"
#include "platform/screen/screen_provider.h"

#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace kelvo {
namespace {

class NoDevices final : public CaptureDevicesService {
 public:
  void fetchDevices(const QString&, DevicesCompletion completion) override {
    // Answers from the event loop and not inside the call. The completion is captured by copy
    // because the reference is gone by the time the timer fires.
    QTimer::singleShot(0, [completion] { completion({}); });
  }
  void fetchDefaultDevice(const QString&, DeviceCompletion completion) override {
    QTimer::singleShot(0, [completion] { completion(std::nullopt); });
  }
};

// A widget's frame in the coordinates of `ancestor`.
QRect frameIn(const QWidget* widget, const QWidget* ancestor) {
  // Qt's mapTo needs `ancestor` to be a parent of the widget at some level. It adds up the offsets
  // on the way, so widgets nested in different stacks can be compared in the toolbar's
  // coordinates.
  return {widget->mapTo(ancestor, QPoint(0, 0)), widget->size()};
}

class EmbeddedToolbarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip here leaves SetUp at once and the test body does not run, but gtest still calls
    // TearDown, which then finds `window_` null.
    if (!test::haveXdotool()) GTEST_SKIP() << "xdotool is not installed";
    // Taken before any window is made; it blocks while another test process holds the lock on this
    // display.
    lock_ = std::make_unique<test::PointerLock>();
    // Both factories hand out the fixture's shared members, so what the toolbar resolves is the
    // same object the test holds. They are registered before the toolbar is given the container.
    container_.registerFactory<InputSettingsService>(service_keys::inputSettingsService, [this] { return settings_; });
    container_.registerFactory<CaptureDevicesService>(service_keys::captureDevicesService, [this] { return devices_; });
    screens_ = systemScreenProvider();
    toolbar_ = new EmbeddedToolbarViewController(container_, screens_);
    // The session's recipe: a tool window cut to the controls.
    window_ = std::make_unique<ToolWindowController>(std::make_unique<QWidget>(), toolbar_, screens_,
                                                     [toolbar = toolbar_] { return toolbar->controlsShape(); });
    frame_ = scene_geometry::embeddedToolbarFrame(screens_->screens().first().frame);
    window_->setFrame(frame_);
  }

  // The window goes first, while the settings, container and lock it was built with still exist.
  // The short wait lets queued events run before the lock is released with the fixture.
  void TearDown() override {
    window_.reset();
    QTest::qWait(20);
  }

  // ASSERT_TRUE returns from the function it stands in, so this must be void, and a failure here
  // leaves show() and not the calling test.
  void show() {
    window_->showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_->window()));
    settle();
  }

  // Lets queued layout and shape updates run.
  static void settle() { QTest::qWait(150); }

  // Members are built in the order they are declared: the directory gives `defaults_` its path and
  // `defaults_` goes into `settings_`, so these three must stay in this order. Each test gets a
  // new directory, so no saved setting carries over to the next.
  QTemporaryDir dir_;
  UserDefaults defaults_{dir_.filePath(QStringLiteral("defaults.json"))};
  std::shared_ptr<InputSettings> settings_ =
      std::make_shared<InputSettings>(defaults_, [](CaptureDeviceType) { return QList<CaptureDevice>(); });
  std::shared_ptr<NoDevices> devices_ = std::make_shared<NoDevices>();
  Container container_;
  std::shared_ptr<ScreenProvider> screens_;
  // Declared before `window_` so that it is destroyed after it.
  std::unique_ptr<test::PointerLock> lock_;
  // Handed to the tool window as a plain pointer; the fixture does not delete it, and it is not
  // used after `window_` is reset.
  EmbeddedToolbarViewController* toolbar_ = nullptr;
  std::unique_ptr<ToolWindowController> window_;
  QRectF frame_;
};

TEST_F(EmbeddedToolbarTest, TheColumnKeepsItsDistancesInEveryMode) {
  show();
  // The distances below are worked out from 85 and 585, so another size ends the test here.
  ASSERT_EQ(toolbar_->size(), QSize(85, 585));
  const struct {
    CaptureModeType mode;
    bool inputs;
    bool microphone;
  } cases[] = {{CaptureModeType::screenshot, false, false},
               {CaptureModeType::screencast, true, true},
               {CaptureModeType::gif, true, false},
               {CaptureModeType::screenshot, false, false}};
  // One toolbar goes through all the modes in turn. Screenshot comes again at the end to show that
  // the inputs opened by the modes before it go away.
  for (const auto& c : cases) {
    SCOPED_TRACE(rawValue(c.mode).toStdString());
    toolbar_->selectMode(c.mode);
    settle();

    LoadingButton* shutter = toolbar_->recordButton();
    EXPECT_EQ(shutter->size(), QSize(60, 60));
    EXPECT_EQ(toolbar_->pauseResumeButton()->size(), QSize(36, 36));
    EXPECT_FALSE(toolbar_->pauseResumeButton()->isVisible());
    EXPECT_EQ(frameIn(toolbar_->timerView(), toolbar_), frameIn(shutter, toolbar_)) << "the countdown covers the shutter";

    // The shutter's stack: 5 in from the trailing edge, its middle 30 above
    // the view's.
    const QRect buttons = frameIn(toolbar_->buttonStack(), toolbar_);
    EXPECT_EQ(buttons.x() + buttons.width(), 85 - 5);
    // The middle should lie at 585 / 2 - 30 = 262.5. A stack 60 high would start at 232.5, which
    // no whole pixel meets, hence the tolerance of 1.
    EXPECT_NEAR(buttons.y() + buttons.height() / 2.0, 585 / 2.0 - 30, 1.0);

    // The selectors 15 above it, on its middle line, and the inputs over
    // the modes without covering them.
    const QRect selectors = frameIn(toolbar_->selectorStack(), toolbar_);
    EXPECT_EQ(selectors.y() + selectors.height(), buttons.y() - 15);
    EXPECT_NEAR(selectors.center().x(), buttons.center().x(), 1.0);
    InputSelectionView* inputs = toolbar_->inputSelectionView();
    const QRect modes = frameIn(toolbar_->modeSelectionView(), toolbar_);
    EXPECT_EQ(inputs->isVisible(), c.inputs);
    EXPECT_EQ(inputs->microphoneDropdownButton()->isVisible(), c.microphone);
    EXPECT_EQ(modes.size(), toolbar_->modeSelectionView()->sizeHint());
    EXPECT_EQ(modes.y() + modes.height(), selectors.y() + selectors.height());
    if (c.inputs) {
      const QRect inputFrame = frameIn(inputs, toolbar_);
      EXPECT_EQ(inputFrame.size(), inputs->sizeHint());
      EXPECT_EQ(inputFrame.y(), selectors.y());
      EXPECT_LE(inputFrame.y() + inputFrame.height(), modes.y()) << "the inputs stand clear of the modes";
      // The lowest visible button differs by mode: gif hides the microphone, so the camera is
      // measured there. The casts give both branches one type.
      const QWidget* lowest = c.microphone ? static_cast<QWidget*>(inputs->microphoneDropdownButton())
                                           : static_cast<QWidget*>(inputs->cameraDropdownButton());
      const QRect lowestFrame = frameIn(lowest, toolbar_);
      EXPECT_LE(lowestFrame.y() + lowestFrame.height(), modes.y()) << "each input button is whole";
    } else {
      // With the bottom edges already compared, equal tops mean the modes fill the selector stack
      // and hidden inputs leave no gap.
      EXPECT_EQ(modes.y(), selectors.y());
    }

    // The tools 15 below the shutter's stack, 15 in from the trailing edge.
    const QRect tools = frameIn(toolbar_->annotationsView(), toolbar_);
    EXPECT_EQ(tools.y(), buttons.y() + buttons.height() + 15);
    EXPECT_EQ(tools.x() + tools.width(), 85 - 15);
  }
}

TEST_F(EmbeddedToolbarTest, OnlyTheControlsOfItsWindowShow) {
  if (RawPointerListener::compositorIsRunning()) GTEST_SKIP() << "with a compositor the clear parts show through";
  // A window of known colours under the toolbar's.
  const QRect x11 = screens_->coordinates().globalToX11Pixels(frame_);
  // Reaches 20 past the toolbar on each side, so every point tested has a known colour behind it.
  // It is shown first, and the toolbar then comes up over it.
  test::PatternWindow underneath(x11.adjusted(-20, -20, 20, 20));
  ASSERT_TRUE(underneath.showAndWait());
  toolbar_->selectMode(CaptureModeType::screencast);
  show();
  const QRect shutter = frameIn(toolbar_->recordButton(), toolbar_);
  const struct {
    const char* name;
    QPoint local;
    bool shows;
  } points[] = {
      {"top left corner", {2, 2}, false},
      {"beside the shutter", {3, shutter.center().y()}, false},
      {"bottom", {40, 580}, false},
      {"the modes", frameIn(toolbar_->modeSelectionView(), toolbar_).center(), true},
      {"the camera", frameIn(toolbar_->inputSelectionView()->cameraDropdownButton(), toolbar_).center(), true},
      {"the shutter", shutter.center(), true},
      {"the tools", frameIn(toolbar_->annotationsView(), toolbar_).center(), true},
  };
  for (const auto& point : points) {
    SCOPED_TRACE(point.name);
    // Tests the computed shape first; the pixel below then tests what the server made of it.
    EXPECT_EQ(toolbar_->controlsShape().contains(point.local), point.shows);
    const QPoint root = toolbar_->mapToGlobal(point.local);
    // Computed from the pattern and not read, as the toolbar may cover it. At scale 1 the pattern
    // is 125 by 625, so the "bottom" point (40, 580) falls at (60, 600) in it: left of 62 and
    // below 312, which is blue.
    const QColor below = underneath.colorAt(underneath.mapFromGlobal(root));
    const QColor seen = test::rootPixel(root);
    if (point.shows) {
      EXPECT_FALSE(test::near(seen, below, 20)) << "the control shows, not the window under it";
    } else {
      EXPECT_TRUE(test::near(seen, below, 20)) << "the window under it shows, not " << seen.name().toStdString();
    }
  }
}

// On a monitor too low for the column (a small one at a high scale) the
// toolbar takes a size that fits there, and every control stands whole in
// it and apart from the others, also while recording.
TEST_F(EmbeddedToolbarTest, OnAMonitorTooLowForTheColumnTheControlsStandInColumnsThatFit) {
  const struct {
    const char* name;
    QSizeF room;
    bool columns;
  } cases[] = {
      {"a monitor of 1080", {1920, 1080}, false},
      {"1280 x 1024 at scale 2", {640, 512}, true},
      {"1280 x 1024 at scale 4", {320, 256}, true},
  };
  // Screencast shows both the camera and the microphone, so the check covers the most controls.
  toolbar_->selectMode(CaptureModeType::screencast);
  const QRectF screen = screens_->screens().first().frame;
  // The plain pass must come first, since nothing here takes the toolbar out of its recording
  // state again.
  for (const bool recording : {false, true}) {
    SCOPED_TRACE(recording ? "recording" : "before recording");
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      // The one column while recording takes a height of its own (see
      // RecordingShowsThePauseButtonAndTheWindowTakesItsRecordingHeight).
      if (recording && !c.columns) continue;
      // No value means the single column fits the room, and its usual 85 by 585 is used. Only this
      // call sees the pretended room; the window itself stands on the real screen.
      const std::optional<QSizeF> fitting = toolbar_->sizeFitting(c.room);
      EXPECT_EQ(fitting.has_value(), c.columns);
      const QSizeF size = fitting.value_or(QSizeF(85, 585));
      EXPECT_LE(size.height(), c.room.height());
      window_->setFrame(scene_geometry::embeddedToolbarFrame(screen, size));
      show();
      ASSERT_TRUE(test::waitUntil([&] { return toolbar_->size() == size.toSize(); }));
      if (recording) toolbar_->showRecordingState();
      // Kept outside the condition, which rewrites it on each poll, so that a timeout reports the
      // last faults found.
      std::string faults;
      const bool laidOut = test::waitUntil([&] {
        faults = test::layoutFaults(toolbar_, {{"tools", toolbar_->annotationsView()},
                                               {"shutter", toolbar_->recordButton()},
                                               {"pause", toolbar_->pauseResumeButton()},
                                               {"modes", toolbar_->modeSelectionView()},
                                               {"camera", toolbar_->inputSelectionView()->cameraDropdownButton()},
                                               {"microphone", toolbar_->inputSelectionView()->microphoneDropdownButton()}}) +
                 test::toolRowFaults(toolbar_->annotationsView());
        return faults.empty();
      });
      EXPECT_TRUE(laidOut) << faults;
      // Compared again because showRecordingState() has run since the first wait, and in a single
      // column it changes the window's height.
      if (c.columns) EXPECT_EQ(toolbar_->size(), size.toSize()) << "in columns the window keeps its size";
    }
  }
}

TEST_F(EmbeddedToolbarTest, RecordingShowsThePauseButtonAndTheWindowTakesItsRecordingHeight) {
  toolbar_->selectMode(CaptureModeType::screencast);
  show();
  const QRect before = window_->window()->geometry();
  toolbar_->showRecordingState();
  // The window becomes 35 lower, from 585 to 550, although the button stack grows. The new height
  // arrives through the event loop, so it is waited for, and settle() then lets the layout follow.
  ASSERT_TRUE(test::waitUntil([&] { return window_->window()->geometry().height() == 550; }));
  settle();
  const QRect after = window_->window()->geometry();
  EXPECT_EQ(after.topLeft(), before.topLeft()) << "the window keeps its top left corner";
  EXPECT_EQ(after.width(), before.width());
  EXPECT_EQ(toolbar_->height(), 550);

  // The pause button under the shutter, and the column laid out again
  // around the taller stack.
  QPushButton* pause = toolbar_->pauseResumeButton();
  ASSERT_TRUE(pause->isVisible());
  const QRect shutter = frameIn(toolbar_->recordButton(), toolbar_);
  const QRect pauseFrame = frameIn(pause, toolbar_);
  EXPECT_EQ(pauseFrame.y(), shutter.y() + shutter.height() + 8);
  EXPECT_NEAR(pauseFrame.center().x(), shutter.center().x(), 1.0);
  const QRect buttons = frameIn(toolbar_->buttonStack(), toolbar_);
  // The same rule as before recording, with the new height: 550 / 2 - 30 = 245.
  EXPECT_NEAR(buttons.y() + buttons.height() / 2.0, 550 / 2.0 - 30, 1.0);
  EXPECT_EQ(frameIn(toolbar_->annotationsView(), toolbar_).y(), buttons.y() + buttons.height() + 15);
  // QRect's bottom() is y + height - 1, so 1 is added to get the edge that the gap of 15 is
  // measured from.
  EXPECT_EQ(frameIn(toolbar_->selectorStack(), toolbar_).bottom() + 1, buttons.y() - 15);
  EXPECT_EQ(toolbar_->recordButton()->buttonState(), LoadingButtonState::recording);
  if (!RawPointerListener::compositorIsRunning()) {
    EXPECT_TRUE(toolbar_->controlsShape().contains(pauseFrame.center())) << "the pause button shows";
  }
}

TEST_F(EmbeddedToolbarTest, TheSwatchOpensThePickerBesideTheToolsAndClosesItAgain) {
  show();
  AnnotationsFloatingView* tools = toolbar_->annotationsView();
  ASSERT_TRUE(tools->colorPickerPressed);
  // Calls the tools' callback directly in place of a click on the swatch, so the pointer is not
  // moved.
  tools->colorPickerPressed();
  ASSERT_TRUE(toolbar_->colorPickerVisible());
  QWidget* picker = toolbar_->colorsPickerWindow();
  ASSERT_NE(picker, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(picker));
  // 4 to the left of the tools, its bottom on theirs.
  const QRect toolsRoot(tools->mapToGlobal(QPoint(0, 0)), tools->size());
  // The picker is a window of its own, so its geometry is already in screen coordinates, while the
  // tools had to be mapped to them.
  const QRect pickerRoot = picker->geometry();
  EXPECT_EQ(pickerRoot.x() + pickerRoot.width(), toolsRoot.x() - 4);
  EXPECT_EQ(pickerRoot.y() + pickerRoot.height(), toolsRoot.y() + toolsRoot.height());

  // The same callback closes an open picker. The window pointer is null as soon as it returns,
  // without a wait, so `picker` is not used past this point.
  tools->colorPickerPressed();
  EXPECT_FALSE(toolbar_->colorPickerVisible());
  EXPECT_EQ(toolbar_->colorsPickerWindow(), nullptr);
}

}  // namespace
}  // namespace kelvo
