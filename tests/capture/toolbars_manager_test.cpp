/*
 * Checks that the toolbars manager passes modes, inputs and recording events on to both toolbars
 * in the right order. Two recording toolbars take the places of the embedded and the bottom one
 * and write each call they note as a short text, which the tests compare with the expected list.
 * Stored settings live in a temporary directory and the device lists in the fixture, so the
 * results do not depend on the machine's own cameras or microphones. Each test configures its
 * manager with the toolbars before it sends anything through it.
 */
#include "capture/screen_capture_scene_toolbars_manager.h"
#include "core/input_settings.h"
#include "core/service_keys.h"
#include "platform/container/container.h"
#include "platform/defaults/user_defaults.h"

#include <QObject>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace kelvo {
namespace {

// A toolbar that writes down what it is told.
class RecordingToolbar final : public QObject, public SelectionModeViewController, public RecordButtonViewController {
 public:
  // One object is both the mode part and the record part of a toolbar, so a single list shows the
  // order of calls across the two interfaces. The settings are held by reference and must outlive
  // the toolbar.
  explicit RecordingToolbar(InputSettingsService& settings) : settings_(settings) {}

  InputSelectionView* inputSelectionView() override { return nullptr; }
  ModeSelectionView* modeSelectionView() override { return nullptr; }
  InputSettingsService& inputSettings() const override { return settings_; }
  // It has to return a reference and there is no service to give, so a manager that asked for one
  // would end the test program.
  CaptureDevicesService& captureDevicesService() const override { std::abort(); }
  std::weak_ptr<ToolbarDelegate> modesDelegate() const override { return {}; }
  void setModesDelegate(std::weak_ptr<ToolbarDelegate>) override {}

  void selectMode(CaptureModeType mode) override { calls << "mode " + rawValue(mode); }
  void setInputState(CaptureDeviceType type, bool isOn) override {
    // Turning the microphone on, for example, is noted as "state audio on".
    calls << QStringLiteral("state %1 %2").arg(rawValue(type), isOn ? "on" : "off");
  }
  void setInputEnabled(CaptureDeviceType type, bool isEnabled) override {
    calls << QStringLiteral("enabled %1 %2").arg(rawValue(type), isEnabled ? "yes" : "no");
  }
  void showDevicesMenu(CaptureDeviceType type) override { calls << "menu " + rawValue(type); }

  LoadingButton* recordButton() override { return nullptr; }
  void updateRecordButton(CaptureModeType mode) override { calls << "shutter " + rawValue(mode); }
  // The flag is written as a number, so true gives "loading 1" and false "loading 0".
  void setLoading(bool loading) override { calls << QStringLiteral("loading %1").arg(loading); }
  void setPauseButtonState(bool isRecording) override { calls << QStringLiteral("pause %1").arg(isRecording); }
  void showRecordingState() override { calls << QStringLiteral("recording"); }
  void timerBeforeRecordingDidStart(int seconds) override { calls << QStringLiteral("countdown %1").arg(seconds); }
  void timerBeforeRecordingDidTick(int secondsLeft) override { calls << QStringLiteral("tick %1").arg(secondsLeft); }
  void timerBeforeRecordingDidFinish(TimerBeforeRecordingResult result) override {
    calls << QStringLiteral("finished %1").arg(result == TimerBeforeRecordingResult::cancelled ? "cancelled" : "expired");
  }

  QStringList calls;

 private:
  InputSettingsService& settings_;
};

class ToolbarsManagerTest : public ::testing::Test {
 protected:
  ToolbarsManagerTest()
      : defaults_(dir_.filePath(QStringLiteral("defaults.json"))),
        settings_(std::make_shared<InputSettings>(defaults_, [this](CaptureDeviceType type) {
          // The lists are read at each call, not copied when the settings are made. The settings
          // find a device only if it is in the list of its type.
          return type == CaptureDeviceType::video ? cameras_ : microphones_;
        })) {
    // The manager gets the same settings object that the toolbars refer to, so all of them work on
    // one store.
    container_.registerFactory<InputSettingsService>(service_keys::inputSettingsService, [this] { return settings_; });
  }

  // The order of these members counts, because they are built from top to bottom. The defaults
  // need the directory's path, the settings need the defaults, and the two toolbars dereference
  // the settings.
  QTemporaryDir dir_;
  UserDefaults defaults_;
  QList<CaptureDevice> cameras_{{QStringLiteral("cam-1"), QStringLiteral("Desk camera"), CaptureDeviceType::video}};
  QList<CaptureDevice> microphones_{{QStringLiteral("mic-1"), QStringLiteral("Headset"), CaptureDeviceType::audio}};
  std::shared_ptr<InputSettings> settings_;
  Container container_;
  // Plain objects are enough for the header and the windows, as the manager takes them as QObject
  // pointers and the tests only compare the header's address.
  QObject header_;
  QObject embeddedWindow_;
  QObject bottomWindow_;
  RecordingToolbar embedded_{*settings_};
  RecordingToolbar bottom_{*settings_};
};

TEST_F(ToolbarsManagerTest, ConfiguredWithoutTheEmbeddedToolbarUpdatesTheBottomOneAlone) {
  ScreenCaptureSceneToolbarsManager manager(container_);
  // The toolbar types are named here because a nullptr gives the compiler nothing to deduce the
  // first one from.
  manager.configureControllers<RecordingToolbar, RecordingToolbar>(&header_, nullptr, nullptr, &bottomWindow_, &bottom_);

  // Slot 0 is the embedded toolbar and slot 1 the bottom one. A toolbar that is not there keeps
  // its slot as null, so the count stays 2 and the calls below have to step over it.
  ASSERT_EQ(manager.selectionModeControllers().size(), 2u);
  ASSERT_EQ(manager.recordButtonControllers().size(), 2u);
  EXPECT_EQ(manager.selectionModeControllers()[0].get(), nullptr);
  EXPECT_EQ(manager.recordButtonControllers()[0].get(), nullptr);
  EXPECT_EQ(manager.selectionModeControllers()[1].get(), &bottom_);
  EXPECT_EQ(manager.selectionHeaderWindowController(), &header_);

  manager.selectModeInToolbars(CaptureModeType::gif);
  manager.updateRecordButtonsForMode(CaptureModeType::gif);
  EXPECT_EQ(bottom_.calls, QStringList({"mode gif", "shutter gif"}));
  EXPECT_TRUE(embedded_.calls.isEmpty());
}

TEST_F(ToolbarsManagerTest, RefreshBringsBothToolbarsToTheStoredModeAndInputs) {
  // An empty optional means that the key is not stored at all. The last three texts are what the
  // toolbars should be told.
  struct Case {
    const char* name;
    std::optional<QString> storedMode;
    std::optional<QString> videoInput;
    std::optional<QString> audioInput;
    QString mode;
    QString camera;
    QString microphone;
  };
  // A mode that is not known, such as "panorama", falls back to screenshot. The camera "cam-gone"
  // is not in the fixture's list, so it is shown as off, yet video stays enabled because another
  // camera is plugged in.
  const Case cases[] = {
      {"nothing stored", std::nullopt, std::nullopt, std::nullopt, "screenshot", "off", "off"},
      {"unknown mode", QStringLiteral("panorama"), std::nullopt, std::nullopt, "screenshot", "off", "off"},
      {"gif with both devices", QStringLiteral("gif"), QStringLiteral("cam-1"), QStringLiteral("mic-1"), "gif", "on",
       "on"},
      {"an unplugged camera", QStringLiteral("screencast"), QStringLiteral("cam-gone"), QStringLiteral("mic-1"),
       "screencast", "off", "on"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& [key, value] : {std::pair{CaptureSettingKey::captureModeType, c.storedMode},
                                     std::pair{CaptureSettingKey::videoInput, c.videoInput},
                                     std::pair{CaptureSettingKey::audioInput, c.audioInput}}) {
      if (value) {
        defaults_.setString(rawValue(key), *value);
      } else {
        // The cases share one store, so a value from the case before would otherwise still be
        // there.
        defaults_.remove(rawValue(key));
      }
    }
    embedded_.calls.clear();
    bottom_.calls.clear();
    ScreenCaptureSceneToolbarsManager manager(container_);
    manager.configureControllers(&header_, &embeddedWindow_, &embedded_, &bottomWindow_, &bottom_);
    manager.refreshModeAndInputs();
    manager.refreshRecordButtons();

    // The mode comes first, then video and audio, each enabled before its state is set. The
    // shutter comes last, from refreshRecordButtons. The unplugged camera gives "mode screencast",
    // "enabled video yes", "state video off", "enabled audio yes", "state audio on" and "shutter
    // screencast".
    const QStringList expected{"mode " + c.mode,    "enabled video yes",     "state video " + c.camera,
                               "enabled audio yes", "state audio " + c.microphone, "shutter " + c.mode};
    EXPECT_EQ(embedded_.calls, expected);
    EXPECT_EQ(bottom_.calls, expected);
  }
}

TEST_F(ToolbarsManagerTest, RecordingEventsReachEveryShutterInOrder) {
  ScreenCaptureSceneToolbarsManager manager(container_);
  manager.configureControllers(&header_, &embeddedWindow_, &embedded_, &bottomWindow_, &bottom_);
  // The events go in through the two handler interfaces that the manager implements, not through
  // its own type.
  ScreencastEventsHandler& events = manager;
  TimerBeforeRecordingManagerHandler& countdown = manager;

  struct Case {
    const char* name;
    std::function<void()> send;
    QStringList expected;
  };
  // The pause texts carry whether a recording is running, so pausing gives 0 and resuming 1.
  // Loading goes on while the recording is prepared and off when it fails, finishes or is
  // interrupted. The stop notice alone changes nothing, hence its empty list.
  const Case cases[] = {
      {"countdown started", [&] { countdown.timerBeforeRecordingDidStart(3); }, {"countdown 3"}},
      {"countdown ticked", [&] { countdown.timerBeforeRecordingDidTick(2); }, {"tick 2"}},
      {"countdown cancelled",
       [&] { countdown.timerBeforeRecordingDidFinish(TimerBeforeRecordingResult::cancelled); },
       {"finished cancelled"}},
      {"being prepared", [&] { events.screencastWillStart(QRectF(0, 0, 10, 10)); }, {"loading 1"}},
      {"failed", [&] { events.screencastDidFail(QStringLiteral("no encoder")); }, {"loading 0"}},
      {"started", [&] { events.screencastDidStart(); }, {"recording"}},
      {"about to stop", [&] { events.screencastWillStop(); }, {}},
      {"paused", [&] { events.screencastDidPause(); }, {"pause 0"}},
      {"resumed", [&] { events.screencastDidResume(); }, {"pause 1"}},
      {"finished", [&] { events.screencastDidFinish(Screen{}, QUrl()); }, {"loading 0"}},
      {"interrupted", [&] { events.screencastWasInterrupted(QStringLiteral("locked")); }, {"loading 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One manager runs through the whole table, so the lists are emptied to leave only what the
    // next event causes.
    embedded_.calls.clear();
    bottom_.calls.clear();
    c.send();
    EXPECT_EQ(embedded_.calls, c.expected);
    EXPECT_EQ(bottom_.calls, c.expected);
  }
}

TEST_F(ToolbarsManagerTest, DeviceChoicesReachBothToolbarsAndAToolbarThatIsGoneIsSkipped) {
  // Held on the heap so that it can be destroyed while the manager still has it configured.
  auto transient = std::make_unique<RecordingToolbar>(*settings_);
  ScreenCaptureSceneToolbarsManager manager(container_);
  manager.configureControllers(&header_, &embeddedWindow_, transient.get(), &bottomWindow_, &bottom_);

  manager.setInputStateInToolbars(CaptureDeviceType::audio, true);
  EXPECT_EQ(transient->calls, QStringList({"state audio on"}));
  EXPECT_EQ(bottom_.calls, QStringList({"state audio on"}));

  transient.reset();
  // The manager does not own its toolbars. Its entry turns null when the toolbar is destroyed,
  // without the manager being told.
  EXPECT_EQ(manager.selectionModeControllers()[0].get(), nullptr);
  manager.setInputStateInToolbars(CaptureDeviceType::video, false);
  manager.setRecordButtonsLoading(true);
  // The list was not cleared, so it still begins with the first call. The other two show that both
  // the mode calls and the record button calls skip the missing toolbar and still reach the bottom
  // one.
  EXPECT_EQ(bottom_.calls, QStringList({"state audio on", "state video off", "loading 1"}));
}

}  // namespace
}  // namespace kelvo
