/*
 * Builds a capture scene that touches no real window, hot key, clock or recorder, and lets a test
 * drive it step by step. The scene gets its windows from the factory, which hands over ownership
 * and keeps a plain pointer through which the test reads state or plays the user. Calls whose
 * order matters go into one shared journal, while plain values such as frames and levels keep
 * their latest setting. Work that would finish later, such as captures, delayed tasks and
 * animations, is queued until the test completes it. A test changes the fakes' settings first,
 * then calls scene() or openSelection(), because the scene is built on first use.
 */
#pragma once

// Stand-ins for the windows, hot keys, recorder and neighbours of the capture
// scene, and a fixture that builds a scene over them with real settings on a
// temporary defaults file and a fixed two-screen arrangement.

#include "capture/screen_capture_scene.h"
#include "capture/selection_presets_manager.h"
#include "core/alerts_presenter.h"
#include "core/desktop_hide_icons_service.h"
#include "core/device_permission_service.h"
#include "core/directories_manager.h"
#include "core/image_editor_service.h"
#include "core/input_settings.h"
#include "core/screen_capture_helper.h"
#include "core/screencast_scene.h"
#include "core/service_keys.h"
#include "core/settings.h"
#include "core/webcam_scene.h"
#include "platform/defaults/user_defaults.h"
#include "platform/notificationcenter/notification_center.h"
#include "platform/screen/fixed_screen_provider.h"
#include "support/mock_analytics_service.h"

#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <memory>
#include <vector>

namespace kelvo::test {

// Everything the fakes were asked to do, in order, as short words.
struct SceneJournal {
  // Windows write entries as name.verb, for example "toolbar.show", so one list shows the order of
  // calls across different windows.
  std::vector<std::string> calls;
  void add(std::string call) { calls.push_back(std::move(call)); }
  // Compares whole entries: after "toolbar.show" was added, asking for "toolbar" gives false.
  bool has(const std::string& call) const { return std::find(calls.begin(), calls.end(), call) != calls.end(); }
  int count(const std::string& call) const {
    return static_cast<int>(std::count(calls.begin(), calls.end(), call));
  }
};

// Common part of the window fakes, where Base is the scene's interface for one kind of window. The
// journal is held by reference and must outlive the window, since even the destructor writes to
// it.
template <class Base>
class FakeWindowBase : public Base {
 public:
  FakeWindowBase(SceneJournal& journal, std::string name) : journal_(journal), name_(std::move(name)) {}
  // Lets a test tell a window that was closed from one the scene has let go of. After this entry
  // the factory's plain pointer to the window dangles.
  ~FakeWindowBase() override { journal_.add(name_ + ".destroyed"); }

  // There is no widget behind a fake, so code that uses this result has to cope with null.
  QWidget* window() const override { return nullptr; }
  // Not written to the journal: a test sees the last frame set, not how often or when it was set.
  void setFrame(const QRectF& frame) override { frame_ = frame; }
  QRectF frame() const override { return frame_; }
  void show() override { journal_.add(name_ + ".show"); }
  void close() override { journal_.add(name_ + ".close"); }
  int level() const override { return level_; }
  void setLevel(int level) override { level_ = level; }
  void setIgnoresMouseEvents(bool ignores) override { ignoresMouseEvents = ignores; }

  bool ignoresMouseEvents = false;

 protected:
  SceneJournal& journal_;
  std::string name_;
  QRectF frame_;
  // Stands for "no level set yet". Zero would not do, because it is a real level that windows get
  // while they don't float.
  int level_ = -1;
};

// Adds hiding to the base and counts real changes of visibility. A window starts out shown, with
// no fades.
template <class Base>
class FakeFadingWindow : public FakeWindowBase<Base> {
 public:
  using FakeWindowBase<Base>::FakeWindowBase;
  bool isHidden() const override { return hidden_; }
  void setHidden(bool hidden) override {
    // Repeating the current state is not a fade. The calls true, true, false leave fades at 2, so
    // a test can check that the scene doesn't restart a fade needlessly.
    if (hidden == hidden_) return;
    hidden_ = hidden;
    ++fades;
  }
  int fades = 0;

 private:
  bool hidden_ = false;
};

using FakeToolWindow = FakeFadingWindow<ScreenCaptureSceneToolWindow>;

// Serves as both the bottom and the embedded toolbar. The name given by the factory, "toolbar" or
// "embedded", tells their journal entries apart.
class FakeToolbarWindow final : public FakeFadingWindow<ScreenCaptureSceneToolbarWindow> {
 public:
  using FakeFadingWindow::FakeFadingWindow;
  void registerHotKeys() override { journal_.add(name_ + ".registerHotKeys"); }
  void clearHotKeys() override { journal_.add(name_ + ".clearHotKeys"); }
  void resetAnnotationTools() override { journal_.add(name_ + ".resetAnnotationTools"); }
  void selectAnnotationTool(AnnotationMode mode) override {
    // The mode's raw value ends the entry, so a test can check which tool was selected as well as
    // that one was.
    journal_.add(name_ + ".selectAnnotationTool." + rawValue(mode).toStdString());
  }
  void updateColors(const QList<AnnotationColor>& list) override { colors = list; }
  QList<AnnotationColor> colors;
};

class FakeSizeControlWindow final : public FakeFadingWindow<ScreenCaptureSceneSizeControlWindow> {
 public:
  using FakeFadingWindow::FakeFadingWindow;
  void setEnabled(bool enabled) override { isEnabled = enabled; }
  bool isEnabled = true;
};

class FakeOCRToolbarWindow final : public FakeWindowBase<ScreenCaptureSceneOCRToolbarWindow> {
 public:
  using FakeWindowBase::FakeWindowBase;
  void setOCRButtonHidden(bool hidden) override { ocrButtonHidden = hidden; }
  // The parameter hides the member of the same name, hence this->. The test calls the stored
  // function to press the button.
  void setOCRButtonPressed(std::function<void()> pressed) override { this->pressed = std::move(pressed); }
  bool ocrButtonHidden = false;
  std::function<void()> pressed;
};

class FakeAnnotationWindow final : public FakeWindowBase<ScreenCaptureSceneAnnotationWindow> {
 public:
  using FakeWindowBase::FakeWindowBase;
  void setAnnotationMode(std::optional<AnnotationMode> mode) override { annotationMode = mode; }
  // Follows from the stored image, so showing a null image turns this back to false.
  bool showsImage() const override { return !image.isNull(); }
  void showImage(const QImage& shown) override { image = shown; }
  void publishBackgroundImage(const QImage& published) override { background = published; }
  void deselectAllAnnotations() override { journal_.add("annotation.deselectAll"); }
  void registerHotKeys() override { journal_.add("annotation.registerHotKeys"); }
  void unregisterHotKeys() override { journal_.add("annotation.unregisterHotKeys"); }
  void setAnnotationColors(const std::vector<AnnotationColor>& list) override { colors = list; }
  void selectAnnotationColor(int position) override { journal_.add("annotation.selectColor." + std::to_string(position)); }
  std::vector<AnnotationColor> colors;
  // Reading resets the undo and redo flags, as the overlay does.
  AnnotationAnalytics takeAnnotationAnalytics() override {
    // The copy is taken before the flags are cleared, so the caller still sees them. The other
    // fields keep their values for the next reading.
    AnnotationAnalytics taken = analytics;
    analytics.undoUsed = false;
    analytics.redoUsed = false;
    return taken;
  }

  AnnotationAnalytics analytics;
  std::optional<AnnotationMode> annotationMode;
  QImage image;
  QImage background;
};

// The selection window over `screen`: window coordinates are y-up from the
// screen's bottom-left corner, as the real window's. Updates report back
// the rectangle they were given, in global coordinates.
class FakeSelectionWindow final : public FakeWindowBase<ScreenCaptureSceneSelectionWindow> {
 public:
  FakeSelectionWindow(SceneJournal& journal, const Screen& screen, SelectionWindowEvents events)
      : FakeWindowBase(journal, "selection"), screen_(screen), events_(std::move(events)) {
    // Both conversions subtract or add this frame's origin, so it must be set before the scene
    // first asks for one. A later setFrame() moves the window's coordinate system with it.
    frame_ = screen.frame;
  }

  std::optional<Screen> screen() const override {
    // Imitates a window that is on no screen, which lets a test reach the scene's handling of a
    // missing one.
    if (hasNoScreen) return std::nullopt;
    return screen_;
  }
  // On the second screen, whose origin is (1920, 56), the global rectangle (2000, 100, 300, 200)
  // becomes (80, 44, 300, 200). In y-up coordinates topLeft() is the corner with the smallest y,
  // which is the bottom left.
  QRectF convertFromScreen(const QRectF& rect) const override { return rect.translated(-frame_.topLeft()); }
  QRectF convertToScreen(const QRectF& rect) const override { return rect.translated(frame_.topLeft()); }
  QRectF selectionRect() const override { return selectionRect_; }
  // Stores the pointer without owning or calling it. A test calls the validator itself to see what
  // the scene would allow.
  void setFrameValidator(SelectionViewFrameValidator* validator) override { this->validator = validator; }
  void updateSelection(const QRectF& rect, const QImage& image, InitialImageMode mode) override {
    // Stored before the event is sent, so a handler that asks for selectionRect() already gets the
    // new rectangle.
    selectionRect_ = rect;
    shownImage = image;
    imageMode = mode;
    if (events_.selectionDidChange) events_.selectionDidChange(convertToScreen(rect));
  }
  void addKnobs() override { journal_.add("selection.addKnobs"); }
  void removeKnobs() override { journal_.add("selection.removeKnobs"); }
  // Nothing moves yet: selectionRect() keeps its old value until finishAnimation(), which lets a
  // test act in the middle of an animation. Completions queue up, while animatedTo holds just the
  // latest target.
  void animateSelection(const QRectF& rect, std::function<void()> completion) override {
    animatedTo = rect;
    animations.push_back(std::move(completion));
  }
  void removeFrozenImage() override { journal_.add("selection.removeFrozenImage"); }

  // What the user does in the view.
  void userMoves(const QRectF& global) {
    selectionRect_ = convertFromScreen(global);
    events_.selectionDidChange(global);
  }
  void userDoubleClicks() { events_.selectionDoubleClicked(); }
  // Ends the oldest running animation as the view does: the selection is
  // where it was animated to.
  void finishAnimation() {
    // A fatal assertion returns from this method alone; the calling test goes on unless it checks
    // for the failure.
    ASSERT_FALSE(animations.empty());
    selectionRect_ = animatedTo;
    // Moved out and removed before it runs, because the completion may start another animation or
    // make the scene drop this window. No member is touched after the call.
    auto completion = std::move(animations.front());
    animations.pop_front();
    if (completion) completion();
  }

  bool hasNoScreen = false;
  SelectionViewFrameValidator* validator = nullptr;
  QImage shownImage;
  std::optional<InitialImageMode> imageMode;
  QRectF animatedTo;
  std::deque<std::function<void()>> animations;

 private:
  Screen screen_;
  QRectF selectionRect_;
  SelectionWindowEvents events_;
};

// Records the frames the scene sends and logs removals. The mode is public so that the factory can
// set it before the scene first reads it.
class FakeWebcamScene final : public WebcamScene {
 public:
  explicit FakeWebcamScene(SceneJournal& journal) : journal_(journal) {}
  WebcamSceneMode mode() const override { return mode_; }
  void updateWebcamFrame(const QRectF& frame, std::chrono::milliseconds animation) override {
    lastFrame = frame;
    lastAnimation = animation;
  }
  void removeWebcam(std::function<void()> completion) override {
    journal_.add("webcam.remove");
    // Completes before removeWebcam() returns, so whatever the scene does after the removal has
    // already happened when the call ends.
    if (completion) completion();
  }
  void removeKnobs() override { journal_.add("webcam.removeKnobs"); }

  WebcamSceneMode mode_ = WebcamSceneMode::sticky;
  QRectF lastFrame;
  std::chrono::milliseconds lastAnimation{};

 private:
  SceneJournal& journal_;
};

// Makes fakes and keeps plain pointers to the latest of each kind (valid
// while the scene holds them).
class FakeSceneWindowFactory final : public ScreenCaptureSceneWindowFactory {
 public:
  explicit FakeSceneWindowFactory(SceneJournal& journal) : journal_(journal) {}

  // The window is named "selection" by its own constructor. It receives the scene's event
  // handlers, through which userMoves() and userDoubleClicks() reach the scene.
  std::unique_ptr<ScreenCaptureSceneSelectionWindow> makeSelectionWindow(const Screen& screen,
                                                                         SelectionWindowEvents events) override {
    auto window = std::make_unique<FakeSelectionWindow>(journal_, screen, std::move(events));
    // Copied once, at creation. A test sets the factory's flag before the selection opens, or sets
    // hasNoScreen on the window itself afterwards.
    window->hasNoScreen = selectionWindowHasNoScreen;
    // Taken before the return, which moves ownership to the caller and leaves the local pointer
    // empty.
    selection = window.get();
    return window;
  }
  std::unique_ptr<ScreenCaptureSceneAnnotationWindow> makeAnnotationWindow(ScreenCaptureScene&) override {
    auto window = std::make_unique<FakeAnnotationWindow>(journal_, "annotation");
    annotation = window.get();
    return window;
  }
  std::unique_ptr<ScreenCaptureSceneToolbarWindow> makeToolbarWindow(ScreenCaptureScene&) override {
    auto window = std::make_unique<FakeToolbarWindow>(journal_, "toolbar");
    toolbar = window.get();
    return window;
  }
  std::unique_ptr<ScreenCaptureSceneToolWindow> makeHeaderWindow(ScreenCaptureScene&) override {
    auto window = std::make_unique<FakeToolWindow>(journal_, "header");
    header = window.get();
    return window;
  }
  // Same class as the bottom toolbar but kept under its own pointer and name, so a test can see
  // which of the two was shown or holds the hot keys.
  std::unique_ptr<ScreenCaptureSceneToolbarWindow> makeEmbeddedToolbarWindow(ScreenCaptureScene&) override {
    auto window = std::make_unique<FakeToolbarWindow>(journal_, "embedded");
    embedded = window.get();
    return window;
  }
  std::unique_ptr<ScreenCaptureSceneSizeControlWindow> makeSizeControlWindow(ScreenCaptureScene&) override {
    auto window = std::make_unique<FakeSizeControlWindow>(journal_, "sizeControl");
    sizeControl = window.get();
    return window;
  }
  std::unique_ptr<ScreenCaptureSceneOCRToolbarWindow> makeOCRToolbarWindow(ScreenCaptureScene&) override {
    auto window = std::make_unique<FakeOCRToolbarWindow>(journal_, "ocr");
    ocr = window.get();
    return window;
  }
  std::unique_ptr<ScreenCaptureSceneToolWindow> makeUndoRedoWindow() override {
    auto window = std::make_unique<FakeToolWindow>(journal_, "undoRedo");
    undoRedo = window.get();
    return window;
  }
  std::unique_ptr<WebcamScene> makeWebcamScene(ScreenCaptureSceneSelectionWindow&) override {
    auto scene = std::make_unique<FakeWebcamScene>(journal_);
    // Like the missing screen, the mode is read when the scene is made; changing webcamMode later
    // affects the next webcam scene and not this one.
    scene->mode_ = webcamMode;
    webcam = scene.get();
    return scene;
  }
  void configureToolbars(ScreenCaptureSceneToolWindow* header, ScreenCaptureSceneToolbarWindow* embedded,
                         ScreenCaptureSceneToolbarWindow* bottom) override {
    // One null pointer among the three is enough for "toolbars.configurePartly", which shows that
    // the scene configured them before all of them existed.
    journal_.add(header && embedded && bottom ? "toolbars.configure" : "toolbars.configurePartly");
  }
  void linkUndoRedo(ScreenCaptureSceneToolWindow&, ScreenCaptureSceneAnnotationWindow* annotation) override {
    // A null annotation window means the undo and redo window is being detached, and gets an entry
    // of its own.
    journal_.add(annotation ? "undoRedo.linked" : "undoRedo.unlinked");
  }

  bool selectionWindowHasNoScreen = false;
  WebcamSceneMode webcamMode = WebcamSceneMode::sticky;
  FakeSelectionWindow* selection = nullptr;
  FakeAnnotationWindow* annotation = nullptr;
  FakeToolbarWindow* toolbar = nullptr;
  FakeToolWindow* header = nullptr;
  FakeToolbarWindow* embedded = nullptr;
  FakeSizeControlWindow* sizeControl = nullptr;
  FakeOCRToolbarWindow* ocr = nullptr;
  FakeToolWindow* undoRedo = nullptr;
  FakeWebcamScene* webcam = nullptr;

 private:
  SceneJournal& journal_;
};

// Collects the texts of both kinds of alert in one list, in the order they were presented.
class FakeAlerts final : public AlertsPresenterService {
 public:
  void presentError(const QString& message) override {
    messages.push_back(message);
    // Runs inside the scene's own call to presentError(), after the message is stored. A test can
    // thus change or end the session while the scene is still waiting for the alert to return.
    if (whileShown) whileShown();
  }
  void present(const LocalizedError& error) override { messages.push_back(error.localizedDescription()); }
  std::vector<QString> messages;
  // Runs while an error alert is up, as the user's next steps would.
  std::function<void()> whileShown;
};

// Keeps the arguments of each openEditor() call, so a test can check what image, rectangle and
// screen the scene passed on.
class FakeImageEditor final : public ImageEditorService {
 public:
  struct Opened {
    QImage image;
    std::optional<QRectF> rect;
    Screen screen;
    ImageEditorMode mode;
    ImageEditorOptions options;
  };
  void deactivateEditors() override {}
  bool enableBecomeKeyEvents() const override { return true; }
  void setEnableBecomeKeyEvents(bool) override {}
  void openEditor(const QImage& image, const std::optional<QRectF>& rect, const Screen& screen, ImageEditorMode mode,
                  const ImageEditorOptions& options) override {
    opened.push_back({image, rect, screen, mode, options});
  }
  std::vector<Opened> opened;
};

// Counts calls instead of keeping a state, so hiding twice and showing once can be told from a
// balanced pair.
class FakeDesktopIcons final : public DesktopHideIconsService {
 public:
  void hideIcons() override { ++hidden; }
  void showIcons() override { ++shown; }
  int hidden = 0;
  int shown = 0;
};

class FakeDevicePermissions final : public DevicePermissionService {
 public:
  void setDelegate(DevicePermissionServiceDelegate*) override {}
  bool requestAccess(CaptureDeviceType type) override {
    // Access is granted at once, and the request is noted so that a test can check which devices
    // were asked for.
    requested.push_back(type);
    return true;
  }
  void requestAccessWithHandlers(CaptureDeviceType type, WillRequest, Completion) override {
    // Neither handler is called: the request is recorded and the scene is left as if the user had
    // not answered yet.
    requested.push_back(type);
  }
  std::vector<CaptureDeviceType> requested;
};

class FakeScreencastScene final : public ScreencastScene {
 public:
  explicit FakeScreencastScene(SceneJournal& journal) : journal_(journal) {}
  void pause() override { journal_.add("screencast.pause"); }
  void resume() override { journal_.add("screencast.resume"); }

 private:
  SceneJournal& journal_;
};

// One registered hot key: live while the scene holds its registration.
struct FakeHotKey {
  KeyCombo combo;
  std::function<void()> pressed;
};

// Two screens side by side, top edges aligned: the main 1920 x 1080 and a
// second 1280 x 1024 to its right, in global coordinates.
inline Screen mainScreen() {
  Screen screen;
  screen.id = QStringLiteral("MAIN");
  screen.frame = QRectF(0, 0, 1920, 1080);
  screen.visibleFrame = screen.frame;
  return screen;
}

inline Screen secondScreen() {
  Screen screen;
  screen.id = QStringLiteral("SECOND");
  // y grows upwards, so the top edge is 56 + 1024 = 1080, level with the main screen's. The strip
  // from y = 0 to 56 below this screen belongs to no screen.
  screen.frame = QRectF(1920, 56, 1280, 1024);
  screen.visibleFrame = screen.frame;
  return screen;
}

// SetUp() registers the services, and scene() then builds the scene over them. Several callbacks
// capture the fixture, so the scene must not outlive it.
class ScreenCaptureSceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without the directory the settings would have no place to be written. A fatal failure in
    // SetUp() also keeps the test body from running.
    ASSERT_TRUE(dir_.isValid());
    defaults_ = std::make_unique<UserDefaults>(dir_.filePath(QStringLiteral("defaults.json")));
    settings_ = std::make_shared<Settings>(QStringLiteral("links.test"), *defaults_, container_);
    // Reads connectedDevices_ each time it is called, so a test can connect or remove devices
    // after SetUp(). With the list left empty, no device of any type is found.
    inputSettings_ = std::make_shared<InputSettings>(*defaults_, [this](CaptureDeviceType type) {
      QList<CaptureDevice> devices;
      for (const CaptureDevice& device : connectedDevices_) {
        if (device.type == type) devices.push_back(device);
      }
      return devices;
    });
    screens_ = std::make_shared<FixedScreenProvider>(QList<Screen>{mainScreen(), secondScreen()}, QPointF(960, 540));
    using namespace service_keys;
    // This factory and most of those below return the object the fixture holds, so a change the
    // test makes through its member is seen by the scene. The directories and the capture helper
    // are built when their factories run.
    container_.registerFactory<SettingsService>(settingsService, [this] { return settings_; });
    container_.registerFactory<InputSettingsService>(inputSettingsService, [this] { return inputSettings_; });
    container_.registerFactory<DirectoriesService>(directoriesService, [this] {
      return std::make_shared<DirectoriesManager>(
          container_, FileLocationRoots{dir_.filePath(QStringLiteral("Pictures")), dir_.filePath(QStringLiteral("share"))});
    });
    container_.registerFactory<ScreenCaptureHelperService>(screenCaptureHelperService, [this] {
      return std::make_shared<ScreenCaptureHelper>(container_, screens_);
    });
    container_.registerFactory<AnalyticsService>(analyticsService, [this] { return analytics_; });
    container_.registerFactory<SelectionPresetService>(selectionPresetsService, [this] { return presets_; });
    container_.registerFactory<ImageEditorService>(imageEditorService, [this] { return editor_; });
    container_.registerFactory<DesktopHideIconsService>(desktopHideIconsService, [this] { return desktop_; });
    container_.registerFactory<DevicePermissionService>(devicePermissionService, [this] { return permissions_; });

    for (const QString& name : {notifications::screencastStarted, notifications::screencastStopped,
                                notifications::didSelectEscapeHotKey}) {
      // The default centre is shared by the whole process, so the observers catch whatever is
      // posted there under these three names. The returned handles are kept for the fixture's
      // lifetime.
      observations_.push_back(NotificationCenter::defaultCenter().addObserver(
          name, [this](const Notification& notification) { posted_.push_back(notification.name); }));
    }
  }

  // Builds the scene on the first call and returns the same one afterwards. The immediate capture
  // actions are set before anyone can use the scene, so no test starts a real capture by default.
  ScreenCaptureScene& scene() {
    if (!scene_) {
      scene_ = std::make_unique<ScreenCaptureScene>(container_, environment());
      scene_->setCaptureActions(immediateCaptureActions());
    }
    return *scene_;
  }

  // Wires the scene's outside calls to the fixture's lists. The lambdas capture this and write
  // straight into the members.
  ScreenCaptureScene::Environment environment() {
    ScreenCaptureScene::Environment environment;
    environment.windows = factory_;
    environment.registerHotKey = [this](const KeyCombo& combo, std::function<void()> pressed) {
      auto hotKey = std::make_shared<FakeHotKey>(FakeHotKey{combo, std::move(pressed)});
      // The list keeps a weak pointer, so the scene's registration is what keeps the hot key
      // alive. When the scene drops it the entry expires, which is how a test sees that the key
      // was released.
      hotKeys_.push_back(hotKey);
      return ScreenCaptureScene::HotKeyRegistration(hotKey);
    };
    environment.alerts = alerts_;
    environment.takeFullScreenshot = [this](CaptureCompletion<ScreenshotData> completion) {
      // The screenshot stays pending until the test calls the stored completion, with a success or
      // a failure of its choice.
      fullScreenshots_.push_back(std::move(completion));
    };
    environment.captureAreaImage = [this](const ScreenshotInput& input, CaptureCompletion<ScreenshotData> completion) {
      areaCaptures_.push_back({input, std::move(completion)});
    };
    // Gives 1 for the main screen and 2 for any other, so the two arranged screens get different
    // numbers.
    environment.displayID = [](const Screen& screen) { return screen.id == QStringLiteral("MAIN") ? 1u : 2u; };
    environment.asyncAfter = [this](std::chrono::milliseconds delay, std::function<void()> block) {
      // No timer is started. The delay is kept for tests to check, and the block waits for
      // runTasks().
      tasks_.push_back({delay, std::move(block)});
    };
    environment.recordNonFatalError = [this](const QString& domain, qint64, const QString& message) {
      // Joins domain and message as "domain: message"; the numeric code is left out.
      nonFatalErrors_.push_back(domain + QStringLiteral(": ") + message);
    };
    environment.screencastScene = screencast_;
    environment.whenQuitting = [this](std::function<void()> block) {
      // Held weakly by the fixture, as hot keys are: once the scene releases the returned pointer,
      // quit() passes over the block.
      auto registration = std::make_shared<std::function<void()>>(std::move(block));
      quitting_.push_back(registration);
      return std::shared_ptr<void>(registration);
    };
    return environment;
  }

  // The program's event loop ends.
  void quit() {
    // Moved out first, so a block that registers another one doesn't change the list being walked.
    // The lock below keeps each block alive while it runs, even if it makes the scene drop its
    // registration.
    auto registrations = std::move(quitting_);
    for (const auto& registration : registrations) {
      if (const auto block = registration.lock()) (*block)();
    }
  }

  // The Escape hot key the scene holds now, if any.
  std::shared_ptr<FakeHotKey> escapeHotKey() const {
    // Searches from the newest registration back, passing over expired ones and other
    // combinations, since the list still holds entries for keys the scene released earlier.
    for (auto it = hotKeys_.rbegin(); it != hotKeys_.rend(); ++it) {
      if (auto hotKey = it->lock(); hotKey && hotKey->combo == ScreenCaptureScene::escapeKeyCombo()) return hotKey;
    }
    return nullptr;
  }
  void pressEscape() {
    // This strong pointer keeps the hot key alive through the press, whose handler may end the
    // session and drop the scene's own registration.
    auto hotKey = escapeHotKey();
    ASSERT_TRUE(hotKey) << "no Escape hot key is registered";
    hotKey->pressed();
  }

  // Runs the tasks queued so far.
  void runTasks() {
    // Takes the whole queue before running it, so a task queued by a running task waits for the
    // next call. If A queues B, the first runTasks() runs A and the second runs B. Delays are
    // ignored, and tasks run in the order they were queued.
    auto tasks = std::move(tasks_);
    tasks_.clear();
    for (auto& task : tasks) task.block();
  }

  // A session showing `rect` (global) on `screen`, as the start-up service
  // opens one.
  void openSelection(const QRectF& rect, const Screen& screen = mainScreen()) {
    scene().showSelection(rect, screen, QImage(), InitialImageMode::part);
    // Stops here if the scene refused the selection, because the change of state below makes sense
    // only with a selection window open.
    ASSERT_TRUE(scene().hasSelectionController());
    scene().changeState(ScreenCaptureState::selection);
    // Drops notifications from the opening so that a test sees just those its own steps cause. The
    // journal is not cleared and still holds the opening's entries.
    posted_.clear();
  }

  static QImage image(int width, int height) {
    QImage result(width, height, QImage::Format_RGB32);
    // A new QImage of a given size has uninitialised pixels, so it is filled to make the contents
    // the same on each run.
    result.fill(Qt::darkCyan);
    return result;
  }

  struct Task {
    std::chrono::milliseconds delay;
    std::function<void()> block;
  };
  struct AreaCapture {
    ScreenshotInput input;
    CaptureCompletion<ScreenshotData> completion;
  };

  QTemporaryDir dir_;
  Container container_;
  std::unique_ptr<UserDefaults> defaults_;
  std::shared_ptr<Settings> settings_;
  std::shared_ptr<InputSettings> inputSettings_;
  QList<CaptureDevice> connectedDevices_;
  std::shared_ptr<FixedScreenProvider> screens_;
  // NiceMock accepts calls without a set expectation silently, so tests that don't look at
  // analytics need no set-up for it.
  std::shared_ptr<::testing::NiceMock<MockAnalyticsService>> analytics_ =
      std::make_shared<::testing::NiceMock<MockAnalyticsService>>();
  std::shared_ptr<SelectionPresetsManager> presets_ = std::make_shared<SelectionPresetsManager>();
  std::shared_ptr<FakeImageEditor> editor_ = std::make_shared<FakeImageEditor>();
  std::shared_ptr<FakeDesktopIcons> desktop_ = std::make_shared<FakeDesktopIcons>();
  std::shared_ptr<FakeDevicePermissions> permissions_ = std::make_shared<FakeDevicePermissions>();
  // Declared before the factory and the screencast fake, which take a reference to it as they are
  // initialised, and therefore destroyed after them.
  SceneJournal journal_;
  std::shared_ptr<FakeSceneWindowFactory> factory_ = std::make_shared<FakeSceneWindowFactory>(journal_);
  std::shared_ptr<FakeAlerts> alerts_ = std::make_shared<FakeAlerts>();
  std::shared_ptr<FakeScreencastScene> screencast_ = std::make_shared<FakeScreencastScene>(journal_);
  // Weak, as are the quitting blocks below: a strong pointer here would keep a released hot key
  // looking registered.
  std::vector<std::weak_ptr<FakeHotKey>> hotKeys_;
  std::vector<CaptureCompletion<ScreenshotData>> fullScreenshots_;
  std::vector<AreaCapture> areaCaptures_;
  std::vector<Task> tasks_;
  std::vector<std::weak_ptr<std::function<void()>>> quitting_;
  std::vector<QString> nonFatalErrors_;
  std::vector<QString> posted_;
  std::vector<Cancellable> observations_;
  // Last among the data members and so destroyed first. The windows' "destroyed" entries and any
  // closing calls then still find the journal, lists and fakes alive.
  std::unique_ptr<ScreenCaptureScene> scene_;

  // After-capture actions: capture steps that finish at once with an image
  // and no file, so an action ends the session without touching the screen
  // or the disk.
  static ScreenCaptureScene::CaptureActions immediateCaptureActions() {
    ScreenCaptureScene::CaptureActions actions;
    auto area = [](const ScreenshotInput& input, bool, CaptureCompletion<ScreenshotData> completion) {
      // Calls back before returning and hands on the input's frame unchanged, so a test can follow
      // the rectangle from the selection to the result.
      completion(CaptureResult<ScreenshotData>::success(ScreenshotData{image(10, 10), input.originalFrame, QUrl()}));
    };
    actions.takeAreaScreenshot = area;
    actions.copyAreaScreenshot = area;
    actions.captureDisplayImage = [](const QRectF&, CaptureCompletion<QImage> completion) {
      completion(CaptureResult<QImage>::success(image(10, 10)));
    };
    // Reports success for any image, which takes the scene down its path for recognised text.
    actions.recognizeImage = [](const QImage&) { return true; };
    return actions;
  }
};

}  // namespace kelvo::test
