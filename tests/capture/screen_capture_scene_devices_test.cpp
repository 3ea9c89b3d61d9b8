// The capture scene's answers to its toolbars, the permission service, the
// annotation overlay and the record button: modes, devices, permission
// results, annotation callbacks, the countdown and the hand-off to the
// recorder.

#include "capture/screen_capture_scene_fakes.h"

#include "capture/capture_settings_action.h"
#include "capture/screen_capture_scene_toolbars_manager.h"
#include "core/after_recording_flow_service.h"
#include "core/capture_devices_service.h"
#include "core/hot_key_settings_service.h"
#include "core/recording_options.h"
#include "core/screen_captures_service.h"
#include "core/screen_recording_timer.h"
#include "core/shortcut_key.h"
#include "core/timer_before_recording_manager.h"
#include "onboarding/device_permission_manager.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QObject>

namespace kelvo::test {
namespace {

using ::testing::_;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Overloads that turn flags and countdown results into the last word of a journal entry, so that
// "toolbar.inputState video off" can be compared as plain text.
std::string word(bool on) { return on ? "on" : "off"; }
// A result other than cancelled reads as "expired".
std::string word(TimerBeforeRecordingResult result) {
  return result == TimerBeforeRecordingResult::cancelled ? "cancelled" : "expired";
}

// The calls one toolbar's controller gets through the toolbars manager.
class FakeToolbarController final : public QObject,
                                    public SelectionModeViewController,
                                    public RecordButtonViewController {
 public:
  // The controller keeps references to the journal and to both services, so these must outlive the
  // window that holds it. In this test program the fixture owns them, and the window factory
  // passes them on.
  FakeToolbarController(SceneJournal& journal, std::string name, InputSettingsService& input,
                        CaptureDevicesService& devices)
      : journal_(journal), name_(std::move(name)), input_(input), devices_(devices) {}

  // No views stand behind the fake. The tests judge the toolbar by the calls that reach it, not by
  // what it would draw.
  InputSelectionView* inputSelectionView() override { return nullptr; }
  ModeSelectionView* modeSelectionView() override { return nullptr; }
  InputSettingsService& inputSettings() const override { return input_; }
  CaptureDevicesService& captureDevicesService() const override { return devices_; }
  // The delegate is dropped on arrival and reported as empty, so this fake can't press a button on
  // the scene. Tests call the scene's own methods, such as toolbarDidSelectMode, instead.
  std::weak_ptr<ToolbarDelegate> modesDelegate() const override { return {}; }
  void setModesDelegate(std::weak_ptr<ToolbarDelegate>) override {}
  // Entries carry the raw value of the mode, so switching the toolbar named "embedded" to the
  // pen-free text form gives "embedded.selectMode " followed by that value. The tests build their
  // expected text with the same rawValue call.
  void selectMode(CaptureModeType mode) override { add("selectMode " + rawValue(mode).toStdString()); }
  // For the controller named "toolbar", a camera switched off is written as "toolbar.inputState
  // video off".
  void setInputState(CaptureDeviceType type, bool isOn) override {
    add("inputState " + rawValue(type).toStdString() + " " + word(isOn));
  }
  // Calls to this method and to the other empty ones leave no entry, so they don't disturb tests
  // that compare a toolbar's complete list of calls.
  void setInputEnabled(CaptureDeviceType, bool) override {}
  void showDevicesMenu(CaptureDeviceType) override {}

  LoadingButton* recordButton() override { return nullptr; }
  void updateRecordButton(CaptureModeType mode) override { add("recordButton " + rawValue(mode).toStdString()); }
  void setLoading(bool) override {}
  void setPauseButtonState(bool) override {}
  void showRecordingState() override {}

  // These three come through the toolbars manager and carry the controller's name, as in
  // "toolbar.countdown 3". The bottom toolbar's window has a listener of its own, which writes
  // "toolbarWindow.countdown 3" for the same countdown.
  void timerBeforeRecordingDidStart(int seconds) override { add("countdown " + std::to_string(seconds)); }
  void timerBeforeRecordingDidTick(int secondsLeft) override { add("tick " + std::to_string(secondsLeft)); }
  void timerBeforeRecordingDidFinish(TimerBeforeRecordingResult result) override { add("finish " + word(result)); }

 private:
  // The dot after the name matters to callsOf: the prefix "toolbar." matches this controller's
  // entries and not those of "toolbarWindow.".
  void add(const std::string& call) { journal_.add(name_ + "." + call); }
  SceneJournal& journal_;
  std::string name_;
  InputSettingsService& input_;
  CaptureDevicesService& devices_;
};

// A capture toolbar's window with its annotation controls.
class FakeAnnotatingToolbarWindow final : public FakeFadingWindow<ScreenCaptureSceneToolbarWindow> {
 public:
  // The name goes both to the window base and to the controller, so it is copied rather than
  // moved. Window calls and controller calls therefore share one prefix, and callsOf("toolbar.")
  // returns both kinds in the order they came.
  FakeAnnotatingToolbarWindow(SceneJournal& journal, std::string name, InputSettingsService& input,
                              CaptureDevicesService& devices)
      : FakeFadingWindow(journal, name), controller(journal, name, input, devices) {}
  void registerHotKeys() override { journal_.add(name_ + ".registerHotKeys"); }
  void clearHotKeys() override { journal_.add(name_ + ".clearHotKeys"); }
  void resetAnnotationTools() override { journal_.add(name_ + ".resetAnnotationTools"); }
  void selectAnnotationTool(AnnotationMode mode) override {
    journal_.add(name_ + ".selectTool " + rawValue(mode).toStdString());
  }
  // QColor::name gives the colour as #rrggbb, so QColor(0, 0, 255) is written as "#0000ff" and the
  // alpha value doesn't show.
  void setSelectedColor(const ModelColor& color) override {
    journal_.add(name_ + ".selectedColor " + color.toColor().name().toStdString());
  }
  // Just the number of colours is written. Which of them became the selected one shows in the
  // selectedColor entry.
  void updateColors(const QList<AnnotationColor>& colors) override {
    journal_.add(name_ + ".colors " + std::to_string(colors.size()));
  }
  // Public and held by value, so DevicesSceneWindowFactory can pass its address to the toolbars
  // manager. That address is good for as long as the window lives.
  FakeToolbarController controller;
};

// A countdown listener standing for a window's controller.
class FakeCountdownListener final : public TimerBeforeRecordingManagerHandler {
 public:
  // The name tells apart the listeners that hear the same countdown. The factory makes three:
  // "selectionWindow", "annotationWindow" and "toolbarWindow".
  FakeCountdownListener(SceneJournal& journal, std::string name) : journal_(journal), name_(std::move(name)) {}
  void timerBeforeRecordingDidStart(int seconds) override { journal_.add(name_ + ".countdown " + std::to_string(seconds)); }
  void timerBeforeRecordingDidTick(int secondsLeft) override {
    journal_.add(name_ + ".tick " + std::to_string(secondsLeft));
  }
  void timerBeforeRecordingDidFinish(TimerBeforeRecordingResult result) override {
    journal_.add(name_ + ".finish " + word(result));
  }

 private:
  SceneJournal& journal_;
  std::string name_;
};

// A webcam overlay that shows nothing and writes its calls under the "webcam." prefix, which lets
// a test see when the scene presents or removes the camera.
class FakeCamera final : public WebcamScene {
 public:
  explicit FakeCamera(SceneJournal& journal) : journal_(journal) {}
  WebcamSceneMode mode() const override { return WebcamSceneMode::sticky; }
  void updateWebcamFrame(const QRectF&, std::chrono::milliseconds) override {}
  // The completion runs inside this call, right after the entry is written, so whatever the scene
  // does after the removal has happened by the time this returns. An empty completion is skipped,
  // since calling an empty std::function throws.
  void removeWebcam(std::function<void()> completion) override {
    journal_.add("webcam.remove");
    if (completion) completion();
  }
  void removeKnobs() override { journal_.add("webcam.removeKnobs"); }
  // The device's id is what gets written, so presenting the first test camera reads
  // "webcam.present cam-1".
  void presentWebcam(const CaptureDevice& device) override {
    journal_.add("webcam.present " + device.uniqueID.toStdString());
  }

 private:
  SceneJournal& journal_;
};

// The fake selection window, telling what its image covers.
class ImageModeSelectionWindow final : public ScreenCaptureSceneSelectionWindow {
 public:
  // The cast is unchecked: the window passed in must be a FakeSelectionWindow, or each call
  // through fake_ is undefined. It reads window_ and not the parameter, which has been moved from
  // by then, and this works because window_ is declared, and so initialised, before fake_.
  explicit ImageModeSelectionWindow(std::unique_ptr<ScreenCaptureSceneSelectionWindow> window)
      : window_(std::move(window)), fake_(static_cast<FakeSelectionWindow*>(window_.get())) {}

  QWidget* window() const override { return nullptr; }
  void setFrame(const QRectF& frame) override { fake_->setFrame(frame); }
  QRectF frame() const override { return fake_->frame(); }
  void show() override { fake_->show(); }
  void close() override { fake_->close(); }
  int level() const override { return fake_->level(); }
  void setLevel(int level) override { fake_->setLevel(level); }
  void setIgnoresMouseEvents(bool ignores) override { fake_->setIgnoresMouseEvents(ignores); }
  std::optional<Screen> screen() const override { return fake_->screen(); }
  QRectF convertFromScreen(const QRectF& rect) const override { return fake_->convertFromScreen(rect); }
  QRectF convertToScreen(const QRectF& rect) const override { return fake_->convertToScreen(rect); }
  QRectF selectionRect() const override { return fake_->selectionRect(); }
  void setFrameValidator(SelectionViewFrameValidator* validator) override { fake_->setFrameValidator(validator); }
  void updateSelection(const QRectF& rect, const QImage& image, InitialImageMode mode) override {
    fake_->updateSelection(rect, image, mode);
  }
  void addKnobs() override { fake_->addKnobs(); }
  void removeKnobs() override { fake_->removeKnobs(); }
  void animateSelection(const QRectF& rect, std::function<void()> completion) override {
    fake_->animateSelection(rect, std::move(completion));
  }
  void removeFrozenImage() override { fake_->removeFrozenImage(); }
  // The one answer taken from a field of the fake and not from a call on it. It lets the scene
  // tell a frozen image of the full screen from one of a part, which decides whether a mode switch
  // removes the image.
  std::optional<InitialImageMode> initialImageMode() const override { return fake_->imageMode; }

 private:
  // Owns the window, while fake_ below is a second, typed view of the same object and must not be
  // deleted or outlive it.
  std::unique_ptr<ScreenCaptureSceneSelectionWindow> window_;
  FakeSelectionWindow* fake_;
};

// The usual fake windows, with toolbars that have controllers behind a real
// toolbars manager, countdown listeners behind the selection, annotation and
// bottom toolbar windows, and a camera overlay.
class DevicesSceneWindowFactory final : public ScreenCaptureSceneWindowFactory {
 public:
  // The references to the input settings and the devices service go on to each toolbar made later,
  // so both objects must exist before the factory does and stay alive as long as its windows.
  DevicesSceneWindowFactory(std::shared_ptr<FakeSceneWindowFactory> windows, SceneJournal& journal,
                            Container& container, InputSettingsService& input, CaptureDevicesService& devices)
      : windows_(std::move(windows)),
        journal_(journal),
        input_(input),
        devices_(devices),
        manager_(container),
        selectionListener_(journal, "selectionWindow"),
        annotationListener_(journal, "annotationWindow"),
        toolbarWindowListener_(journal, "toolbarWindow") {}

  // The shared fake factory makes the real fake, and this wraps it. The caller gets ownership; the
  // selection member keeps a plain pointer, which countdownHandler uses to recognise the window.
  std::unique_ptr<ScreenCaptureSceneSelectionWindow> makeSelectionWindow(const Screen& screen,
                                                                         SelectionWindowEvents events) override {
    auto window = std::make_unique<ImageModeSelectionWindow>(windows_->makeSelectionWindow(screen, std::move(events)));
    selection = window.get();
    return window;
  }
  std::unique_ptr<ScreenCaptureSceneAnnotationWindow> makeAnnotationWindow(ScreenCaptureScene& scene) override {
    return windows_->makeAnnotationWindow(scene);
  }
  // Made here and not by windows_, because configureToolbars needs a window whose controller it
  // can hand to the manager.
  std::unique_ptr<ScreenCaptureSceneToolbarWindow> makeToolbarWindow(ScreenCaptureScene&) override {
    auto window = std::make_unique<FakeAnnotatingToolbarWindow>(journal_, "toolbar", input_, devices_);
    toolbar = window.get();
    return window;
  }
  std::unique_ptr<ScreenCaptureSceneToolWindow> makeHeaderWindow(ScreenCaptureScene& scene) override {
    return windows_->makeHeaderWindow(scene);
  }
  // Differs from the bottom toolbar just in its name and in the pointer it fills, so the two can
  // be compared entry by entry.
  std::unique_ptr<ScreenCaptureSceneToolbarWindow> makeEmbeddedToolbarWindow(ScreenCaptureScene&) override {
    auto window = std::make_unique<FakeAnnotatingToolbarWindow>(journal_, "embedded", input_, devices_);
    embedded = window.get();
    return window;
  }
  std::unique_ptr<ScreenCaptureSceneSizeControlWindow> makeSizeControlWindow(ScreenCaptureScene& scene) override {
    return windows_->makeSizeControlWindow(scene);
  }
  std::unique_ptr<ScreenCaptureSceneOCRToolbarWindow> makeOCRToolbarWindow(ScreenCaptureScene& scene) override {
    return windows_->makeOCRToolbarWindow(scene);
  }
  std::unique_ptr<ScreenCaptureSceneToolWindow> makeUndoRedoWindow() override { return windows_->makeUndoRedoWindow(); }
  // The overlay is made afresh on each request and no pointer to it is kept; tests see it through
  // its journal entries alone.
  std::unique_ptr<WebcamScene> makeWebcamScene(ScreenCaptureSceneSelectionWindow&) override {
    return std::make_unique<FakeCamera>(journal_);
  }
  // The window arguments say just whether a toolbar exists. The controllers themselves are taken
  // from the toolbar and embedded members, so the matching make call must come first. The
  // remaining places are null, which leaves the manager with these two controllers at most.
  void configureToolbars(ScreenCaptureSceneToolWindow*, ScreenCaptureSceneToolbarWindow* embeddedWindow,
                         ScreenCaptureSceneToolbarWindow* bottomWindow) override {
    manager_.configureControllers(nullptr, nullptr, embeddedWindow ? &embedded->controller : nullptr, nullptr,
                                  bottomWindow ? &toolbar->controller : nullptr);
  }
  void linkUndoRedo(ScreenCaptureSceneToolWindow& undoRedo, ScreenCaptureSceneAnnotationWindow* annotation) override {
    windows_->linkUndoRedo(undoRedo, annotation);
  }
  ScreenCaptureSceneToolbarsManager* toolbarsManager() override { return &manager_; }
  // Windows are recognised by address, so this works for the windows last made by the factory. The
  // embedded toolbar and the rest get null: the embedded one hears the countdown through its
  // controller and the manager instead.
  TimerBeforeRecordingManagerHandler* countdownHandler(ScreenCaptureSceneWindow& window) override {
    if (&window == selection) return &selectionListener_;
    if (&window == windows_->annotation) return &annotationListener_;
    if (&window == toolbar) return &toolbarWindowListener_;
    return nullptr;
  }

  // Plain pointers to windows owned by whoever called the make methods. Each is overwritten by the
  // next make call and isn't cleared when its window goes away.
  ImageModeSelectionWindow* selection = nullptr;
  FakeAnnotatingToolbarWindow* toolbar = nullptr;
  FakeAnnotatingToolbarWindow* embedded = nullptr;

 private:
  // Makes the windows that need nothing special here. It is shared with the fixture, so tests read
  // those windows through the fixture's own factory_ pointer.
  std::shared_ptr<FakeSceneWindowFactory> windows_;
  SceneJournal& journal_;
  InputSettingsService& input_;
  CaptureDevicesService& devices_;
  ScreenCaptureSceneToolbarsManager manager_;
  FakeCountdownListener selectionListener_;
  FakeCountdownListener annotationListener_;
  FakeCountdownListener toolbarWindowListener_;
};

// Default devices answered when the test says so.
class FakeCaptureDevices final : public CaptureDevicesService {
 public:
  // Answers at once with an empty list. The connected devices that the tests set up reach the
  // scene through the input settings instead.
  void fetchDevices(const QString&, DevicesCompletion completion) override { completion({}); }
  // The question is noted and the callback kept, so a test can look at the scene between the
  // request and the answer. Nothing goes on until answer is called.
  void fetchDefaultDevice(const QString& mediaType, DeviceCompletion completion) override {
    asked.push_back(mediaType);
    pending.push_back(std::move(completion));
  }
  // Answers the oldest open question first. The callback is taken out of the list before it runs,
  // so if it asks for another device, the new entry doesn't upset the list while it is being
  // changed.
  void answer(const std::optional<CaptureDevice>& device) {
    ASSERT_FALSE(pending.empty()) << "no default device was asked for";
    auto completion = std::move(pending.front());
    pending.erase(pending.begin());
    completion(device);
  }
  // Grows with each question and isn't shortened by answer, so an exact match on it also proves
  // that nothing was asked twice.
  std::vector<QString> asked;
  std::vector<DeviceCompletion> pending;
};

// The user's consent, and the system prompt that asks for it.
class FakeAuthorization final : public DeviceAuthorization {
 public:
  // Looks the medium up with at, which throws when it is not in the map. Both media start as
  // authorized, so a test changes just the one it is about.
  DeviceAuthorizationStatus authorizationStatus(CaptureMediaType media) const override { return status.at(media); }
  // Stands for a system prompt that stays open: the answer is kept until the test calls it with
  // true or false. Which medium was asked for is not kept.
  void requestAccess(CaptureMediaType, Answer answer) override { prompts.push_back(std::move(answer)); }
  std::map<CaptureMediaType, DeviceAuthorizationStatus> status{
      {CaptureMediaType::video, DeviceAuthorizationStatus::authorized},
      {CaptureMediaType::audio, DeviceAuthorizationStatus::authorized}};
  std::vector<Answer> prompts;
};

// A recorder that records nothing and sends no events of its own. It notes what the scene asked
// for and keeps the handlers and the output, so a test can play the recorder's part towards the
// scene.
class FakeRecorder final : public ScreencastScene {
 public:
  explicit FakeRecorder(SceneJournal& journal) : journal_(journal) {}
  void pause() override { journal_.add("recorder.pause"); }
  void resume() override { journal_.add("recorder.resume"); }
  // Keeps each start in the started and options lists, while the handlers are replaced and so
  // belong to the latest start. No handler is called from here; RecordingEventsTest does that by
  // hand when it wants a recording to begin.
  void start(const RecordingOptions& options, const std::vector<std::weak_ptr<ScreencastEventsHandler>>& handlers,
             MouseHighligtherView*) override {
    journal_.add("recorder.start");
    started.push_back({options.screen, options.selectionRectangle.bottomLeftOrigin});
    // The parameters have the same names as the members, so the members need this-> to be reached
    // at all.
    this->options.push_back(options);
    this->handlers = handlers;
  }
  // Held weakly, as it was given, so a test can check that the scene itself keeps the output
  // alive.
  void setOutput(const std::weak_ptr<ScreencastSceneOutput>& output) override { this->output = output; }
  // Stopping merely leaves an entry. The scene stays as it is until a test sends
  // screencastWillStop or another closing event.
  void stop() override { journal_.add("recorder.stop"); }
  std::optional<ScreenRecorderState> recorderState() const override { return state; }

  // None unless a test sets it, which is also the answer the shortcut test uses for having no
  // recording manager.
  std::optional<ScreenRecorderState> state;
  std::vector<std::pair<Screen, QRectF>> started;
  std::vector<RecordingOptions> options;
  std::vector<std::weak_ptr<ScreencastEventsHandler>> handlers;
  std::weak_ptr<ScreencastSceneOutput> output;

 private:
  SceneJournal& journal_;
};

// The ids are what the settings store and what the journal shows, so tests look for "cam-1",
// "cam-2" and "mic-1" and not for the display names.
const CaptureDevice camera{QStringLiteral("cam-1"), QStringLiteral("Front Camera"), CaptureDeviceType::video};
const CaptureDevice otherCamera{QStringLiteral("cam-2"), QStringLiteral("Desk Camera"), CaptureDeviceType::video};
const CaptureDevice microphone{QStringLiteral("mic-1"), QStringLiteral("Headset"), CaptureDeviceType::audio};

// Builds the scene on real settings, a real permission service and a real toolbars manager, with
// fakes at the edges: consent, devices, windows and recorder. Tests put their settings in place
// first, since the scene is built on the first call of scene() or openSelection().
class ScreenCaptureSceneDevicesTest : public ScreenCaptureSceneTest {
 protected:
  // The shared fixture's set-up, with the running program's permission
  // service over a scripted consent and a capture-devices service.
  void SetUp() override {
    // Settings, pictures and movies are all placed under this directory, so the set-up stops here
    // without it.
    ASSERT_TRUE(dir_.isValid());
    defaults_ = std::make_unique<UserDefaults>(dir_.filePath(QStringLiteral("defaults.json")));
    settings_ = std::make_shared<Settings>(QStringLiteral("links.test"), *defaults_, container_);
    // The list is worked out on each call from connectedDevices_, so a device added there later in
    // a test counts as plugged in from that moment.
    inputSettings_ = std::make_shared<InputSettings>(*defaults_, [this](CaptureDeviceType type) {
      QList<CaptureDevice> devices;
      for (const CaptureDevice& device : connectedDevices_) {
        if (device.type == type) devices.push_back(device);
      }
      return devices;
    });
    screens_ = std::make_shared<FixedScreenProvider>(QList<Screen>{mainScreen(), secondScreen()}, QPointF(960, 540));
    using namespace service_keys;
    // The factories hand out the fixture's own objects, so the scene and the test look at the same
    // settings, devices and permissions. They capture this, and so must not be called after the
    // fixture is gone.
    container_.registerFactory<SettingsService>(settingsService, [this] { return settings_; });
    container_.registerFactory<InputSettingsService>(inputSettingsService, [this] { return inputSettings_; });
    // Both roots lie under the test's directory. A recording therefore ends up below "share" in
    // it, which is where the recording test looks for its movie folder.
    container_.registerFactory<DirectoriesService>(directoriesService, [this] {
      return std::make_shared<DirectoriesManager>(
          container_, FileLocationRoots{dir_.filePath(QStringLiteral("Pictures")), dir_.filePath(QStringLiteral("share"))});
    });
    container_.registerFactory<ScreenCaptureHelperService>(screenCaptureHelperService, [this] {
      return std::make_shared<ScreenCaptureHelper>(container_, screens_);
    });
    container_.registerFactory<ImageEditorService>(imageEditorService, [this] { return editor_; });
    container_.registerFactory<DesktopHideIconsService>(desktopHideIconsService, [this] { return desktop_; });
    container_.registerFactory<AnalyticsService>(analyticsService, [this] { return analytics_; });
    container_.registerFactory<SelectionPresetService>(selectionPresetsService, [this] { return presets_; });
    // The same object that the fixture holds, which lets a test compare its delegate with the
    // scene.
    container_.registerFactory<DevicePermissionService>(devicePermissionService, [this] { return permissionManager_; });
    container_.registerFactory<CaptureDevicesService>(captureDevicesService, [this] { return devices_; });

    // Must come after the input settings are made, because the factory takes a reference to them.
    // The devices service has existed since the fixture was constructed.
    devicesFactory_ =
        std::make_shared<DevicesSceneWindowFactory>(factory_, journal_, container_, *inputSettings_, *devices_);
    recorder_ = std::make_shared<FakeRecorder>(journal_);
  }

  // The prompts' answers hold the permission service.
  void TearDown() override { authorization_->prompts.clear(); }

  // Builds the scene on first use and returns the same one afterwards. A test that resets scene_
  // gets a new scene at the next call, built from the settings as they are then.
  ScreenCaptureScene& scene() {
    if (!scene_) {
      // Starts from the shared fixture's environment and replaces two parts, the window factory
      // and the recorder.
      ScreenCaptureScene::Environment env = environment();
      env.windows = devicesFactory_;
      // Read once, while the scene is being built. Changing hasRecorder_ later has no effect on a
      // scene that already exists.
      env.screencastScene = hasRecorder_ ? std::shared_ptr<ScreencastScene>(recorder_) : nullptr;
      scene_ = std::make_unique<ScreenCaptureScene>(container_, std::move(env));
      scene_->setPermissionAlertPresenter([this](const QString& message, const QString& informative) {
        // Notes the level of the selection window at the moment of the alert, because the scene
        // raises the windows again afterwards. -1 stands for having no selection window.
        alertLevels_.push_back(factory_->selection ? factory_->selection->level() : -1);
        // Both texts are joined with " | ", so one comparison covers the title and the
        // explanation.
        permissionAlerts_.push_back(message + QStringLiteral(" | ") + informative);
      });
    }
    return *scene_;
  }

  // A selection over a frozen image of `mode`'s part of the screen.
  void openSelection(InitialImageMode mode = InitialImageMode::part) {
    // The image is as large as the selection, 800 by 500. Calling scene() here builds the scene if
    // the test hasn't done so yet, so anything the scene must find at its start has to be set
    // before.
    scene().showSelection(QRectF(200, 200, 800, 500), mainScreen(), image(800, 500), mode);
    // A failed assertion leaves this helper but not the test that called it.
    ASSERT_TRUE(scene().hasSelectionController());
    scene().changeState(ScreenCaptureState::selection);
    // Forgets what opening the session wrote, so that tests can compare the journal with an exact
    // list. Work still waiting in the main queue can add entries after this.
    journal_.calls.clear();
  }

  // Stores the device's id as the chosen input for its type. With connected set to false the id is
  // in the settings but no plugged-in device has it, as after pulling the cable.
  void storeDevice(const CaptureDevice& device, bool connected = true) {
    inputSettings_->setDevice(device.uniqueID, device.type == CaptureDeviceType::video ? CaptureSettingKey::videoInput
                                                                                       : CaptureSettingKey::audioInput);
    if (connected) connectedDevices_.push_back(device);
  }
  // No value means that the key is absent, so EXPECT_FALSE on the result checks that the choice
  // was removed and not stored as an empty text.
  std::optional<QString> storedText(const QString& key) const { return defaults_->stringForKey(key); }

  // Runs what was posted to the main queue (the permission service's
  // answers), until nothing is left.
  static void drainMainQueue() {
    // Later passes pick up work that an earlier pass queued, such as an answer that posts another
    // one. The fixed number of passes keeps a repeating timer from holding the test here.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }

  // Calls of the journal starting with `prefix`.
  std::vector<std::string> callsOf(const std::string& prefix) const {
    // Matching entries keep their order from the journal, so the result can be checked with
    // ElementsAre for order as well as content.
    std::vector<std::string> calls;
    for (const std::string& call : journal_.calls) {
      // Searching backwards from position 0 can match at position 0 alone, which makes this a test
      // for a leading prefix.
      if (call.rfind(prefix, 0) == 0) calls.push_back(call);
    }
    return calls;
  }

  // Declared before the permission service, which takes it in its initialiser. Swapping the two
  // would hand the service an empty pointer.
  std::shared_ptr<FakeAuthorization> authorization_ = std::make_shared<FakeAuthorization>();
  std::shared_ptr<DevicePermissionManager> permissionManager_ =
      std::make_shared<DevicePermissionManager>(authorization_);
  std::shared_ptr<FakeCaptureDevices> devices_ = std::make_shared<FakeCaptureDevices>();
  std::shared_ptr<DevicesSceneWindowFactory> devicesFactory_;
  std::shared_ptr<FakeRecorder> recorder_;
  // Set to false before the scene is built to get a scene without a recorder.
  bool hasRecorder_ = true;
  std::vector<QString> permissionAlerts_;
  // Has one entry per alert, at the same index as the text in permissionAlerts_.
  std::vector<int> alertLevels_;
};

// ---------------------------------------------------------------- modes

struct ModeSwitchCase {
  // Becomes the end of the test's name, so it may hold letters and digits but no spaces, and must
  // differ from the other rows.
  const char* name;
  CaptureModeType from;
  CaptureModeType to;
  InitialImageMode image;
  // Whether a connected camera is stored before the selection opens, which gives the scene
  // something to present when the new mode records.
  bool cameraStored;
  std::vector<std::string> sceneCalls;  // selection, webcam
  // Expected after the switch: hidden in the two recording modes and visible in screenshot mode.
  bool ocrButtonHidden;
  // The format expected after the switch. Each case starts from mp4, so the GIF row is the one
  // that shows a change.
  VideoFormat videoFormat;
};

class ModeSwitchTest : public ScreenCaptureSceneDevicesTest, public ::testing::WithParamInterface<ModeSwitchCase> {};

// Switches the mode once and compares the stored settings, the selection and webcam calls, the
// text-recognition toolbar and the calls that each of the two toolbars received.
TEST_P(ModeSwitchTest, StoresTheModeThenTellsBothToolbars) {
  const ModeSwitchCase& c = GetParam();
  // The old mode is stored before the scene opens, because a switch to the mode already stored
  // does nothing.
  inputSettings_->setCaptureModeType(c.from);
  inputSettings_->setVideoFormat(VideoFormat::mp4);
  if (c.cameraStored) storeDevice(camera);
  openSelection(c.image);

  scene().toolbarDidSelectMode(c.to);

  EXPECT_EQ(inputSettings_->captureModeType(), c.to);
  EXPECT_EQ(inputSettings_->videoFormat(), c.videoFormat);
  // The frozen-image entries are put first and the webcam entries after them, whatever their order
  // in the journal. The comparison thus checks which calls came, not how these two groups were
  // mixed.
  std::vector<std::string> sceneCalls = callsOf("selection.removeFrozenImage");
  for (const std::string& call : callsOf("webcam.")) sceneCalls.push_back(call);
  EXPECT_EQ(sceneCalls, c.sceneCalls);
  EXPECT_EQ(factory_->ocr->ocrButtonHidden, c.ocrButtonHidden);
  const std::string mode = rawValue(c.to).toStdString();
  // The complete list for this toolbar, in order: first the mode, then the record button that
  // depends on it.
  EXPECT_THAT(callsOf("embedded."), ElementsAre("embedded.selectMode " + mode, "embedded.recordButton " + mode));
  EXPECT_THAT(callsOf("toolbar."), ElementsAre("toolbar.selectMode " + mode, "toolbar.recordButton " + mode));
  const auto embeddedFirst = std::find(journal_.calls.begin(), journal_.calls.end(), "embedded.selectMode " + mode);
  const auto bottomNext = std::find(journal_.calls.begin(), journal_.calls.end(), "toolbar.selectMode " + mode);
  // Compares positions in the journal: the embedded toolbar hears of the mode before the bottom
  // one. A missing embedded entry would be at the end and fail here; a missing bottom entry is
  // caught by the list check above.
  EXPECT_LT(embeddedFirst, bottomNext);
}

// Going to a recording mode removes a full-screen frozen image and presents a stored camera. The
// GIF row has a partial image and no camera, so neither call is made. Going back to screenshots
// removes the webcam, keeps the full image and leaves the format at mp4.
INSTANTIATE_TEST_SUITE_P(
    Modes, ModeSwitchTest,
    ::testing::Values(
        ModeSwitchCase{"screencastOverFullImageWithCamera", CaptureModeType::screenshot, CaptureModeType::screencast,
                       InitialImageMode::full, true,
                       {"selection.removeFrozenImage", "webcam.present cam-1"}, true, VideoFormat::mp4},
        ModeSwitchCase{"gifOverPartImage", CaptureModeType::screenshot, CaptureModeType::gif, InitialImageMode::part,
                       false, {}, true, VideoFormat::gif},
        ModeSwitchCase{"backToScreenshot", CaptureModeType::screencast, CaptureModeType::screenshot,
                       InitialImageMode::full, true, {"webcam.remove"}, false, VideoFormat::mp4}),
    [](const auto& info) { return std::string(info.param.name); });

// The full image and the stored camera are there on purpose: a real switch to a recording mode
// would remove the one and present the other. An empty journal shows that the scene stopped before
// doing either, and before telling the toolbars.
TEST_F(ScreenCaptureSceneDevicesTest, TheModeAlreadyStoredChangesNothing) {
  inputSettings_->setCaptureModeType(CaptureModeType::gif);
  storeDevice(camera);
  openSelection(InitialImageMode::full);

  scene().toolbarDidSelectMode(CaptureModeType::gif);

  EXPECT_THAT(journal_.calls, IsEmpty());
}

// ---------------------------------------------------------------- devices

TEST_F(ScreenCaptureSceneDevicesTest, TheCameraButtonWithAConnectedCameraSwitchesItOff) {
  // In a recording mode the webcam overlay belongs to the scene, so switching the camera off has
  // something to remove.
  inputSettings_->setCaptureModeType(CaptureModeType::screencast);
  storeDevice(camera);
  openSelection();

  scene().toolbarDidToggleInput(CaptureDeviceType::video);

  // The stored choice is erased, not just hidden, so the camera is off for the next session too.
  EXPECT_FALSE(storedText(QStringLiteral("videoInput")));
  EXPECT_TRUE(journal_.has("webcam.remove"));
  EXPECT_THAT(callsOf("embedded.inputState"), ElementsAre("embedded.inputState video off"));
  EXPECT_THAT(callsOf("toolbar.inputState"), ElementsAre("toolbar.inputState video off"));
  // Switching off needs no default device. One is asked for just when there is no usable stored
  // device to switch off.
  EXPECT_THAT(devices_->asked, IsEmpty());
}

// With no microphone stored, the button means switching on, and the scene asks the devices service
// for the default one.
TEST_F(ScreenCaptureSceneDevicesTest, TheMicrophoneButtonWithoutAnyMicrophoneSaysSoAndStoresNothing) {
  openSelection();

  scene().toolbarDidToggleInput(CaptureDeviceType::audio);
  // The test must stop here if nothing was asked, as there would be no callback to answer.
  ASSERT_THAT(devices_->asked, ElementsAre(media_type::audio));
  // No device stands for a machine without a microphone.
  devices_->answer(std::nullopt);

  EXPECT_THAT(alerts_->messages, ElementsAre(QStringLiteral("Audio input device is not found")));
  EXPECT_FALSE(storedText(QStringLiteral("audioInput")));
  // The toolbars showed the microphone as off all along, so there is no new state to tell them.
  EXPECT_THAT(callsOf("toolbar.inputState"), IsEmpty());
}

TEST_F(ScreenCaptureSceneDevicesTest, AnUnpluggedCameraCountsAsNoneAndTheDefaultOneIsChosen) {
  // The settings keep "cam-1" while the list of connected devices holds just "cam-2". The button
  // therefore takes the path for switching on and not the one for switching off.
  storeDevice(camera, /*connected=*/false);
  connectedDevices_.push_back(otherCamera);
  openSelection();

  scene().toolbarDidToggleInput(CaptureDeviceType::video);
  ASSERT_THAT(devices_->asked, ElementsAre(media_type::video));
  devices_->answer(otherCamera);

  // The new id replaces the stale one under the same key.
  EXPECT_EQ(storedText(QStringLiteral("videoInput")), QStringLiteral("cam-2"));
  EXPECT_THAT(callsOf("toolbar.inputState"), ElementsAre("toolbar.inputState video on"));
  EXPECT_THAT(alerts_->messages, IsEmpty());
}

TEST_F(ScreenCaptureSceneDevicesTest, ChoosingTheStoredDeviceInTheMenuChangesNothing) {
  storeDevice(microphone);
  openSelection();
  drainMainQueue();  // the microphone's access check when the selection opened
  // The drained access check may have written entries of its own, so the journal is cleared a
  // second time before the choice is made.
  journal_.calls.clear();

  scene().settingsMenuDidSelect(CaptureSettingsAction::selectInput(CaptureDeviceType::audio, microphone));
  // Drained again before looking, so that a permission answer started by the choice would show up
  // in the journal as well.
  drainMainQueue();

  EXPECT_THAT(journal_.calls, IsEmpty());
  EXPECT_EQ(storedText(QStringLiteral("audioInput")), QStringLiteral("mic-1"));
}

TEST_F(ScreenCaptureSceneDevicesTest, TheWebcamOverlayClosingTheCameraClearsItOnce) {
  inputSettings_->setCaptureModeType(CaptureModeType::screencast);
  storeDevice(camera);
  openSelection();

  // Called first through the delegate interface that the webcam overlay uses, then on the scene
  // directly. The second call finds no camera stored any more, so the overlay is removed and the
  // toolbars are told just once.
  static_cast<WebcamSceneDelegate&>(scene()).selectCaptureDevice(std::nullopt, CaptureDeviceType::video);
  scene().selectCaptureDevice(std::nullopt, CaptureDeviceType::video);

  EXPECT_FALSE(storedText(QStringLiteral("videoInput")));
  EXPECT_EQ(journal_.count("webcam.remove"), 1);
  EXPECT_THAT(callsOf("toolbar.inputState"), ElementsAre("toolbar.inputState video off"));
}

// ---------------------------------------------------------------- permissions

struct PermissionCase {
  // Names the row in the test's name, with letters and digits only.
  const char* name;
  DeviceAuthorizationStatus status;
  std::optional<bool> promptAnswer;  // none: nobody is asked
  // How the request ends, whether the consent was known beforehand or came from the prompt.
  bool granted;
};

class DevicePermissionResultTest : public ScreenCaptureSceneDevicesTest,
                                   public ::testing::WithParamInterface<PermissionCase> {};

// Follows one choice of a camera through the permission service, in the order the user would meet
// it: the toolbars change at once, a prompt may come up, and then the camera is either shown or
// taken back with an alert.
TEST_P(DevicePermissionResultTest, ACameraChosenInTheMenu) {
  const PermissionCase& c = GetParam();
  // Set before the scene opens, so the consent is the same during the whole test.
  authorization_->status[CaptureMediaType::video] = c.status;
  inputSettings_->setCaptureModeType(CaptureModeType::screencast);
  // Plugged in but not stored, so choosing it is a real change and not a repeat of the current
  // choice.
  connectedDevices_.push_back(camera);
  openSelection();
  const int floating = window_levels::level(SceneWindowKind::selection, true);
  // The level at the start has to be the floating one, or the drop to the normal level and the
  // return checked below would prove nothing.
  ASSERT_EQ(factory_->selection->level(), floating);

  scene().settingsMenuDidSelect(CaptureSettingsAction::selectInput(CaptureDeviceType::video, camera));
  // What the toolbars show at once: off only when access was denied before.
  EXPECT_THAT(callsOf("toolbar.inputState"),
              ElementsAre(c.status == DeviceAuthorizationStatus::denied ? "toolbar.inputState video off"
                                                                        : "toolbar.inputState video on"));
  // The permission service answers through the main queue, so neither a prompt nor a result is
  // there before this.
  drainMainQueue();

  if (c.promptAnswer) {
    // The system prompt is up: the session's windows are at the normal level.
    ASSERT_EQ(authorization_->prompts.size(), 1u);
    // Floating windows would cover the system prompt, so the whole session comes down while it is
    // open. The selection and the size control are checked as two examples.
    EXPECT_FALSE(scene().isFloating());
    EXPECT_EQ(factory_->selection->level(), window_levels::normal);
    EXPECT_EQ(factory_->sizeControl->level(), window_levels::level(SceneWindowKind::sizeControl, false));
    // The toolbars already show the camera as on, but the overlay waits for the user's consent.
    EXPECT_FALSE(journal_.has("webcam.present cam-1"));
    // Plays the user's click. The service passes the answer on through the main queue, hence the
    // second drain.
    authorization_->prompts.front()(*c.promptAnswer);
    drainMainQueue();
  } else {
    // A consent that is already known, either way, must not bring up a prompt.
    EXPECT_THAT(authorization_->prompts, IsEmpty());
  }

  // Holds for all four rows: once the request is settled the session floats again, also after a
  // refusal and its alert.
  EXPECT_TRUE(scene().isFloating());
  EXPECT_EQ(factory_->selection->level(), floating);
  if (c.granted) {
    EXPECT_TRUE(journal_.has("webcam.present cam-1"));
    EXPECT_EQ(storedText(QStringLiteral("videoInput")), QStringLiteral("cam-1"));
    EXPECT_THAT(permissionAlerts_, IsEmpty());
    return;
  }
  EXPECT_FALSE(journal_.has("webcam.present cam-1"));
  EXPECT_TRUE(journal_.has("webcam.remove"));
  // A refused camera must not stay chosen, or the next session would try to use it again.
  EXPECT_FALSE(storedText(QStringLiteral("videoInput")));
  // The last entry is what the toolbar ends up showing. In the row promptThenDenied it was "on"
  // first and is taken back to "off" here.
  EXPECT_EQ(callsOf("toolbar.inputState").back(), "toolbar.inputState video off");
  ASSERT_THAT(permissionAlerts_,
              ElementsAre(QStringLiteral("Enable Camera access in System Preferences. | You have previously denied "
                                         "Camera access.\nGo to System Preferences > Security & Privacy, in the "
                                         "Privacy tab select Camera\nand enable access for Kelvo.")));
  // The alert, too, stands over windows at the normal level.
  EXPECT_THAT(alertLevels_, ElementsAre(window_levels::normal));
}

// No prompt answer means that no prompt is expected. The two undecided rows open one and differ in
// what the user replies, so they end like the granted and the denied row.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, DevicePermissionResultTest,
    ::testing::Values(PermissionCase{"granted", DeviceAuthorizationStatus::authorized, std::nullopt, true},
                      PermissionCase{"denied", DeviceAuthorizationStatus::denied, std::nullopt, false},
                      PermissionCase{"promptThenGranted", DeviceAuthorizationStatus::notDetermined, true, true},
                      PermissionCase{"promptThenDenied", DeviceAuthorizationStatus::notDetermined, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The counterpart of the camera test for sound: the alert must name the microphone, and a refusal
// for one device must leave the other's overlay alone.
TEST_F(ScreenCaptureSceneDevicesTest, ADeniedMicrophoneNamesTheMicrophoneAndLeavesTheCamera) {
  authorization_->status[CaptureMediaType::audio] = DeviceAuthorizationStatus::denied;
  openSelection();

  scene().settingsMenuDidSelect(CaptureSettingsAction::selectInput(CaptureDeviceType::audio, microphone));
  // The list of connected devices is read on each request, so the microphone counts as plugged in
  // while the queue below is drained.
  connectedDevices_.push_back(microphone);
  drainMainQueue();

  ASSERT_EQ(permissionAlerts_.size(), 1u);
  // Just the beginning is compared, which is the part that names the device in the title.
  EXPECT_TRUE(permissionAlerts_.front().startsWith(QStringLiteral("Enable Microphone access in System Preferences. | ")));
  EXPECT_FALSE(storedText(QStringLiteral("audioInput")));
  EXPECT_FALSE(journal_.has("webcam.remove"));
}

TEST_F(ScreenCaptureSceneDevicesTest, TheSceneIsThePermissionDelegateForItsLifeOnly) {
  // The first call builds the scene, and building it is what makes it the delegate.
  scene();
  EXPECT_EQ(permissionManager_->delegate(), static_cast<DevicePermissionServiceDelegate*>(&scene()));
  // The permission service lives on in the fixture after this. If the delegate stayed set, a late
  // answer would go to a destroyed scene.
  scene_.reset();
  EXPECT_EQ(permissionManager_->delegate(), nullptr);
}

// ---------------------------------------------------------------- annotation

TEST_F(ScreenCaptureSceneDevicesTest, ATool) {
  openSelection();

  // One choice has to reach four places: the settings, the scene's own flag, the overlay and the
  // tool rows of both toolbars.
  scene().selectAnnotationMode(AnnotationMode::pen);

  EXPECT_EQ(settings_->defaultAnnotationMode(), AnnotationMode::pen);
  EXPECT_TRUE(scene().isAnnotationModeEnabled());
  EXPECT_EQ(factory_->annotation->annotationMode, AnnotationMode::pen);
  EXPECT_THAT(callsOf("embedded.selectTool"), ElementsAre("embedded.selectTool pen"));
  EXPECT_THAT(callsOf("toolbar.selectTool"), ElementsAre("toolbar.selectTool pen"));

  // From the overlay's menu the toolbars are not told.
  journal_.calls.clear();
  // The same choice made in the overlay's menu is stored and applied in the same way.
  scene().annotationMenuDidSelectMode(AnnotationMode::text);
  EXPECT_EQ(settings_->defaultAnnotationMode(), AnnotationMode::text);
  EXPECT_EQ(factory_->annotation->annotationMode, AnnotationMode::text);
  EXPECT_THAT(callsOf("embedded.selectTool"), IsEmpty());
  EXPECT_THAT(callsOf("toolbar.selectTool"), IsEmpty());
}

TEST_F(ScreenCaptureSceneDevicesTest, TheToolChosenAgainFlipsAnnotationModeAndOffResetsBothToolRows) {
  openSelection();
  // Turns annotation on with a known tool, which is the one that should come back later.
  scene().selectAnnotationMode(AnnotationMode::arrow);
  journal_.calls.clear();

  scene().toggleAnnotationMode();
  EXPECT_FALSE(scene().isAnnotationModeEnabled());
  // No mode means that the overlay draws nothing new, while the settings may still remember the
  // tool.
  EXPECT_EQ(factory_->annotation->annotationMode, std::nullopt);
  EXPECT_THAT(callsOf("embedded.resetAnnotationTools"), ::testing::SizeIs(1));
  EXPECT_THAT(callsOf("toolbar.resetAnnotationTools"), ::testing::SizeIs(1));

  journal_.calls.clear();
  scene().toggleAnnotationMode();
  EXPECT_TRUE(scene().isAnnotationModeEnabled());
  // The arrow returns without being chosen again, so switching off doesn't forget the tool.
  EXPECT_EQ(factory_->annotation->annotationMode, AnnotationMode::arrow);
  // Resetting the tool rows belongs to switching off; doing it here would clear the button that
  // has just become active.
  EXPECT_THAT(callsOf("toolbar.resetAnnotationTools"), IsEmpty());
}

TEST_F(ScreenCaptureSceneDevicesTest, ColoursReachBothToolbars) {
  openSelection();
  const AnnotationColor red{1, ModelColor::fromColor(QColor(255, 0, 0)), HotKeyChar::one};
  const AnnotationColor blue{2, ModelColor::fromColor(QColor(0, 0, 255)), HotKeyChar::two};

  scene().didChangeAnnotationColor(blue);
  // A single changed colour reaches the bottom toolbar first and the embedded one second, the
  // reverse of the order for a whole list below.
  EXPECT_THAT(journal_.calls, ElementsAre("toolbar.selectedColor #0000ff", "embedded.selectedColor #0000ff"));

  journal_.calls.clear();
  scene().annotationSettingsDidChange({red, blue});
  // Each toolbar gets the new list and then its first colour as the selected one. That is red
  // here, although blue was chosen a moment ago.
  EXPECT_THAT(journal_.calls, ElementsAre("embedded.colors 2", "embedded.selectedColor #ff0000", "toolbar.colors 2",
                                          "toolbar.selectedColor #ff0000"));

  journal_.calls.clear();
  scene().annotationSettingsDidChange({});
  // An empty list has no first colour, so no selection is sent after it.
  EXPECT_THAT(journal_.calls, ElementsAre("embedded.colors 0", "toolbar.colors 0"));
}

TEST_F(ScreenCaptureSceneDevicesTest, TextEditingDropsTheBottomToolbarsLetterKeysUntilItEnds) {
  openSelection();
  // Counted and not assumed to be zero, so the later checks stand for what text editing adds,
  // however many registrations came before.
  const size_t registered = callsOf("toolbar.registerHotKeys").size();

  scene().didBeginTextEditing();

  EXPECT_TRUE(scene().isEditingText());
  EXPECT_THAT(callsOf("toolbar.clearHotKeys"), ::testing::SizeIs(1));
  // The embedded toolbar isn't asked to clear its keys, and the end of editing doesn't register
  // any for it either.
  EXPECT_THAT(callsOf("embedded.clearHotKeys"), IsEmpty());
  EXPECT_THAT(callsOf("toolbar.registerHotKeys"), ::testing::SizeIs(registered));

  // Every text annotation of the session gives the keys back when it ends.
  for (int text = 1; text <= 2; ++text) {
    scene().didEndTextEditing();
    EXPECT_FALSE(scene().isEditingText());
    // With r registrations at the start, the count is r + 1 after the first text and r + 2 after
    // the second, so each end of editing registers the keys exactly once.
    EXPECT_THAT(callsOf("toolbar.registerHotKeys"), ::testing::SizeIs(registered + text));
    // Starts the second text. After the last round editing is left ended.
    if (text == 1) scene().didBeginTextEditing();
  }
  EXPECT_THAT(callsOf("embedded.registerHotKeys"), IsEmpty());
}

// ---------------------------------------------------------------- record button

TEST_F(ScreenCaptureSceneDevicesTest, TheRecordButtonInScreenshotModeSharesTheSelection) {
  inputSettings_->setCaptureModeType(CaptureModeType::screenshot);
  openSelection();

  scene().recordButtonPressed();

  // In screenshot mode the button prepares a capture for sharing. The session stays in the
  // selection state and the recorder isn't touched.
  EXPECT_TRUE(scene().isCapturePrepared());
  EXPECT_EQ(scene().state(), ScreenCaptureState::selection);
  EXPECT_THAT(callsOf("recorder."), IsEmpty());
}

TEST_F(ScreenCaptureSceneDevicesTest, TheRecordButtonStopsARecordingAndAPausedOne) {
  // Among matching expectations gMock takes the one set last, so this one covers the other events
  // and the line below counts the stops.
  EXPECT_CALL(*analytics_, track(_, _)).Times(::testing::AnyNumber());
  EXPECT_CALL(*analytics_, track(ActionType::stopRecording, _)).Times(2);
  for (ScreenCaptureState state : {ScreenCaptureState::recording, ScreenCaptureState::paused}) {
    journal_.calls.clear();
    // Puts the scene straight into the state, without a selection or a started recorder, because
    // the button should react to the state alone.
    scene().setState(state);
    scene().recordButtonPressed();
    EXPECT_THAT(callsOf("recorder."), ElementsAre("recorder.stop")) << static_cast<int>(state);
  }
}

TEST_F(ScreenCaptureSceneDevicesTest, WithoutACountdownTheRecordButtonHandsTheSelectionToTheRecorder) {
  inputSettings_->setCaptureModeType(CaptureModeType::screencast);
  openSelection();
  AnalyticsProperties started;
  EXPECT_CALL(*analytics_, track(ActionType::startRecording, _)).WillOnce(::testing::SaveArg<1>(&started));

  scene().recordButtonPressed();
  // The state changes within the button press, while the recorder is started by a task that runs
  // later in runTasks.
  EXPECT_EQ(scene().state(), ScreenCaptureState::recording);
  // The trigger tells a click from a shortcut; the shortcut test expects "Shortcut" in the same
  // place.
  EXPECT_EQ(started.at(ActionProperty::actionTrigger), AnalyticsValue(QStringLiteral("Button Click")));
  runTasks();

  // The test must stop here if nothing was started, because the next lines read the first entry.
  ASSERT_EQ(recorder_->started.size(), 1u);
  EXPECT_EQ(recorder_->started.front().first.id, mainScreen().id);
  // The selection in the screen's own coordinates.
  EXPECT_EQ(recorder_->started.front().second, QRectF(200, 200, 800, 500));
}

// A start that finds nothing to record ends the session and says why,
// instead of leaving it in a recording that no stop could end.
TEST_F(ScreenCaptureSceneDevicesTest, AStartWithNothingToRecordClosesTheSessionAndReportsIt) {
  struct Case {
    const char* name;
    // Copied to hasRecorder_ before the scene is built. False gives the scene no recorder at all.
    bool recorder;
    // False enters the recording state without ever showing a selection, so there is no window to
    // take an area from.
    bool selection;
    const char* alert;
  } cases[] = {
      {"noRecorder", false, true, "This build has no screen recorder"},
      {"noSelectionWindow", true, false, "The selected area is no longer on screen"},
  };
  EXPECT_CALL(*analytics_, track(_, _)).Times(::testing::AnyNumber());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The old scene goes first, since hasRecorder_ is read just while a scene is being built. The
    // alerts and errors of the previous row are cleared for the same reason: each row is compared
    // with an exact list.
    scene_.reset();
    alerts_->messages.clear();
    nonFatalErrors_.clear();
    hasRecorder_ = c.recorder;
    inputSettings_->setCaptureModeType(CaptureModeType::screencast);
    if (c.selection) {
      openSelection();
      scene().recordButtonPressed();
    } else {
      // Goes to the state directly, as the button would need a selection to work on.
      scene().changeState(ScreenCaptureState::recording);
    }
    // The problem isn't noticed yet: the start itself waits in the task queue, and the session
    // closes when that task runs.
    EXPECT_EQ(scene().state(), ScreenCaptureState::recording);
    runTasks();

    EXPECT_EQ(scene().state(), ScreenCaptureState::hidden);
    EXPECT_FALSE(scene().hasSelectionController());
    EXPECT_THAT(alerts_->messages, ElementsAre(QString::fromUtf8(c.alert)));
    // The same sentence is reported twice, to the user as an alert and to the error log with
    // "ScreenRecording: " in front.
    EXPECT_THAT(nonFatalErrors_, ElementsAre(QStringLiteral("ScreenRecording: ") + QString::fromUtf8(c.alert)));
    EXPECT_THAT(recorder_->started, IsEmpty());
  }
}

TEST_F(ScreenCaptureSceneDevicesTest, TheRecordingGetsTheSelectionTheMovieFileAndTheStoredInputs) {
  struct Case {
    const char* name;
    VideoFormat format;
    // What the setting says, next to what the recorder should be given. The two differ in the GIF
    // row alone.
    VideoQuality stored;
    VideoQuality recorded;
    // Also used for the mouse-click highlighting below, so both settings are on in one row and off
    // in the other.
    bool microphone;
  } cases[] = {
      {"mp4", VideoFormat::mp4, VideoQuality::low, VideoQuality::low, true},
      // A GIF is made from the best movie whatever the setting says.
      {"gif", VideoFormat::gif, VideoQuality::low, VideoQuality::high, false},
  };
  EXPECT_CALL(*analytics_, track(_, _)).Times(::testing::AnyNumber());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new scene for each row, so that nothing from the previous recording, such as its timer or
    // options, can pass for this one's.
    scene_.reset();
    recorder_->options.clear();
    inputSettings_->setCaptureModeType(CaptureModeType::screencast);
    inputSettings_->setVideoFormat(c.format);
    inputSettings_->setVideoQuality(c.stored);
    connectedDevices_.clear();
    // Removes the microphone that the previous row stored; otherwise the row without one would
    // inherit it.
    inputSettings_->setDevice(std::nullopt, CaptureSettingKey::audioInput);
    if (c.microphone) storeDevice(microphone);
    settings_->setHighlightMouseClicks(c.microphone);
    openSelection();

    scene().recordButtonPressed();
    runTasks();

    ASSERT_EQ(recorder_->options.size(), 1u);
    const RecordingOptions& options = recorder_->options.front();
    EXPECT_EQ(options.screen.id, mainScreen().id);
    // (200, 200, 800, 500) on a screen 1080 high: from its top 1080 - 700.
    EXPECT_EQ(options.selectionRectangle.bottomLeftOrigin, QRectF(200, 200, 800, 500));
    EXPECT_EQ(options.selectionRectangle.topLeftOrigin, QRectF(200, 380, 800, 500));
    const QFileInfo movie(options.destinationURL.toLocalFile());
    EXPECT_EQ(movie.absolutePath(), QDir(dir_.filePath(QStringLiteral("share/kelvo/videos"))).absolutePath());
    EXPECT_TRUE(movie.fileName().startsWith(QStringLiteral("Screen Cast "))) << movie.fileName().toStdString();
    // Holds in the GIF row as well, because the recorder writes a movie in both cases.
    EXPECT_TRUE(movie.fileName().endsWith(QStringLiteral(".mp4")));
    // In Qt's permission flags the mask 0x0077 covers read, write and execute for the group and
    // for others. A result of 0 means that none of them may open the folder.
    EXPECT_EQ(QFileInfo(movie.absolutePath()).permissions() & 0x0077, 0) << "the videos folder is the user's own";
    EXPECT_EQ(options.quality, c.recorded);
    EXPECT_EQ(options.highlightMouseClicks, c.microphone);
    if (c.microphone) {
      // The device has to be there before its id is read through the pointer-like access in the
      // next line.
      ASSERT_TRUE(options.audioDevice);
      EXPECT_EQ(options.audioDevice->id, microphone.uniqueID);
    } else {
      EXPECT_FALSE(options.audioDevice);
    }
    // The session, the timer and the hot keys hear the recording.
    EXPECT_EQ(recorder_->handlers.size(), 3u);
    // Exists as soon as the recorder has been asked to start, before any event has come from it.
    EXPECT_NE(scene().recordingTimer(), nullptr);
    // The recorder holds the output weakly, so it is the scene's side that must keep it alive for
    // the end of the recording.
    EXPECT_FALSE(recorder_->output.expired());
  }
}

// Drives a recording as the screencast scene would: every handler hears
// every event.
class RecordingEventsTest : public ScreenCaptureSceneDevicesTest {
 protected:
  // Brings the scene to the point where the recorder has been asked to start but has not reported
  // anything yet. Tests go on from there with started().
  void SetUp() override {
    ScreenCaptureSceneDevicesTest::SetUp();
    container_.registerFactory<HotKeySettingsService>(service_keys::hotkeySettingsService,
                                                      [this] { return hotKeySettings_; });
    container_.registerFactory<ScreenCapturesService>(service_keys::screenCapturesService,
                                                      [this] { return saved_; });
    // The library's own services are there too (the stand-in needs none).
    for (const QString& key : {service_keys::screenCaptureStoreService, service_keys::shareStatesService,
                               service_keys::userAccountStoreService}) {
      container_.registerFactory<ScreenCapturesService>(key, [] { return nullptr; });
    }
    // Lets other events pass in the tests built on this fixture. An expectation that a test adds
    // later is tried before this one.
    EXPECT_CALL(*analytics_, track(_, _)).Times(::testing::AnyNumber());
    inputSettings_->setCaptureModeType(CaptureModeType::screencast);
    openSelection();
    // No countdown is set here, so the button leads straight to the start, which runTasks then
    // carries out.
    scene().recordButtonPressed();
    runTasks();
    // The events below are sent through these handlers, so the set-up fails early when they are
    // missing.
    ASSERT_EQ(recorder_->handlers.size(), 3u);
  }

  // The handlers are held weakly, as the recorder got them. One that is already gone is skipped,
  // and the others still hear the event.
  void tell(const std::function<void(ScreencastEventsHandler&)>& event) {
    for (const auto& weak : recorder_->handlers) {
      if (const auto handler = weak.lock()) event(*handler);
    }
  }
  // Each event goes to all handlers before the next one is sent. The rectangle is the selection
  // measured from the top of the screen: 1080 - 700 = 380.
  void started() {
    tell([](ScreencastEventsHandler& handler) { handler.screencastWillStart(QRectF(200, 380, 800, 500)); });
    tell([](ScreencastEventsHandler& handler) { handler.screencastDidStart(); });
    // The timer's one-second ticks are scheduled on the main loop.
    drainMainQueue();
  }
  // A key counts as registered while its object is alive, so null means that nobody holds a key
  // with this combination. Tests use that to see keys being dropped.
  std::shared_ptr<FakeHotKey> hotKey(const KeyCombo& combo) const {
    for (const auto& weak : hotKeys_) {
      if (auto key = weak.lock(); key && key->combo == combo) return key;
    }
    return nullptr;
  }

  class FakeHotKeySettings final : public HotKeySettingsService {
   public:
    // Each shortcut answers with its default, as if the user had never changed one.
    std::optional<KeyCombo> shortcut(ShortcutKey key) const override { return shortcut_key::defaultKeyCombo(key); }
    void writeInitialShortcuts() override {}
  };
  class FakeScreenCaptures final : public ScreenCapturesService {
   public:
    // Notes each saved movie, which shows both a missing save and a double one.
    void saveScreencast(const QUrl& movieURL) override { saved.push_back(movieURL); }
    bool copyScreencastToPasteboard(const QUrl&, bool) override { return false; }
    bool shareScreencast(const QUrl&) override { return false; }
    void copyScreencastToStore(const QUrl&) override {}
    std::vector<QUrl> saved;
  };

  // These three must equal the defaults that FakeHotKeySettings gives out, because hotKey finds
  // keys by their combination. Stop and trim share the first number and differ in the second.
  const KeyCombo stopKey{47, 256};
  const KeyCombo trimKey{47, 768};
  const KeyCombo pauseKey{35, 256};
  std::shared_ptr<FakeHotKeySettings> hotKeySettings_ = std::make_shared<FakeHotKeySettings>();
  std::shared_ptr<FakeScreenCaptures> saved_ = std::make_shared<FakeScreenCaptures>();
};

TEST_F(RecordingEventsTest, TheHotKeysStopPauseAndResumeOnlyWhileTheRecorderRecords) {
  // The recorder has been asked to start, but the keys wait until it says that it has.
  EXPECT_EQ(hotKey(stopKey), nullptr);
  started();
  ASSERT_NE(hotKey(stopKey), nullptr);
  ASSERT_NE(hotKey(trimKey), nullptr);
  ASSERT_NE(hotKey(pauseKey), nullptr);

  journal_.calls.clear();
  hotKey(pauseKey)->pressed();
  // One key does both: the first press pauses, and the second resumes because the scene is paused
  // by then.
  EXPECT_EQ(scene().state(), ScreenCaptureState::paused);
  hotKey(pauseKey)->pressed();
  EXPECT_EQ(scene().state(), ScreenCaptureState::recording);
  hotKey(trimKey)->pressed();
  // The trim key stops the recording like the stop key and leaves a request behind for the time
  // when the movie is finished.
  EXPECT_TRUE(scene().options().trimVideoAfterScreencast);
  EXPECT_THAT(callsOf("recorder."), ElementsAre("recorder.pause", "recorder.resume", "recorder.stop"));

  // The session ends when the movie is being finished; the keys go when it
  // is done.
  tell([](ScreencastEventsHandler& handler) { handler.screencastWillStop(); });
  EXPECT_EQ(scene().state(), ScreenCaptureState::hidden);
  EXPECT_FALSE(scene().hasSelectionController());
  // The session is hidden by now but the keys are still held, until the recorder reports the movie
  // as done.
  ASSERT_NE(hotKey(stopKey), nullptr);
  // Copied out of the recorder's options, so the scene is told about the very file it asked for.
  const QUrl movie = recorder_->options.front().destinationURL;
  tell([&](ScreencastEventsHandler& handler) { handler.screencastDidFinish(mainScreen(), movie); });
  EXPECT_EQ(hotKey(stopKey), nullptr);
  EXPECT_EQ(hotKey(trimKey), nullptr);
  EXPECT_EQ(hotKey(pauseKey), nullptr);

  // The finished movie goes into the library, once.
  recorder_->output.lock()->recordingDidFinish(movie, mainScreen());
  EXPECT_THAT(saved_->saved, ElementsAre(movie));
  // The timer outlives the session and goes away with the finished movie.
  EXPECT_EQ(scene().recordingTimer(), nullptr);
  // The request belongs to one recording, so it is cleared once the movie has been passed on.
  EXPECT_FALSE(scene().options().trimVideoAfterScreencast);
}

// Takes what the scene hands on after a recording.
class FakeAfterRecordingFlow final : public AfterRecordingFlowService {
 public:
  // One finished movie as the flow received it. The frame is optional because the interface allows
  // a movie without a known area.
  struct Handed {
    QUrl movie;
    bool trim;
    std::optional<QRectF> frame;
  };
  void recordingDidFinish(const QUrl& movieURL, bool trim, std::optional<QRectF> captureFrame) override {
    handed.push_back({movieURL, trim, captureFrame});
  }
  std::vector<Handed> handed;
};

class AfterRecordingHandOverTest : public RecordingEventsTest {
 protected:
  // The flow is registered before the base set-up, since that one builds the scene and starts the
  // recording.
  void SetUp() override {
    container_.registerFactory<AfterRecordingFlowService>(service_keys::afterRecordingFlowService,
                                                          [this] { return flow_; });
    RecordingEventsTest::SetUp();
  }
  std::shared_ptr<FakeAfterRecordingFlow> flow_ = std::make_shared<FakeAfterRecordingFlow>();
};

// With the after-recording flow in the build, every finished movie goes to
// it, with the stop-and-trim request of this recording only and the recorded
// area.
TEST_F(AfterRecordingHandOverTest, FinishedMoviesGoToTheFlowWithTheirTrimRequest) {
  started();
  hotKey(trimKey)->pressed();
  const QUrl movie = recorder_->options.front().destinationURL;
  // Taken before the movie is finished, so the comparison below uses the area as it was during the
  // recording.
  const QRectF frame = scene().framesManager().captureFrame();
  recorder_->output.lock()->recordingDidFinish(movie, mainScreen());
  ASSERT_EQ(flow_->handed.size(), 1u);
  EXPECT_EQ(flow_->handed[0].movie, movie);
  EXPECT_TRUE(flow_->handed[0].trim);
  EXPECT_EQ(flow_->handed[0].frame, std::optional<QRectF>(frame));
  // Cleared as soon as the movie has been handed over, which is what keeps the second movie below
  // from being trimmed.
  EXPECT_FALSE(scene().options().trimVideoAfterScreencast);
  // The flow saves; the scene does not save it a second time.
  EXPECT_TRUE(saved_->saved.empty());

  // The next movie, stopped without the request, is not trimmed.
  recorder_->output.lock()->recordingDidFinish(movie, mainScreen());
  ASSERT_EQ(flow_->handed.size(), 2u);
  EXPECT_FALSE(flow_->handed[1].trim);
}

// An interrupted recording is filed by the screencast scene itself: it ends
// with the interruption (and a failure when there was an error), never
// reaching the flow, and its trim request is dropped.
TEST_F(AfterRecordingHandOverTest, AnInterruptedRecordingNeverReachesTheFlow) {
  // The trim key is pressed first, so there is a request that could wrongly be left over for the
  // next recording.
  started();
  hotKey(trimKey)->pressed();
  tell([](ScreencastEventsHandler& handler) { handler.screencastWillStop(); });
  tell([](ScreencastEventsHandler& handler) { handler.screencastWasInterrupted(QStringLiteral("The display slept")); });
  recorder_->output.lock()->recordingDidFail(QStringLiteral("The display slept"));
  EXPECT_TRUE(flow_->handed.empty());
  // The request is dropped on failure too. Otherwise the next movie would be trimmed without
  // anyone asking for it.
  EXPECT_FALSE(scene().options().trimVideoAfterScreencast);
}

TEST_F(RecordingEventsTest, AFailedRecordingDropsItsKeysAndTimerAndIsReported) {
  started();
  // Comes without a screencastWillStop before it, so the interruption alone has to close the
  // session and drop the keys.
  tell([](ScreencastEventsHandler& handler) { handler.screencastWasInterrupted(QStringLiteral("The display went away")); });
  EXPECT_EQ(scene().state(), ScreenCaptureState::hidden);
  EXPECT_EQ(hotKey(stopKey), nullptr);
  recorder_->output.lock()->recordingDidFail(QStringLiteral("The display went away"));
  // The alert shows the recorder's own text, and shows it once, although both the handlers and the
  // output were told.
  EXPECT_THAT(alerts_->messages, ElementsAre(QStringLiteral("The display went away")));
  EXPECT_EQ(scene().recordingTimer(), nullptr);
  // A failed recording leaves nothing to put into the library.
  EXPECT_TRUE(saved_->saved.empty());
}

TEST_F(RecordingEventsTest, TheStopEventCarriesTheRecordedSecondsAlsoWhilePaused) {
  started();
  // The ticks are given by hand, one for each second, so seven calls stand for seven recorded
  // seconds without waiting.
  for (int i = 0; i < 7; ++i) scene().recordingTimer()->durationTimer()->tick();
  hotKey(pauseKey)->pressed();
  // The recorder's confirmation stops the timer's counting; the length has to survive that.
  tell([](ScreencastEventsHandler& handler) { handler.screencastDidPause(); });

  AnalyticsProperties stopped;
  // Set after the general expectation of the set-up, so it is the one that receives the stop event
  // and keeps its properties.
  EXPECT_CALL(*analytics_, track(ActionType::stopRecording, _)).WillOnce(::testing::SaveArg<1>(&stopped));
  hotKey(stopKey)->pressed();
  EXPECT_EQ(stopped.at(ActionProperty::screencastLength), AnalyticsValue(qint64(7)));
}

struct ShortcutCase {
  const char* name;
  // What the recorder reports when the shortcut is pressed. No value means that it has no
  // recording manager.
  std::optional<ScreenRecorderState> recorder;
  std::vector<std::string> recorderCalls;
  // Whether the press should begin a recording and report it.
  bool starts;
};

class RecordShortcutTest : public ScreenCaptureSceneDevicesTest, public ::testing::WithParamInterface<ShortcutCase> {};

// The shortcut goes by what the recorder says about itself and not by the scene's state, which is
// the selection state in each row.
TEST_P(RecordShortcutTest, FollowsTheRecordersState) {
  const ShortcutCase& c = GetParam();
  inputSettings_->setCaptureModeType(CaptureModeType::screencast);
  openSelection();
  recorder_->state = c.recorder;
  AnalyticsProperties started;
  // Must come before the expectations below, since gMock tries the latest one first.
  EXPECT_CALL(*analytics_, track(_, _)).Times(::testing::AnyNumber());
  if (c.starts) {
    EXPECT_CALL(*analytics_, track(ActionType::startRecording, _)).WillOnce(::testing::SaveArg<1>(&started));
  } else {
    // Needed because the general expectation above would otherwise let a wrong start event pass.
    EXPECT_CALL(*analytics_, track(ActionType::startRecording, _)).Times(0);
  }

  scene().recordButtonPressedByShortcut();
  // A start is carried out by a waiting task, so the recorder's entries are complete just after
  // this.
  runTasks();

  EXPECT_EQ(callsOf("recorder."), c.recorderCalls);
  if (c.starts) {
    EXPECT_EQ(started.at(ActionProperty::actionTrigger), AnalyticsValue(QStringLiteral("Shortcut")));
  }
}

// A running recording is stopped. While the recorder prepares, the press does nothing, as there is
// nothing to stop yet and a second start would collide with the first. Being idle, having failed
// or having no manager all lead to a new start.
INSTANTIATE_TEST_SUITE_P(
    RecorderStates, RecordShortcutTest,
    ::testing::Values(ShortcutCase{"recording", ScreenRecorderState::recording, {"recorder.stop"}, false},
                      ShortcutCase{"preparing", ScreenRecorderState::prepareToRecording, {}, false},
                      ShortcutCase{"notRecording", ScreenRecorderState::notRecording, {"recorder.start"}, true},
                      ShortcutCase{"error", ScreenRecorderState::error, {"recorder.start"}, true},
                      ShortcutCase{"noRecordingManager", std::nullopt, {"recorder.start"}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- countdown

TEST_F(ScreenCaptureSceneDevicesTest, TheCountdownLocksTheSessionAndCancelClosesIt) {
  // A countdown of three seconds over a full-screen image, so that the removal of the frozen image
  // can be seen as part of the locking.
  inputSettings_->setCaptureModeType(CaptureModeType::screencast);
  settings_->setTimerBeforeScreencastSeconds(3);
  openSelection(InitialImageMode::full);
  // A cancelled countdown must not count as a recording that was started.
  EXPECT_CALL(*analytics_, track(ActionType::startRecording, _)).Times(0);

  scene().recordButtonPressed();

  // Compared as a subset, because the countdown may cause further calls. Besides the announcement
  // to all five listeners, the header and the size control are closed, so the selection can't be
  // changed while the time runs.
  EXPECT_THAT(journal_.calls,
              ::testing::IsSupersetOf({"selectionWindow.countdown 3", "annotationWindow.countdown 3",
                                       "embedded.countdown 3", "toolbar.countdown 3", "toolbarWindow.countdown 3",
                                       "selection.removeFrozenImage", "header.close", "sizeControl.close",
                                       "toolbarWindow.tick 3"}));
  // The Esc key is given up during the countdown; it is left to the Cancel button to end it.
  EXPECT_FALSE(scene().hasEscHotKey());
  // The session counts down in the selection state and enters the recording state when the time is
  // over.
  EXPECT_EQ(scene().state(), ScreenCaptureState::selection);
  ASSERT_TRUE(scene().timerBeforeRecordingManager().isCounting());

  journal_.calls.clear();
  scene().timerBeforeRecordingCancelPressed();

  // Every listener hears the cancellation (the bottom toolbar's window
  // lifts its lock on it) before the session closes.
  const std::vector<std::string> finished = {"selectionWindow.finish cancelled", "annotationWindow.finish cancelled",
                                             "embedded.finish cancelled", "toolbar.finish cancelled",
                                             "toolbarWindow.finish cancelled"};
  // The first five entries must be the listeners in this order. Entries from closing the windows
  // may follow, but none may come before.
  EXPECT_EQ(std::vector<std::string>(journal_.calls.begin(), journal_.calls.begin() + 5), finished);
  EXPECT_EQ(scene().state(), ScreenCaptureState::hidden);
  EXPECT_FALSE(scene().hasSelectionController());
  // Runs whatever is still waiting, to show that no start was left behind by the cancelled
  // countdown.
  runTasks();
  EXPECT_THAT(recorder_->started, IsEmpty());
  // A second Cancel finds no countdown.
  journal_.calls.clear();
  scene().timerBeforeRecordingCancelPressed();
  EXPECT_THAT(journal_.calls, IsEmpty());
}

TEST_F(ScreenCaptureSceneDevicesTest, AnExpiredCountdownHandsTheSelectionToTheRecorder) {
  // GIF mode, so this also shows that a GIF takes the same way through the countdown to the
  // recorder.
  inputSettings_->setCaptureModeType(CaptureModeType::gif);
  settings_->setTimerBeforeScreencastSeconds(2);
  // Swapped in before the button is pressed, because the press starts the countdown on whichever
  // manager the scene has then.
  scene().setTimerBeforeRecordingManager(std::make_shared<TimerBeforeRecordingManager>(0.01));
  openSelection();
  EXPECT_CALL(*analytics_, track(ActionType::startRecording, _)).Times(1);

  scene().recordButtonPressed();
  // Waits for the countdown to run out; no time is asserted.
  const QDeadlineTimer patience(30000);
  // Ends when the state changes or after thirty seconds, so a countdown that never expires fails
  // the test and doesn't hang it.
  while (scene().state() != ScreenCaptureState::recording && !patience.hasExpired()) {
    // Sleeps until an event arrives, for 50 milliseconds at most, and then looks at the state
    // again.
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  }
  ASSERT_EQ(scene().state(), ScreenCaptureState::recording);

  // For two seconds the listener hears the start with 2, then the ticks 2, 1 and 0, and the result
  // last. The tick for the full time comes too, so a display needs no special case for the first
  // number.
  EXPECT_THAT(callsOf("toolbarWindow."), ElementsAre("toolbarWindow.countdown 2", "toolbarWindow.tick 2",
                                                     "toolbarWindow.tick 1", "toolbarWindow.tick 0",
                                                     "toolbarWindow.finish expired"));
  runTasks();
  // One start and nothing else, after the countdown has handed over.
  EXPECT_THAT(callsOf("recorder."), ElementsAre("recorder.start"));
}

TEST_F(ScreenCaptureSceneDevicesTest, ThePauseButtonPausesAndResumes) {
  // The state is set directly, as pausing depends on the state and needs no selection.
  scene().setState(ScreenCaptureState::recording);
  scene().pauseButtonPressed();
  EXPECT_EQ(scene().state(), ScreenCaptureState::paused);
  scene().pauseButtonPressed();
  EXPECT_EQ(scene().state(), ScreenCaptureState::recording);
  // The fake doesn't answer with events, so the states seen above were set by the scene itself
  // when the button was pressed.
  EXPECT_THAT(callsOf("recorder."), ElementsAre("recorder.pause", "recorder.resume"));
}

TEST_F(ScreenCaptureSceneDevicesTest, TheHeadersPinButtonPinsTheSelection) {
  openSelection();
  AnalyticsProperties pinned;
  EXPECT_CALL(*analytics_, track(_, _)).Times(::testing::AnyNumber());
  // Set after the general expectation, so the pin event is caught here and its properties are
  // kept.
  EXPECT_CALL(*analytics_, track(ActionType::pinScreenshotWindow, _)).WillOnce(::testing::SaveArg<1>(&pinned));

  // Goes through the delegate that the header would hold, and not through the scene, so the link
  // between the two is tested as well.
  scene().selectionHeaderDelegate().lock()->selectionHeaderDidPressPin();

  EXPECT_EQ(pinned.at(ActionProperty::actionTrigger), AnalyticsValue(QStringLiteral("Button Click")));
  // Pinning prepares a capture just as sharing does.
  EXPECT_TRUE(scene().isCapturePrepared());
}

TEST_F(ScreenCaptureSceneDevicesTest, TheDelegatesHandedToTheControlsExpireWithTheScene) {
  // Held weakly, like the controls hold them, so the test itself doesn't keep anything alive.
  const std::weak_ptr<ToolbarDelegate> toolbar = scene().toolbarDelegate();
  const std::weak_ptr<RecordButtonViewControllerDelegate> record = scene().recordButtonDelegate();
  const std::weak_ptr<SelectionHeaderViewControllerDelegate> header = scene().selectionHeaderDelegate();
  // The scene implements several interfaces, and each may sit at its own address within the
  // object. The cast gives the address that belongs to the interface being compared.
  EXPECT_EQ(toolbar.lock().get(), static_cast<ToolbarDelegate*>(&scene()));
  EXPECT_EQ(record.lock().get(), static_cast<RecordButtonViewControllerDelegate*>(&scene()));
  EXPECT_EQ(header.lock().get(), static_cast<SelectionHeaderViewControllerDelegate*>(&scene()));
  // After this, locking a delegate gives null, so a control that outlives the scene finds nobody
  // to call and no dangling pointer.
  scene_.reset();
  EXPECT_TRUE(toolbar.expired());
  EXPECT_TRUE(record.expired());
  EXPECT_TRUE(header.expired());
}

}  // namespace
}  // namespace kelvo::test
