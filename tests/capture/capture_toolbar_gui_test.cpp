/*
 * Drives the real capture toolbar on an X server: it shows the window, moves the pointer, clicks
 * and presses keys, and then compares what the scene was told with what is on the screen. The
 * fixture puts settings, devices and shortcuts into a container, builds the window controller from
 * it and makes one recording object the delegate for everything the toolbar reports. Hot keys go
 * to a board that tests can press, except where real keys are wanted. Since the X server and the
 * event loop answer late, most checks poll for a state, and a window must be where Qt has it
 * before it is clicked. Frames from the screen provider count y upwards, while widget positions
 * count it downwards.
 */
#include "capture/bottom_toolbar_view_controller.h"
#include "capture/desktop_input.h"
#include "capture/embedded_toolbar_view_controller.h"
#include "capture/loading_button.h"
#include "capture/mode_selection_view.h"
#include "capture/painter_warnings.h"
#include "capture/screen_capture_scene_frames_manager.h"
#include "capture/session_keyboard.h"
#include "capture/timer_view.h"
#include "capture/toolbar_layout_check.h"
#include "capture/toolbar_window_controller.h"
#include "controls/annotations_button.h"
#include "core/capture_devices_service.h"
#include "core/hot_key_settings_service.h"
#include "core/input_settings.h"
#include "core/service_keys.h"
#include "platform/container/container.h"
#include "platform/defaults/user_defaults.h"
#include "platform/screen/keyboard_focus.h"
#include "platform/screen/screen_provider.h"
#include "support/posted_events.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QScreen>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace kelvo {
namespace {

// ---- stand-ins

class StoredShortcuts final : public HotKeySettingsService {
 public:
  // A key missing from the map means that the action has no shortcut; tests erase an entry to get
  // that case.
  std::optional<KeyCombo> shortcut(ShortcutKey key) const override {
    const auto found = combos.find(key);
    if (found == combos.end()) return std::nullopt;
    return found->second;
  }
  void writeInitialShortcuts() override {}

  // The defaults: S, V, G, W, M without modifiers.
  std::map<ShortcutKey, KeyCombo> combos{{ShortcutKey::screenshotMode, KeyCombo(1, 0)},
                                         {ShortcutKey::screencastMode, KeyCombo(9, 0)},
                                         {ShortcutKey::gifMode, KeyCombo(5, 0)},
                                         {ShortcutKey::webcamToggle, KeyCombo(13, 0)},
                                         {ShortcutKey::microphoneToggle, KeyCombo(46, 0)}};
};

// Answers only from the event loop, never inside the call, so the code under test has to cope with
// the devices arriving after the fetch has returned.
class ListedDevices final : public CaptureDevicesService {
 public:
  void fetchDevices(const QString& mediaType, DevicesCompletion completion) override {
    // Anything that is not the video type gets the microphones.
    const QList<CaptureDevice> devices = mediaType == media_type::video ? cameras : microphones;
    // The list and the completion are captured by value, so the later call does not depend on this
    // object or on changes made to its lists in between.
    QTimer::singleShot(0, [completion, devices] { completion(devices); });
  }
  // Always reports that there is no default device, so a selection can only come from the stored
  // settings.
  void fetchDefaultDevice(const QString&, DeviceCompletion completion) override {
    QTimer::singleShot(0, [completion] { completion(std::nullopt); });
  }
  QList<CaptureDevice> cameras;
  QList<CaptureDevice> microphones;
};

// Hot keys that live as long as the toolbar holds them; tests press them.
class HotKeyBoard {
 public:
  struct Registration {
    KeyCombo combo;
    std::function<void()> pressed;
  };

  // The caller gets the only owning pointer and the board keeps a weak one, so dropping the handle
  // is what unregisters a key. The returned function holds a pointer to the board, which therefore
  // has to outlive every controller that registers through it.
  ToolbarHotKeyRegistrar registrar() {
    return [this](const KeyCombo& combo, std::function<void()> pressed) -> std::shared_ptr<void> {
      auto registration = std::make_shared<Registration>(Registration{combo, std::move(pressed)});
      made_.push_back(registration);
      return registration;
    };
  }
  // The combinations registered now, in registration order.
  QList<KeyCombo> live() const {
    QList<KeyCombo> combos;
    for (const auto& weak : made_) {
      // A registration whose handle was dropped no longer locks and is left out, which is how
      // tests see that keys were released.
      if (auto registration = weak.lock()) combos.append(registration->combo);
    }
    return combos;
  }
  // Runs the handler of the first live registration with this combination. True only says that the
  // key was registered; a handler may still ignore the press because of its throttle. The locked
  // pointer keeps the registration alive during the call, even if the handler makes the toolbar
  // drop its keys.
  bool press(const KeyCombo& combo) const {
    for (const auto& weak : made_) {
      if (auto registration = weak.lock(); registration && registration->combo == combo) {
        registration->pressed();
        return true;
      }
    }
    return false;
  }

 private:
  // Grows with each registration and is not cleaned up; dead entries are skipped when read.
  std::vector<std::weak_ptr<Registration>> made_;
};

// The capture scene as the toolbar reports to it.
class RecordingScene final : public ToolbarDelegate,
                             public RecordButtonViewControllerDelegate,
                             public AnnotationsFloatingViewDelegate {
 public:
  void toolbarDidSelectMode(CaptureModeType mode) override { calls << "mode " + rawValue(mode); }
  void toolbarDidToggleInput(CaptureDeviceType type) override { calls << "toggle " + rawValue(type); }
  void settingsMenuDidSelect(const CaptureSettingsAction& action) override { calls << "menu " + action.title(); }
  void recordButtonPressed() override { calls << QStringLiteral("record"); }
  void pauseButtonPressed() override { calls << QStringLiteral("pause"); }
  void timerBeforeRecordingCancelPressed() override { calls << QStringLiteral("cancel countdown"); }
  void annotationsFloatingViewDidSelectMode(AnnotationMode mode) override { calls << "tool " + rawValue(mode); }
  void annotationsFloatingViewDidSelectColor(const ModelColor& color) override {
    calls << "colour " + color.toColor().name();
  }
  // One list for all three delegate interfaces, so a comparison checks the order of the calls and
  // that nothing else was reported.
  QStringList calls;
};

// The index is also the swatch's place in the picker: swatch 2 is #34c759, which the colour test
// clicks.
QList<AnnotationColor> fiveColors() {
  return {{0, ModelColor::fromColor(QColor(0xff, 0x7a, 0x1a)), HotKeyChar::one},
          {1, ModelColor::fromColor(QColor(0xff, 0xd6, 0x0a)), HotKeyChar::two},
          {2, ModelColor::fromColor(QColor(0x34, 0xc7, 0x59)), HotKeyChar::three},
          {3, ModelColor::fromColor(QColor(0xff, 0x2d, 0x95)), HotKeyChar::four},
          {4, ModelColor::fromColor(QColor(0xaf, 0x52, 0xde)), HotKeyChar::five}};
}

// The X server's own idea of a window's place: root coordinates.
QRect serverGeometry(const QWidget& window) {
  // Asks a separate program because Qt's own geometry may be ahead of what the server has done. If
  // the program does not finish within ten seconds the result is an empty rectangle, so
  // comparisons fail and polling callers try again.
  QProcess process;
  process.start(QStringLiteral("xdotool"),
                {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), QString::number(window.winId())});
  if (!process.waitForFinished(10000)) return {};
  std::map<QString, int> values;
  for (const QString& line : QString::fromLatin1(process.readAllStandardOutput()).split(QLatin1Char('\n'))) {
    const QStringList parts = line.split(QLatin1Char('='));
    // The output has one KEY=number pair per line. Lines of another form, such as the empty one
    // after the last line break, are skipped; a key that never appears reads as 0 below.
    if (parts.size() == 2) values[parts[0]] = parts[1].toInt();
  }
  return {values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]};
}

// Draws the icon at 20 x 20 and reads the pixel at the given point, which need not be the centre.
QColor centreColorOf(const QIcon& icon, QPoint at) {
  return icon.pixmap(QSize(20, 20)).toImage().pixelColor(at);
}

// The order of the members matters, as they are destroyed from last to first: the window
// controller goes before the screens, the container and the board it was built with, and the
// settings go before the defaults and the device list they read.
class CaptureToolbarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Comes first, so that a skipped test has taken no lock and built no window. TearDown still
    // runs after a skip and copes with the empty controller.
    if (!test::haveXdotool()) GTEST_SKIP() << "xdotool is not installed";
    lock_ = std::make_unique<test::PointerLock>();
    // The factories hand out the fixture's own shared objects, so what a test changes in the
    // shortcuts or settings is what the toolbar reads. They have to be registered before the
    // controller is built from the container.
    container_.registerFactory<InputSettingsService>(service_keys::inputSettingsService, [this] { return settings_; });
    container_.registerFactory<CaptureDevicesService>(service_keys::captureDevicesService, [this] { return devices_; });
    container_.registerFactory<HotKeySettingsService>(service_keys::hotkeySettingsService,
                                                      [this] { return shortcuts_; });
    screens_ = systemScreenProvider();
    windowController_ = makeToolbarWindowController(container_, board_.registrar(), screens_);
    toolbar_ = windowController_->contentViewController();
    toolbar_->setModesDelegate(scene_);
    toolbar_->setRecordButtonDelegate(scene_);
    toolbar_->setAnnotationToolDelegate(scene_);
    toolbar_->colorsPickerView()->updateColors(fiveColors());
  }

  void TearDown() override {
    // The controller is dropped while the container, the scene and the screens still exist.
    windowController_.reset();
    // What the windows' end left to the event loop runs before the next test.
    ASSERT_TRUE(test::waitForPostedEvents());
  }

  // Frame of the first screen, the one the global coordinates are counted from.
  QRectF mainFrame() const { return screens_->screens().first().frame; }

  // Shows the toolbar under a selection, where the scene puts it.
  void showUnder(const QRectF& selection) {
    // The frame is set before the window is shown, so it appears in its place and does not have to
    // be moved there afterwards. Showing it is also what registers the hot keys.
    windowController_->setFrame(ScreenCaptureSceneFramesManager::toolbarFrame(selection, mainFrame()));
    windowController_->showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(windowController_->window()));
    ASSERT_TRUE(standsWhereQtHasIt(*windowController_->window()));
  }

  // Clicks go to where Qt has a window: wait until the X server has it
  // there too (a window manager may move it once it frames it).
  [[nodiscard]] static bool standsWhereQtHasIt(QWidget& window) {
    // Polls because the move is carried out by other processes; false means that the two positions
    // still differed when the waiting ended.
    return test::waitUntil([&] { return test::rootGeometry(window) == window.geometry(); });
  }

  // Gives Qt's idea of the place. It is right for a real click only once standsWhereQtHasIt has
  // held for the window.
  QPoint rootCentreOf(QWidget* widget) const { return widget->mapToGlobal(widget->rect().center()); }

  QTemporaryDir dir_;
  UserDefaults defaults_{dir_.filePath(QStringLiteral("defaults.json"))};
  QList<CaptureDevice> connected_{{QStringLiteral("cam-1"), QStringLiteral("Desk camera"), CaptureDeviceType::video},
                                  {QStringLiteral("cam-2"), QStringLiteral("Doc camera"), CaptureDeviceType::video}};
  // Looks the devices up at each call, so later changes to connected_ count. Only cameras are
  // connected, which makes the list for audio empty.
  std::shared_ptr<InputSettings> settings_ = std::make_shared<InputSettings>(defaults_, [this](CaptureDeviceType type) {
    QList<CaptureDevice> ofType;
    for (const CaptureDevice& device : connected_) {
      if (device.type == type) ofType.append(device);
    }
    return ofType;
  });
  std::shared_ptr<ListedDevices> devices_ = std::make_shared<ListedDevices>();
  std::shared_ptr<StoredShortcuts> shortcuts_ = std::make_shared<StoredShortcuts>();
  std::shared_ptr<RecordingScene> scene_ = std::make_shared<RecordingScene>();
  HotKeyBoard board_;
  Container container_;
  std::shared_ptr<ScreenProvider> screens_;
  std::unique_ptr<test::PointerLock> lock_;
  std::unique_ptr<ToolbarWindowController> windowController_;
  // Belongs to windowController_ and is valid only as long as that controller is; a test that
  // replaces the controller must fetch it again.
  BottomToolbarViewController* toolbar_ = nullptr;
};

TEST_F(CaptureToolbarTest, WindowStandsFourBelowTheSelectionClampedSidewaysAnd645WideWhileRecording) {
  const QRectF main = mainFrame();
  struct Case {
    const char* name;
    QRectF selection;
    double expectedX;
  };
  // The window is 630 wide, so its left edge is the selection's centre less 315: 800 - 315 = 485
  // in the first case. At the right, the centre lies 110 before the screen's edge and the window
  // would stick out, so it is moved to width - 630. At the left, 60 - 315 = -255 becomes 0.
  const Case cases[] = {
      {"centred under the selection", QRectF(400, 500, 800, 300), 400 + 400 - 315},
      {"pushed back onto the screen at the right", QRectF(main.width() - 200, 600, 180, 200), main.width() - 630},
      {"pushed back onto the screen at the left", QRectF(10, 300, 100, 100), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    showUnder(c.selection);
    // The server's rectangle counts from the top, so it is converted before it is compared. In
    // global coordinates "below" means smaller y: the selection's lower edge, less the gap of 4,
    // less the height of 68.
    const QRectF placed = screens_->coordinates().x11ToGlobal(QRectF(serverGeometry(*windowController_->window())));
    EXPECT_EQ(placed, QRectF(c.expectedX, c.selection.y() - 4 - 68, 630, 68));
  }

  // The last case grows to the recording size; its lower-left corner stays.
  toolbar_->showRecordingState();
  ASSERT_TRUE(test::waitUntil([&] { return serverGeometry(*windowController_->window()).width() == 645; }));
  const QRectF recording = screens_->coordinates().x11ToGlobal(QRectF(serverGeometry(*windowController_->window())));
  // The origin is the lower-left corner, so x stays 0 and y stays 300 - 4 - 68 = 228 while the 15
  // extra points go to the right.
  EXPECT_EQ(recording, QRectF(0, 300 - 4 - 68, 645, 68));
  EXPECT_TRUE(toolbar_->pauseResumeButton()->isVisible());
  EXPECT_EQ(toolbar_->recordButton()->imageName(), QStringLiteral("icon_screencast_stop"));
}

// While recording the pause button joins the shutter in the middle: the
// window grows so that the tools left of them and the modes right of them
// still show whole.
// On a monitor too narrow for the row (a small one at a high scale) the
// toolbar takes a size that fits there, and every control stands whole in
// it and apart from the others, also while recording; the tools stand
// above the shutter.
TEST_F(CaptureToolbarTest, OnAMonitorTooNarrowForTheRowTheControlsStandInRowsThatFit) {
  // The room is the monitor's size divided by its scale, for example 1280 / 4 = 320 and 1024 / 4 =
  // 256. The usual row of 630 still fits into 640, so that case stays in one row, while 480 needs
  // two rows and 320 needs three.
  const struct {
    const char* name;
    QSizeF room;
    int rows;
  } cases[] = {
      {"a monitor of 1920", {1920, 1080}, 1},
      {"1280 x 1024 at scale 2", {640, 512}, 1},
      {"1920 x 1080 at scale 4", {480, 270}, 2},
      {"1280 x 1024 at scale 4", {320, 256}, 3},
  };
  // This mode shows both the camera and the microphone, so the inputs take their full width.
  toolbar_->selectMode(CaptureModeType::screencast);
  QWidget* window = windowController_->window();
  const QRectF screen = mainFrame();
  // The round before recording has to come first, because nothing in the loop takes the toolbar
  // back out of the recording state.
  for (const bool recording : {false, true}) {
    SCOPED_TRACE(recording ? "recording" : "before recording");
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      const std::optional<QSizeF> fitting = toolbar_->sizeFitting(c.room);
      // No value means that the ordinary single row fits, and the usual 630 x 68 is used instead.
      EXPECT_EQ(fitting.has_value(), c.rows > 1);
      const QSizeF size = fitting.value_or(QSizeF(630, 68));
      EXPECT_LE(size.width(), c.room.width());
      windowController_->setFrame(QRectF(screen.x() + 100, screen.y() + 100, size.width(), size.height()));
      windowController_->showWindow();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
      // The toolbar must have taken its new size before recording begins, since in a single row
      // recording changes the width again.
      ASSERT_TRUE(test::waitUntil([&] { return toolbar_->size() == size.toSize(); }));
      if (recording) toolbar_->showRecordingState();
      std::string faults;
      // The layout settles in the event loop, so it is checked repeatedly. The text of the last
      // attempt is kept outside the lambda for the failure message.
      const bool laidOut = test::waitUntil([&] {
        faults = test::layoutFaults(toolbar_, {{"tools", toolbar_->annotationsView()},
                                               {"shutter", toolbar_->recordButton()},
                                               {"pause", toolbar_->pauseResumeButton()},
                                               {"modes", toolbar_->modeSelectionView()},
                                               {"inputs", toolbar_->inputSelectionView()}}) +
                 test::toolRowFaults(toolbar_->annotationsView());
        return faults.empty();
      });
      EXPECT_TRUE(laidOut) << faults;
      // All three rectangles are mapped into the toolbar, where y grows downwards, so a smaller y
      // is further up.
      const QRect tools(toolbar_->annotationsView()->mapTo(toolbar_, QPoint(0, 0)), toolbar_->annotationsView()->size());
      const QRect shutter(toolbar_->recordButton()->mapTo(toolbar_, QPoint(0, 0)), toolbar_->recordButton()->size());
      const QRect modes(toolbar_->modeSelectionView()->mapTo(toolbar_, QPoint(0, 0)),
                        toolbar_->modeSelectionView()->size());
      if (c.rows == 1) EXPECT_NEAR(tools.center().y(), shutter.center().y(), 1) << "one row";
      if (c.rows > 1) EXPECT_LT(tools.bottom(), shutter.top()) << "the tools above the shutter";
      if (c.rows == 2) EXPECT_NEAR(modes.center().y(), shutter.center().y(), 1) << "the modes beside the shutter";
      if (c.rows == 3) EXPECT_LT(shutter.bottom(), modes.top()) << "the modes under the shutter";
      // Left out for the single row, where recording widens the window from 630 to 645.
      if (c.rows > 1) EXPECT_EQ(toolbar_->size(), size.toSize()) << "in rows the window keeps its size";
    }
  }
}

TEST_F(CaptureToolbarTest, WhileRecordingEveryControlShowsWholeInTheWindow) {
  showUnder(QRectF(400, 500, 800, 300));
  QWidget* window = windowController_->window();
  toolbar_->showRecordingState();
  // The pause button and the wider window come at different moments, so both are waited for before
  // anything is measured.
  ASSERT_TRUE(test::waitUntil(
      [&] { return serverGeometry(*window).width() >= 645 && toolbar_->pauseResumeButton()->isVisible(); }));
  const struct {
    const char* name;
    QWidget* control;
  } controls[] = {{"tools", toolbar_->annotationsView()},
                  {"shutter", toolbar_->recordButton()},
                  {"pause", toolbar_->pauseResumeButton()},
                  {"modes", toolbar_->modeSelectionView()},
                  {"inputs", toolbar_->inputSelectionView()}};
  // Laid out again once the window has its new size.
  std::string cut;
  const bool whole = test::waitUntil([&] {
    cut.clear();
    // Measured against the server's size of the window, not Qt's: a control beyond that edge is
    // cut off on the screen even if Qt already counts with a wider window.
    const QRect inside(QPoint(0, 0), serverGeometry(*window).size());
    for (const auto& entry : controls) {
      const QRect frame(entry.control->mapTo(window, QPoint(0, 0)), entry.control->size());
      if (!inside.contains(frame)) {
        cut += std::string(entry.name) + " at " + std::to_string(frame.x()) + " (" + std::to_string(frame.width()) +
               " wide) in " + std::to_string(inside.width()) + "; ";
      }
    }
    return cut.empty();
  });
  EXPECT_TRUE(whole) << cut;
}

// Faded out (the vertical toolbar stands in for it), the toolbar's window
// leaves the screen, keeping its hot keys, and comes back with them.
TEST_F(CaptureToolbarTest, FadedOutItsWindowLeavesTheScreenAndComesBackWithTheSameHotKeys) {
  showUnder(QRectF(400, 500, 800, 300));
  QWidget* window = windowController_->window();
  const QList<KeyCombo> keys = board_.live();
  // Without this check, two empty lists would compare equal below and prove nothing about keeping
  // the keys.
  ASSERT_FALSE(keys.isEmpty());
  toolbar_->setHidden(true);
  // The window goes away only after the fade has ended, so this has to be waited for.
  ASSERT_TRUE(test::waitUntil([&] { return !window->isVisible(); }));
  EXPECT_EQ(board_.live(), keys);
  toolbar_->setHidden(false);
  ASSERT_TRUE(test::waitUntil([&] { return window->isVisible(); }));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  EXPECT_EQ(board_.live(), keys);

  // Closed while it is off the screen, it lets them go.
  toolbar_->setHidden(true);
  ASSERT_TRUE(test::waitUntil([&] { return !window->isVisible(); }));
  // The window is already invisible here, so releasing the keys must not depend on a window that
  // is still showing.
  windowController_->close();
  EXPECT_TRUE(board_.live().isEmpty());
  toolbar_->setHidden(false);
  // The end of the fade is the last moment at which the window could be brought back, so its
  // visibility is checked only after that.
  ASSERT_TRUE(test::waitUntil([&] { return !toolbar_->isFading(); }));
  EXPECT_FALSE(window->isVisible()) << "a closed toolbar stays closed";
}

TEST_F(CaptureToolbarTest, ShutterStatesSetTheImageAndWhetherClicksReachIt) {
  showUnder(QRectF(400, 500, 800, 300));
  LoadingButton* shutter = toolbar_->recordButton();
  struct Case {
    LoadingButtonState state;
    QString image;
    bool takesClicks;
    bool spins;
  };
  // Loading is the one state in which clicks are not taken, and the only one that shows the
  // spinner. The countdown state leaves the shutter itself clickable; the countdown test covers
  // how the toolbar disables the button.
  const Case cases[] = {
      {LoadingButtonState::loading, QStringLiteral("icon_shutter"), false, true},
      {LoadingButtonState::notLoading, QStringLiteral("icon_shutter"), true, false},
      {LoadingButtonState::recording, QStringLiteral("icon_screencast_stop"), true, false},
      {LoadingButtonState::timerTicking, QStringLiteral("icon_shutter"), true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.image.toStdString() + (c.takesClicks ? " clickable" : " not clickable"));
    scene_->calls.clear();
    shutter->setButtonState(c.state);
    EXPECT_EQ(shutter->imageName(), c.image);
    EXPECT_EQ(shutter->isUserInteractionEnabled(), c.takesClicks);
    EXPECT_EQ(shutter->loadingIndicator()->isVisible(), c.spins);
    // A real click through the X server, so it also shows that no other widget, such as the
    // spinner, catches a click meant for the shutter.
    ASSERT_TRUE(test::click(rootCentreOf(shutter)));
    if (c.takesClicks) {
      EXPECT_TRUE(test::waitUntil([&] { return scene_->calls == QStringList{"record"}; }));
    } else {
      // A click that is ignored gives no signal to wait for, so it gets a fixed time in which it
      // could still arrive.
      QTest::qWait(200);
      EXPECT_TRUE(scene_->calls.isEmpty());
    }
  }

  // The toolbars' own calls, and the mode image.
  toolbar_->setLoading(true);
  EXPECT_EQ(shutter->buttonState(), LoadingButtonState::loading);
  toolbar_->setLoading(false);
  EXPECT_EQ(shutter->buttonState(), LoadingButtonState::notLoading);
  // Screenshots have a shutter image of their own; GIF goes back to the plain one, so the earlier
  // image must not stick.
  toolbar_->updateRecordButton(CaptureModeType::screenshot);
  EXPECT_EQ(shutter->imageName(), QStringLiteral("icon_shutter_screenshot"));
  toolbar_->updateRecordButton(CaptureModeType::gif);
  EXPECT_EQ(shutter->imageName(), QStringLiteral("icon_shutter"));
}

TEST_F(CaptureToolbarTest, CountdownCoversTheShutterAndOffersCancelUnderTheMouse) {
  showUnder(QRectF(400, 500, 800, 300));
  TimerView* countdown = toolbar_->timerView();
  EXPECT_FALSE(countdown->isVisible());

  // Starting shows the number at once, without waiting for the first tick, and disables the
  // shutter so that it cannot be pressed while the countdown lies over it.
  toolbar_->timerBeforeRecordingDidStart(3);
  EXPECT_TRUE(countdown->isVisible());
  EXPECT_FALSE(toolbar_->recordButton()->isEnabled());
  EXPECT_EQ(countdown->timerLabel()->text(), QStringLiteral("3"));
  // Both rectangles are taken in global coordinates, because the two widgets need not share a
  // parent.
  EXPECT_EQ(QRect(countdown->mapToGlobal(QPoint(0, 0)), countdown->size()),
            QRect(toolbar_->recordButton()->mapToGlobal(QPoint(0, 0)), toolbar_->recordButton()->size()));
  toolbar_->timerBeforeRecordingDidTick(2);
  EXPECT_EQ(countdown->timerLabel()->text(), QStringLiteral("2"));

  // Cancel shows only while the mouse is over the countdown.
  ASSERT_TRUE(test::moveTo(rootCentreOf(toolbar_->modeSelectionView())));
  QTest::qWait(100);
  EXPECT_FALSE(countdown->cancelButton()->isVisible());
  ASSERT_TRUE(test::moveTo(rootCentreOf(countdown)));
  ASSERT_TRUE(test::waitUntil([&] { return countdown->hoverState() && countdown->cancelButton()->isVisible(); }));
  ASSERT_TRUE(test::click(rootCentreOf(countdown->cancelButton())));
  // The button only tells the scene. The recording scene here does nothing in return, so the
  // countdown stays up until the test itself reports the end below.
  ASSERT_TRUE(test::waitUntil([&] { return scene_->calls == QStringList{"cancel countdown"}; }));
  ASSERT_TRUE(test::moveTo(rootCentreOf(toolbar_->modeSelectionView())));
  ASSERT_TRUE(test::waitUntil([&] { return !countdown->hoverState() && !countdown->cancelButton()->isVisible(); }));

  toolbar_->timerBeforeRecordingDidFinish(TimerBeforeRecordingResult::cancelled);
  EXPECT_FALSE(countdown->isVisible());
  EXPECT_TRUE(toolbar_->recordButton()->isEnabled());
}

TEST_F(CaptureToolbarTest, HotKeysFollowTheStoredShortcutsAndThrottleOnlyTheInputs) {
  // The shortcuts have to be changed before the toolbar is shown, because that is when it reads
  // and registers them.
  shortcuts_->combos.erase(ShortcutKey::gifMode);
  shortcuts_->combos.insert_or_assign(ShortcutKey::webcamToggle, KeyCombo(40, 256 | 512));  // Ctrl+Shift+K
  showUnder(QRectF(400, 500, 800, 300));

  // Showing registers them, in the order screenshot, screencast, webcam, microphone.
  EXPECT_EQ(board_.live(), QList<KeyCombo>({KeyCombo(1, 0), KeyCombo(9, 0), KeyCombo(40, 768), KeyCombo(46, 0)}));
  EXPECT_EQ(toolbar_->hotKeyCount(), 4u);

  // Tooltips name the stored keys; GIF has none and keeps its own.
  ModeSelectionView* modes = toolbar_->modeSelectionView();
  EXPECT_EQ(modes->screenshotButton()->toolTip(), qtTrId("mode_selection_screenshot") + QStringLiteral("  |  S"));
  EXPECT_EQ(modes->screencastButton()->toolTip(), qtTrId("mode_selection_screencast") + QStringLiteral("  |  V"));
  EXPECT_EQ(modes->gifButton()->toolTip(), QString());
  toolbar_->setInputState(CaptureDeviceType::video, true);
  // Only the ending is compared; the text in front of it is not what this test is about.
  EXPECT_TRUE(toolbar_->inputSelectionView()->cameraDropdownButton()->toolTip().endsWith(QStringLiteral("  |  Ctrl+Shift+K")))
      << toolbar_->inputSelectionView()->cameraDropdownButton()->toolTip().toStdString();
  toolbar_->setInputState(CaptureDeviceType::audio, false);
  EXPECT_TRUE(toolbar_->inputSelectionView()->microphoneDropdownButton()->toolTip().endsWith(QStringLiteral("  |  M")));

  // Mode keys are not throttled.
  EXPECT_TRUE(board_.press(KeyCombo(1, 0)));
  EXPECT_TRUE(board_.press(KeyCombo(9, 0)));
  EXPECT_TRUE(board_.press(KeyCombo(1, 0)));
  EXPECT_EQ(scene_->calls, QStringList({"mode screenshot", "mode screencast", "mode screenshot"}));

  // Webcam twice at once: one toggle; the microphone has its own flag.
  scene_->calls.clear();
  EXPECT_TRUE(board_.press(KeyCombo(40, 768)));
  // True because the key is still registered. The throttle is applied in the toolbar's handler, so
  // the second press shows only by its absence from the calls.
  EXPECT_TRUE(board_.press(KeyCombo(40, 768)));
  EXPECT_TRUE(board_.press(KeyCombo(46, 0)));
  EXPECT_EQ(scene_->calls, QStringList({"toggle video", "toggle audio"}));
  // Each flag goes down with the first press of its own key and comes back when the throttle ends.
  // With one shared flag, the webcam press would have swallowed the microphone's.
  EXPECT_FALSE(toolbar_->canRunWebcamHotKey());
  EXPECT_FALSE(toolbar_->canRunMicrophoneHotKey());

  // Once the throttle has run out the key acts again.
  ASSERT_TRUE(test::waitUntil([&] { return toolbar_->canRunWebcamHotKey() && toolbar_->canRunMicrophoneHotKey(); }));
  EXPECT_TRUE(board_.press(KeyCombo(40, 768)));
  EXPECT_EQ(scene_->calls, QStringList({"toggle video", "toggle audio", "toggle video"}));

  // Hiding the toolbar drops them all.
  windowController_->close();
  EXPECT_TRUE(board_.live().isEmpty());
  EXPECT_EQ(toolbar_->hotKeyCount(), 0u);
}

// A window that takes the keyboard and counts the keys that reach it.
class KeyWindow final : public QWidget {
 public:
  explicit KeyWindow(const QRect& geometry) {
    // Bypassing the window manager keeps the window exactly where it is put and without a frame.
    // The manager then does not hand it the keyboard either, so tests take the focus for it.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    setGeometry(geometry);
  }
  QStringList typed;

 protected:
  void keyPressEvent(QKeyEvent* event) override { typed << event->text(); }
};

TEST_F(CaptureToolbarTest, RealLettersReachTheSceneWhileASessionWindowHasTheKeyboardAndAreNeverGrabbed) {
  shortcuts_->combos.insert_or_assign(ShortcutKey::microphoneToggle, KeyCombo(40, 256 | 512));  // Ctrl+Shift+K
  // Uses the registrar of the running program in place of the board, so real key presses count.
  // The old controller goes away with this assignment, and its toolbar with it, which is why
  // toolbar_ and the delegate are set again. The modes delegate is enough, as it receives both the
  // modes and the input toggles.
  windowController_ = makeToolbarWindowController(container_, systemToolbarHotKeyRegistrar(), screens_);
  toolbar_ = windowController_->contentViewController();
  toolbar_->setModesDelegate(scene_);
  showUnder(QRectF(400, 500, 800, 300));
  // All five count as held, although only the one with modifiers is grabbed from the X server.
  ASSERT_EQ(toolbar_->hotKeyCount(), 5u);

  // The plain letters stay free for other programs; a combination with
  // modifiers is a hot key of the desktop's.
  for (const char* letter : {"s", "v", "g", "w"}) {
    // The result 0 means that the other program could take the key, so nobody held it. Below, 10
    // is the X protocol's BadAccess, the answer to a grab that another client already has.
    EXPECT_EQ(test::grabByAnotherProgram(static_cast<quint32>(*letter), 0), 0) << letter << " is not grabbed";
  }
  EXPECT_EQ(test::grabByAnotherProgram('k', XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT), 10) << "Control-Shift-K is";

  // A window of the session (the overlay, here a stand-in) has the
  // keyboard: the letters reach the toolbar, not the window.
  KeyWindow sessionWindow(QRect(100, 100, 200, 150));
  // The mark is the only difference between this window and otherWindow further down, and it
  // decides whether the toolbar gets the letters.
  SessionKeyboard::markWindow(sessionWindow);
  sessionWindow.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&sessionWindow));
  ASSERT_TRUE(keyboard_focus::take(sessionWindow));
  ASSERT_TRUE(test::waitUntil([&] { return sessionWindow.isActiveWindow(); }));
  ASSERT_TRUE(test::pressKey(QStringLiteral("s")));
  ASSERT_TRUE(test::pressKey(QStringLiteral("g")));
  ASSERT_TRUE(test::waitUntil([&] { return scene_->calls == QStringList({"mode screenshot", "mode gif"}); }));
  // Two presses of W in a row toggle the camera once.
  ASSERT_TRUE(test::xdotool({QStringLiteral("key"), QStringLiteral("w"), QStringLiteral("w")}));
  ASSERT_TRUE(test::waitUntil([&] { return scene_->calls.size() == 3; }));
  EXPECT_EQ(scene_->calls, QStringList({"mode screenshot", "mode gif", "toggle video"}));
  ASSERT_TRUE(test::pressKey(QStringLiteral("x")));
  ASSERT_TRUE(test::waitUntil([&] { return sessionWindow.typed == QStringList({"x"}); }))
      << "a letter the toolbar does not hold goes on to the window";
  // The key after them has come: the second W was handled by then.
  EXPECT_EQ(scene_->calls, QStringList({"mode screenshot", "mode gif", "toggle video"}));

  // With the keyboard in a window that is not the session's, S is typed
  // there.
  KeyWindow otherWindow(QRect(400, 100, 200, 150));
  otherWindow.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&otherWindow));
  ASSERT_TRUE(keyboard_focus::take(otherWindow));
  ASSERT_TRUE(test::waitUntil([&] { return otherWindow.isActiveWindow(); }));
  ASSERT_TRUE(test::pressKey(QStringLiteral("s")));
  ASSERT_TRUE(test::waitUntil([&] { return otherWindow.typed == QStringList({"s"}); }));
  // Still the three calls from before: the S typed into the unmarked window did not also select a
  // mode.
  EXPECT_EQ(scene_->calls.size(), 3);

  // Closed, the toolbar holds no keys: S goes to whoever has the focus.
  windowController_->close();
  // The letters are held in a list shared by the session and not by the toolbar's window, so
  // closing has to take them out of it.
  EXPECT_TRUE(SessionKeyboard::combos().isEmpty());
  ASSERT_TRUE(keyboard_focus::take(sessionWindow));
  ASSERT_TRUE(test::waitUntil([&] { return sessionWindow.isActiveWindow(); }));
  ASSERT_TRUE(test::pressKey(QStringLiteral("s")));
  // The same window and the same key as at the start, but now the letter is typed, as nothing
  // takes it on the way.
  ASSERT_TRUE(test::waitUntil([&] { return sessionWindow.typed == QStringList({"x", "s"}); }));
  EXPECT_EQ(scene_->calls.size(), 3);
}

TEST_F(CaptureToolbarTest, ACancelledCountdownLiftsTheLockItSet) {
  showUnder(QRectF(400, 500, 800, 300));
  ASSERT_EQ(board_.live().size(), 5);
  ModeSelectionView* modes = toolbar_->modeSelectionView();
  // True only if every mode button has the given state, so a single button left behind fails the
  // check in both directions.
  const auto allModesEnabled = [&](bool enabled) {
    return std::all_of(modes->allButtons().begin(), modes->allButtons().end(),
                       [enabled](QPushButton* button) { return button->isEnabled() == enabled; });
  };

  // Goes to the window controller and not to the toolbar as in the countdown test, because the
  // lock on keys and modes is kept there.
  windowController_->timerBeforeRecordingDidStart(3);
  EXPECT_TRUE(board_.live().isEmpty());
  EXPECT_TRUE(allModesEnabled(false));
  windowController_->timerBeforeRecordingDidFinish(TimerBeforeRecordingResult::cancelled);
  EXPECT_EQ(board_.live().size(), 5);
  EXPECT_TRUE(allModesEnabled(true));
  EXPECT_FALSE(windowController_->isModeSelectionLocked());

  // A countdown that runs out leads into the recording: the lock stays.
  windowController_->timerBeforeRecordingDidStart(3);
  windowController_->timerBeforeRecordingDidFinish(TimerBeforeRecordingResult::expired);
  // The recording start follows the expired countdown as it would in a real run; neither of the
  // two calls may lift the lock that the countdown set.
  windowController_->screencastWillStart(QRectF(0, 0, 100, 100));
  EXPECT_TRUE(board_.live().isEmpty());
  EXPECT_TRUE(allModesEnabled(false));
  EXPECT_TRUE(windowController_->isModeSelectionLocked());
}

TEST_F(CaptureToolbarTest, ACountdownCancelledWhileTextWasEditedBringsNoHotKeysBack) {
  showUnder(QRectF(400, 500, 800, 300));
  toolbar_->clearHotKeys();  // text editing began
  windowController_->timerBeforeRecordingDidStart(3);
  windowController_->timerBeforeRecordingDidFinish(TimerBeforeRecordingResult::cancelled);
  // The keys were already gone when the countdown began, so cancelling must not register them
  // while text is still being typed. The mode buttons were enabled before and do come back.
  EXPECT_TRUE(board_.live().isEmpty());
  EXPECT_TRUE(toolbar_->modeSelectionView()->screenshotButton()->isEnabled());
}

TEST_F(CaptureToolbarTest, ModesShowTheInputsThatApplyAndPressesReachTheScene) {
  showUnder(QRectF(400, 500, 800, 300));
  InputSelectionView* inputs = toolbar_->inputSelectionView();
  struct Case {
    CaptureModeType mode;
    bool inputsShown;
    bool microphoneShown;
    int length;
  };
  // The length is that of the inputs row: 83 with camera and microphone, 45 with the camera alone.
  // In screenshot mode the row is hidden as a whole but keeps both parts, so only GIF changes the
  // width.
  const Case cases[] = {
      {CaptureModeType::screenshot, false, true, 83},
      {CaptureModeType::gif, true, false, 45},
      {CaptureModeType::screencast, true, true, 83},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(rawValue(c.mode).toStdString());
    toolbar_->selectMode(c.mode);
    EXPECT_EQ(inputs->isVisible(), c.inputsShown);
    // Asks relative to the row, because isVisible() would be false for every part while the row
    // itself is hidden, as in screenshot mode.
    EXPECT_EQ(inputs->microphoneDropdownButton()->isVisibleTo(inputs), c.microphoneShown);
    EXPECT_TRUE(inputs->cameraDropdownButton()->isVisibleTo(inputs));
    EXPECT_EQ(inputs->sizeHint().width(), c.length);
    EXPECT_EQ(toolbar_->modeSelectionView()->selectedMode(),
              mode_selection_button_type::fromCaptureModeType(c.mode));
  }

  scene_->calls.clear();
  // The last case left the toolbar in screencast mode. The press only reports the mode, and the
  // recording scene does not select it in return, so the microphone is still shown for the next
  // click.
  ASSERT_TRUE(test::click(rootCentreOf(toolbar_->modeSelectionView()->gifButton())));
  ASSERT_TRUE(test::click(rootCentreOf(inputs->microphoneButton())));
  ASSERT_TRUE(test::click(rootCentreOf(inputs->cameraButton())));
  EXPECT_TRUE(test::waitUntil(
      [&] { return scene_->calls == QStringList({"mode gif", "toggle audio", "toggle video"}); }));
}

TEST_F(CaptureToolbarTest, PauseButtonIsRedWhileRecordingAndGreenWhilePaused) {
  showUnder(QRectF(400, 500, 800, 300));
  QPushButton* pause = toolbar_->pauseResumeButton();
  EXPECT_FALSE(pause->isVisible());
  // A point inside one of the icon's bars, where the pixel has the icon's colour and not the
  // transparent background.
  const QPoint inBar(5, 10);
  EXPECT_EQ(centreColorOf(pause->icon(), inBar), QColor(255, 59, 48));
  // False stands for paused and gives the green icon; true gives the red one that the button also
  // starts with.
  toolbar_->setPauseButtonState(false);
  EXPECT_EQ(centreColorOf(pause->icon(), inBar), QColor(52, 199, 89));
  toolbar_->setPauseButtonState(true);
  EXPECT_EQ(centreColorOf(pause->icon(), inBar), QColor(255, 59, 48));

  toolbar_->showRecordingState();
  ASSERT_TRUE(test::waitUntil([&] { return pause->isVisible(); }));
  // The recording toolbar is laid out and stands where Qt has it.
  ASSERT_TRUE(test::waitForPostedEvents());
  ASSERT_TRUE(standsWhereQtHasIt(*windowController_->window()));
  ASSERT_TRUE(test::click(rootCentreOf(pause)));
  EXPECT_TRUE(test::waitUntil([&] { return scene_->calls == QStringList{"pause"}; }));
}

TEST_F(CaptureToolbarTest, ColourPickerOpensBelowTheToolsOrAboveThemAndStaysOnTheScreen) {
  const QRectF main = mainFrame();
  const QRectF visible = screens_->screens().first().visibleFrame;
  struct Case {
    const char* name;
    QRectF selection;
    bool below;
  };
  // The toolbar stands 72 under the selection's lower edge. At y = 500 that leaves plenty of space
  // below it; at y = 80 the toolbar is already at 8, so the picker has to open upwards.
  const Case cases[] = {
      {"room below", QRectF(400, 500, 800, 300), true},
      {"at the bottom of the screen", QRectF(400, 80, 800, 300), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    showUnder(c.selection);
    ASSERT_TRUE(test::click(rootCentreOf(toolbar_->annotationsView()->roundView())));
    ASSERT_TRUE(test::waitUntil([&] { return toolbar_->colorsPickerWindow() != nullptr; }));
    EXPECT_TRUE(toolbar_->colorPickerVisible());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(toolbar_->colorsPickerWindow()));
    // The picker is a window of its own, so its place has to settle separately from the toolbar's
    // before it is measured.
    ASSERT_TRUE(standsWhereQtHasIt(*toolbar_->colorsPickerWindow()));

    QWidget* tools = toolbar_->annotationsView();
    const QRectF toolsFrame = screens_->coordinates().x11ToGlobal(
        QRectF(QPointF(tools->mapToGlobal(QPoint(0, 0))), QSizeF(tools->size())));
    const QSize pickerSize = toolbar_->colorsPickerView()->sizeHint();
    const QRectF picker =
        screens_->coordinates().x11ToGlobal(QRectF(serverGeometry(*toolbar_->colorsPickerWindow())));
    EXPECT_EQ(picker.size(), QSizeF(pickerSize));
    EXPECT_EQ(picker.x(), toolsFrame.x());
    if (c.below) {
      // Global y counts upwards and a frame's origin is its lower edge, so below the tools means
      // subtracting the picker's height and the gap of 4. Above them, the picker starts at the
      // upper edge of the tools plus 4.
      EXPECT_EQ(picker.y(), toolsFrame.y() - pickerSize.height() - 4);
    } else {
      EXPECT_EQ(picker.y(), toolsFrame.y() + toolsFrame.height() + 4);
    }
    EXPECT_TRUE(visible.contains(picker)) << "picker off the usable area";
    EXPECT_TRUE(main.contains(picker));

    // Pressing the swatch again closes it.
    ASSERT_TRUE(test::click(rootCentreOf(toolbar_->annotationsView()->roundView())));
    // The window is taken away and the pointer to it becomes null, so each case starts without a
    // picker left over from the one before.
    ASSERT_TRUE(test::waitUntil([&] { return toolbar_->colorsPickerWindow() == nullptr; }));
    EXPECT_FALSE(toolbar_->colorPickerVisible());
  }
}

TEST_F(CaptureToolbarTest, ChoosingAColourShowsItTellsTheToolsAndClosesThePicker) {
  showUnder(QRectF(400, 500, 800, 300));
  ASSERT_TRUE(test::click(rootCentreOf(toolbar_->annotationsView()->roundView())));
  ASSERT_TRUE(test::waitUntil([&] { return toolbar_->colorsPickerWindow() != nullptr; }));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(toolbar_->colorsPickerWindow()));
  ASSERT_TRUE(standsWhereQtHasIt(*toolbar_->colorsPickerWindow()));
  AnnotationsFloatingColorPickerView* picker = toolbar_->colorsPickerView();
  // Swatch rectangles are in the picker's own coordinates and must be mapped before a real click.
  ASSERT_TRUE(test::click(picker->mapToGlobal(picker->swatchRect(2).center())));
  ASSERT_TRUE(test::waitUntil([&] { return toolbar_->colorsPickerWindow() == nullptr; }));
  // Swatch 2 is 0x34, 0xc7, 0x59, reported once as #34c759. The round view and the picker's
  // selection below must show the same colour.
  EXPECT_EQ(scene_->calls, QStringList({"colour #34c759"}));
  EXPECT_EQ(toolbar_->annotationsView()->roundView()->backgroundColor(), QColor(0x34, 0xc7, 0x59));
  EXPECT_EQ(picker->selectedColor(), fiveColors()[2].color);
  EXPECT_FALSE(toolbar_->colorPickerVisible());

  // Choosing a tool closes an open picker, even the tool already chosen.
  for (int round = 0; round < 2; ++round) {
    toolbar_->setColorsPickerVisible(true);
    // Opening and closing through these calls takes effect at once, so no waiting is needed,
    // unlike after a mouse click.
    ASSERT_NE(toolbar_->colorsPickerWindow(), nullptr);
    toolbar_->selectAnnotationTool(AnnotationMode::pen);
    EXPECT_EQ(toolbar_->colorsPickerWindow(), nullptr);
    for (AnnotationsButton* button : toolbar_->annotationsView()->buttons()) {
      EXPECT_EQ(button->isSelected(), button->mode() == AnnotationMode::pen);
    }
  }

  // Moving the toolbar window closes it too.
  toolbar_->setColorsPickerVisible(true);
  ASSERT_NE(toolbar_->colorsPickerWindow(), nullptr);
  // The picker was placed for the old position and would be left standing beside the toolbar. Here
  // the closing follows from the window's move, so it is waited for.
  windowController_->setFrame(windowController_->frame().translated(20, 0));
  ASSERT_TRUE(test::waitUntil([&] { return toolbar_->colorsPickerWindow() == nullptr; }));

  // A tool pressed in the row goes to the annotation tools' delegate.
  scene_->calls.clear();
  ASSERT_TRUE(test::click(rootCentreOf(toolbar_->annotationsView()->button(AnnotationMode::text))));
  EXPECT_TRUE(test::waitUntil([&] { return scene_->calls == QStringList{"tool text"}; }));
}

TEST_F(CaptureToolbarTest, DevicesMenuListsTheDevicesWithTheStoredOneChecked) {
  devices_->cameras = connected_;
  // Stored before the menu is asked for, since the check mark is taken from this setting.
  defaults_.setString(QStringLiteral("videoInput"), QStringLiteral("cam-2"));
  showUnder(QRectF(400, 500, 800, 300));
  toolbar_->showDevicesMenu(CaptureDeviceType::video);
  // The cameras arrive from the event loop after the call has returned, so the menu does not exist
  // at once.
  ASSERT_TRUE(test::waitUntil([&] { return toolbar_->devicesMenu() && toolbar_->devicesMenu()->isVisible(); }));
  InputItemsMenu* menu = toolbar_->devicesMenu();
  EXPECT_EQ(menu->title(), qtTrId("selectionmode_vc_video_input"));
  // Two cameras make three entries: one stands before them, so "cam-2" is at index 2. Exactly that
  // one is checked.
  ASSERT_EQ(menu->deviceItems().size(), 3);
  EXPECT_FALSE(menu->deviceItems()[0]->isChecked());
  EXPECT_FALSE(menu->deviceItems()[1]->isChecked());
  EXPECT_TRUE(menu->deviceItems()[2]->isChecked());
  EXPECT_EQ(menu->deviceItems()[2]->text(), QStringLiteral("Doc camera"));
  menu->close();
}

TEST_F(CaptureToolbarTest, FadingOutAndInDrawsEveryControlAgainWithoutPainterWarnings) {
  // Parks the pointer in a far corner, so that no hover look of a button gets into one of the two
  // pictures compared at the end.
  ASSERT_TRUE(test::moveTo(QPoint(1900, 1060)));
  showUnder(QRectF(400, 500, 800, 300));
  // Parts with graphics effects of their own inside the fading toolbar: the
  // shutter's shadow, a dimmed camera button and the dropdown images.
  toolbar_->selectMode(CaptureModeType::screencast);
  toolbar_->setInputEnabled(CaptureDeviceType::video, false);
  QWidget* window = windowController_->window();
  // Laid out for the mode, where Qt has it, and drawn so on the screen.
  ASSERT_TRUE(test::waitForPostedEvents());
  ASSERT_TRUE(standsWhereQtHasIt(*window));
  // Paints at once, without waiting for the event loop, so the picture taken next shows the
  // present state.
  window->repaint();
  // Reads the pixels from the root window, that is, what is really on the screen, instead of
  // letting the widgets draw themselves again. Both pictures get the same format, so they can be
  // compared as a whole.
  const auto onScreen = [window] {
    const QRect frame = window->geometry();
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
  };
  const QImage before = onScreen();

  // Created after the first picture, so it collects only what the fades and the last repaint
  // cause.
  test::PainterWarnings warnings;
  // Shown already: nothing to fade.
  toolbar_->setHidden(false);
  EXPECT_FALSE(toolbar_->isFading());
  toolbar_->setHidden(true);
  EXPECT_TRUE(toolbar_->isFading());
  // This is the value the fade is heading for and it is set at once; currentAlpha() is the one
  // that gets there only when the fade has ended.
  EXPECT_EQ(toolbar_->alphaValue(), 0.0);
  ASSERT_TRUE(test::waitUntil([&] { return !toolbar_->isFading(); }));
  EXPECT_EQ(toolbar_->currentAlpha(), 0.0);
  toolbar_->setHidden(false);
  ASSERT_TRUE(test::waitUntil([&] { return !toolbar_->isFading(); }));
  EXPECT_EQ(toolbar_->currentAlpha(), 1.0);
  window->repaint();

  EXPECT_TRUE(warnings.isEmpty()) << warnings.text().toStdString();
  // Every pixel must match, so a control that was not drawn again, or was left half transparent,
  // shows up here.
  EXPECT_EQ(onScreen(), before);
}

TEST_F(CaptureToolbarTest, TheVerticalToolbarOpensItsPickerToTheLeftAndGrowsWhileRecording) {
  auto* embedded = new EmbeddedToolbarViewController(container_, screens_);
  // Without a window there is no place to open the picker at, and the frame is empty.
  EXPECT_EQ(embedded->colorsPickerFrame(), QRectF());
  auto window = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint);
  // The parent owns the toolbar from here on, so it is deleted together with the window.
  embedded->setParent(window.get());
  embedded->colorsPickerView()->updateColors(fiveColors());
  const QRectF main = mainFrame();
  // Puts the window near the right edge, 120 before it and 100 wide, so there is no room for a
  // picker on that side. The frame is given in global coordinates and converted to the pixels that
  // Qt places windows by.
  window->setGeometry(screens_->coordinates().globalToX11Pixels(QRectF(main.width() - 120, 200, 100, 500)));
  embedded->setGeometry(0, 0, 100, 500);
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

  QWidget* tools = embedded->annotationsView();
  const QRectF toolsFrame = screens_->coordinates().x11ToGlobal(
      QRectF(QPointF(tools->mapToGlobal(QPoint(0, 0))), QSizeF(tools->size())));
  const QSize picker = embedded->colorsPickerView()->sizeHint();
  // The picker's right edge keeps a gap of 4 to the tools. The two share the same y, which in
  // global coordinates means that their lower edges line up.
  EXPECT_EQ(embedded->colorsPickerFrame(),
            QRectF(toolsFrame.x() - picker.width() - 4, toolsFrame.y(), picker.width(), picker.height()));

  embedded->showRecordingState();
  // Recording makes this toolbar longer and not wider: 50 more in height for the pause button,
  // with the width still 100.
  ASSERT_TRUE(test::waitUntil([&] { return serverGeometry(*window).height() == 550; }));
  EXPECT_EQ(serverGeometry(*window).width(), 100);
}

}  // namespace
}  // namespace kelvo
