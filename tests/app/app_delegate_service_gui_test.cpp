// The start-up service with stand-ins that record what it asks of them: the
// start-up sequence, the selection guard, the popover and the sign-in.
#include "app/app_delegate_service.h"

#include "app/pending_sign_in.h"
#include "app/status_item_manager.h"
#include "capture/window_picker_manager.h"
#include "core/alerts_presenter.h"
#include "core/analytics_service.h"
#include "core/capture_windows_service.h"
#include "core/desktop_hide_icons_service.h"
#include "core/directories_manager.h"
#include "core/global_hot_keys_service.h"
#include "core/hot_key_settings_service.h"
#include "core/image_editor_service.h"
#include "core/input_settings.h"
#include "core/onboarding_service.h"
#include "core/pellig_actions_service.h"
#include "core/profile_update_service.h"
#include "core/screen_capture_helper.h"
#include "core/screen_capture_scene_service.h"
#include "core/selection_tool_service.h"
#include "core/service_keys.h"
#include "core/settings.h"
#include "core/tooltips_delay_helper.h"
#include "cloud/user_account_store.h"
#include "core/api_service.h"
#include "onboarding/login_view_controller.h"
#include "onboarding/sign_in_button.h"
#include "platform/defaults/user_defaults.h"
#include "platform/keychain/keychain.h"
#include "platform/logging/log.h"
#include "platform/statusitem/popover.h"
#include "platform/updates/software_update_controller.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>

namespace kelvo {
namespace {

// Every call the stand-ins see, in order, as readable words.
struct CallLog {
  // One entry per call, in the order made. Service calls, changed defaults and log lines share
  // this list, so a test can check the order between different sources.
  QStringList calls;
  void add(const QString& call) { calls << call; }
  // Compares whole entries, not parts of them: "updateProfile" is not found when the only entry is
  // "updateProfile with completion". The fixture's inOrder and position match by prefix instead.
  bool contains(const QString& call) const { return calls.contains(call); }
  qsizetype count(const QString& call) const { return calls.count(call); }
};

// Turns each tracked event into one log entry, so that tests can check the event together with its
// properties and its place among the other calls.
class RecordingAnalytics final : public AnalyticsService {
 public:
  explicit RecordingAnalytics(CallLog& log) : log_(log) {}
  void track(ActionType action, const AnalyticsProperties& properties) override {
    QString call = QStringLiteral("track ") + eventName(action);
    for (const auto& [key, value] : properties) {
      // Properties are appended as key=value after the event's name, which gives entries such as
      // "track Select Window Action Trigger=Context Menu". A test that compares the whole entry
      // therefore checks the properties too.
      call += QStringLiteral(" %1=%2").arg(propertyKey(key), value.clientValue().toString());
    }
    log_.add(call);
  }
  void sendSuperProperties() override { log_.add(QStringLiteral("sendSuperProperties")); }
  AnalyticsClient& instance() override {
    // Logged because asking for the client is itself a start-up step whose place is checked; the
    // client returned is the base class's.
    log_.add(QStringLiteral("analytics client"));
    return AnalyticsService::instance();
  }

 private:
  CallLog& log_;
};

// Records alerts and by default shows none, so a failing path doesn't block a test. With modal
// set, the real alert runs after the entry is written.
class RecordingAlerts final : public AlertsPresenterService {
 public:
  explicit RecordingAlerts(CallLog& log) : log_(log) {}
  void presentError(const QString& message) override {
    log_.add(QStringLiteral("alert ") + message);
    // The desktop's alert: a real modal loop until its button is pressed.
    if (modal) AlertsPresenter().presentError(message);
  }
  bool modal = false;
  // Both ways of raising an alert end in presentError, so they leave the same kind of entry and
  // both respect the modal switch.
  void present(const LocalizedError& error) override { presentError(error.localizedDescription()); }

 private:
  CallLog& log_;
};

class FakeHotKeySettings final : public HotKeySettingsService {
 public:
  explicit FakeHotKeySettings(CallLog& log) : log_(log) {}
  // No shortcut is reported for any key, so nothing in a test can depend on a stored key
  // combination.
  std::optional<KeyCombo> shortcut(ShortcutKey) const override { return std::nullopt; }
  void writeInitialShortcuts() override { log_.add(QStringLiteral("writeInitialShortcuts")); }

 private:
  CallLog& log_;
};

// Keeps the six callbacks by name in place of grabbing keys. A test calls press with such a name
// to run what the hub registered for it.
class FakeHotKeys final : public GlobalHotKeysService {
 public:
  explicit FakeHotKeys(CallLog& log) : log_(log) {}
  void setScreenCaptureHotKeyTapEvent(HotKeyAction action) override { set(QStringLiteral("screenCapture"), action); }
  void setWindowCaptureHotKeyTapEvent(HotKeyAction action) override { set(QStringLiteral("windowCapture"), action); }
  void setWindowRecordHotKeyTapEvent(HotKeyAction action) override { set(QStringLiteral("windowRecord"), action); }
  void setToggleMenuBarHotKeyTapEvent(HotKeyAction action) override { set(QStringLiteral("toggleMenuBar"), action); }
  void setCapturePreviousAreaHotKeyTapEvent(HotKeyAction action) override {
    set(QStringLiteral("capturePreviousArea"), action);
  }
  void setSelectScreenAreaTapEvent(HotKeyAction action) override { set(QStringLiteral("selectScreenArea"), action); }
  bool hotKeysEnabled() const override { return enabled; }
  void registerHotKeys() override { log_.add(QStringLiteral("registerHotKeys")); }

  // Needs the callback to be registered, which the hub does in start(); for an unknown name at()
  // throws and the test fails there.
  void press(const QString& name) { actions.at(name)(); }

  bool enabled = true;
  std::map<QString, HotKeyAction> actions;

 private:
  void set(const QString& name, HotKeyAction action) {
    log_.add(QStringLiteral("hot key ") + name);
    // Registering a name again replaces its callback, while the log keeps an entry for each
    // registration.
    actions[name] = std::move(action);
  }
  CallLog& log_;
};

// Tells apart asking for the first card and merely looking for it: initialWindow leaves an entry,
// initialWindowIfMade doesn't. Tests use this to prove that closing the card didn't first cause
// one to be made.
class FakeOnboarding final : public OnboardingService {
 public:
  explicit FakeOnboarding(CallLog& log) : log_(log) {}
  void showScreenRecordingPermissionCardIfNeeded() override { log_.add(QStringLiteral("permission card")); }
  QWidget* initialWindow() override {
    log_.add(QStringLiteral("initialWindow"));
    return &initial;
  }
  // The interface hands out a changeable widget from a const method, hence the cast. The card is a
  // member here, so this is never null, whether or not it is shown.
  QWidget* initialWindowIfMade() const override { return const_cast<QWidget*>(&initial); }
  QWidget* currentWindow() const override { return nullptr; }
  void showCaptureModesCard(const std::optional<QRectF>&) override { log_.add(QStringLiteral("capture modes card")); }
  void showScreenRecordingCard(bool, CardAction) override {}
  void showMicrophoneCard(bool, CardAction) override {}
  void showCameraCard(bool, CardAction) override {}

  QWidget initial;

 private:
  CallLog& log_;
};

// Holds the completion instead of capturing anything. A selection thus stays under way until the
// test calls area or window with a result, which lets it look at the hub in the middle of one.
class FakeSelectionTool final : public SelectionToolService {
 public:
  explicit FakeSelectionTool(CallLog& log) : log_(log) {}
  void requestNeededPermissions() override { log_.add(QStringLiteral("requestNeededPermissions")); }
  void captureScreenshot(const SelectionScreenshotInfo&, bool soundEnabled,
                         CaptureCompletion<SelectionScreenshotResult> completion) override {
    // The flag is formatted as a number, so the entry reads sound=1 or sound=0.
    log_.add(QStringLiteral("captureScreenshot sound=%1").arg(soundEnabled));
    // A filled completion is also the sign tests wait for that the hub has reached the tool. It
    // stays set after use, so a test that waits for a second area selection clears it first.
    area = std::move(completion);
  }
  void captureWindow(bool soundEnabled, bool windowShadowEnabled, CaptureCompletion<QImage> completion) override {
    log_.add(QStringLiteral("captureWindow sound=%1 shadow=%2").arg(soundEnabled).arg(windowShadowEnabled));
    window = std::move(completion);
  }

  CaptureCompletion<SelectionScreenshotResult> area;
  CaptureCompletion<QImage> window;

 private:
  CallLog& log_;
};

class FakeDesktopIcons final : public DesktopHideIconsService {
 public:
  explicit FakeDesktopIcons(CallLog& log) : log_(log) {}
  void hideIcons() override { log_.add(QStringLiteral("hideIcons")); }
  void showIcons() override { log_.add(QStringLiteral("showIcons")); }

 private:
  CallLog& log_;
};

// Logs each change of the key-events switch and remembers it, so that reading it back gives the
// value last set; it starts switched on.
class FakeImageEditor final : public ImageEditorService {
 public:
  explicit FakeImageEditor(CallLog& log) : log_(log) {}
  void deactivateEditors() override { log_.add(QStringLiteral("deactivateEditors")); }
  bool enableBecomeKeyEvents() const override { return enabled_; }
  void setEnableBecomeKeyEvents(bool enabled) override {
    enabled_ = enabled;
    log_.add(QStringLiteral("enableBecomeKeyEvents=%1").arg(enabled));
  }

 private:
  CallLog& log_;
  bool enabled_ = true;
};

class FakeCaptureWindows final : public CaptureWindowsService {
 public:
  explicit FakeCaptureWindows(CallLog& log) : log_(log) {}
  void openCapturedWindow(const QImage& image) override {
    // The size identifies the image: a 40 by 30 capture is recorded as "openCapturedWindow 40x30".
    log_.add(QStringLiteral("openCapturedWindow %1x%2").arg(image.width()).arg(image.height()));
  }

 private:
  CallLog& log_;
};

class FakeTooltips final : public TooltipsDelayService {
 public:
  explicit FakeTooltips(CallLog& log) : log_(log) {}
  void setLongDelay() override { log_.add(QStringLiteral("setLongDelay")); }
  void restoreSystemDelay() override { log_.add(QStringLiteral("restoreSystemDelay")); }

 private:
  CallLog& log_;
};

// Ends each refresh at once with an error, so no test needs the network. The entry says whether a
// completion was passed, which tells the start-up refresh from a plain one.
class FakeProfileUpdate final : public ProfileUpdateService {
 public:
  explicit FakeProfileUpdate(CallLog& log) : log_(log) {}
  void updateProfile(Completion completion) override {
    log_.add(completion ? QStringLiteral("updateProfile with completion") : QStringLiteral("updateProfile"));
    // Runs inside the call, before updateProfile returns. What the hub does in answer has to cope
    // with that.
    if (completion) completion(makeError<UserAccountStoreError>());
  }

 private:
  CallLog& log_;
};

class FakePellig final : public PelligActionsService {
 public:
  explicit FakePellig(CallLog& log) : log_(log) {}
  void reloadActions() override { log_.add(QStringLiteral("reloadActions")); }
  QList<PelligAction> actions() const override { return {}; }
  QList<PelligAction> shareMenuActions() const override { return {}; }
  void share(const QUrl&, const PelligAction&) override {}

 private:
  CallLog& log_;
};

// A capture session whose state the test sets by hand. Starting or stopping it leaves an entry but
// doesn't change the state, so a test must write state_ itself to simulate a session or a
// recording.
class FakeScene final : public ScreenCaptureSceneService {
 public:
  explicit FakeScene(CallLog& log) : log_(log) {}
  ScreenCaptureState state() const override { return state_; }
  void setState(ScreenCaptureState state) override { state_ = state; }
  void stateDidChange(ScreenCaptureState) override {}
  bool hasSelectionController() const override { return false; }
  void start(const AnnotatingState& state) override {
    // Records the size of the image passed on, which shows that the selection's result reached the
    // session.
    log_.add(QStringLiteral("scene start %1x%2").arg(state.image.width()).arg(state.image.height()));
  }
  void showSelection(const Screen&, const QRectF&) override {}
  void startSelectionAroundMouse(const QSizeF&) override {}
  void stopScreencast() override { log_.add(QStringLiteral("stopScreencast")); }

  ScreenCaptureState state_ = ScreenCaptureState::hidden;

 private:
  CallLog& log_;
};

// A status item without a desktop panel. Its fixed button rectangle gives the popover something to
// hang from, and click() stands for the user's press.
class FakeStatusItem final : public StatusItem {
 public:
  explicit FakeStatusItem(CallLog& log) : log_(log) {}
  double length() const override { return length_; }
  void setLength(double length) override { length_ = length; }
  bool hasButton() const override { return true; }
  QString title() const override { return title_; }
  void setTitle(const QString& title) override { title_ = title; }
  void setImage(const QIcon&) override { log_.add(QStringLiteral("status item image")); }
  double buttonWidth() const override { return 24; }
  std::optional<QFont> buttonFont() const override { return QFont(); }
  // The button covers x 900 to 924 and y 0 to 24. The start-up test expects the popover's top at
  // 28, which is 4 below the button's lower edge.
  std::optional<QRect> buttonGeometry() const override { return QRect(900, 0, 24, 24); }
  void setAction(std::function<void()> action) override {
    log_.add(QStringLiteral("status item action"));
    action_ = std::move(action);
  }
  // Needs the action to be set, which happens in the hub's start(); calling it earlier throws.
  void click() { action_(); }

 private:
  CallLog& log_;
  double length_ = 0;
  QString title_;
  std::function<void()> action_;
};

// Stands for the captures list, with a plain label as its view. The counters show whether the hub
// raised or cancelled the modal sheet that a test pretends is open through modal.
class FakeMenuBarScene final : public MenuBarScene {
 public:
  FakeMenuBarScene() : view_(new QLabel(QStringLiteral("captures"))) { view_->setFixedSize(350, 520); }
  ~FakeMenuBarScene() override {
    // Once the view has a parent, that parent deletes it, so it is deleted here just when nobody
    // took it. The QPointer turns null if the view has already gone, which prevents a second
    // deletion.
    if (view_ && !view_->parent()) delete view_;
  }
  QWidget* viewController() override { return view_; }
  bool modalWindowPresented() const override { return modal; }
  void raiseModalWindow() override { ++raises; }
  void cancelModalWindow() override {
    ++cancels;
    // Cancelling ends the sheet, so later questions about it answer no, as they would after a real
    // Cancel.
    modal = false;
  }

  bool modal = false;
  int raises = 0;
  int cancels = 0;

 private:
  QPointer<QWidget> view_;
};

class AppDelegateServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    defaults = std::make_unique<UserDefaults>(folder.filePath(QStringLiteral("defaults.json")));
    // Changes of stored values enter the same log as "defaults" and the key. This lets the
    // start-up test check that the settings migration comes before the shortcuts are written.
    QObject::connect(defaults.get(), &UserDefaults::valueChanged,
                     [this](const QString& key) { log.add(QStringLiteral("defaults ") + key); });
    // The sink is shared by the whole process and refers to this fixture, so TearDown has to take
    // it out again.
    Log::setSink([this](LogLevel, const QString& message) { log.add(QStringLiteral("log ") + message); });

    using namespace service_keys;
    accountStore = std::make_shared<UserAccountStore>(*defaults, keychain);
    // The stored key is read in the background; the hub starts after that,
    // as it does when the keychain answers at once.
    ASSERT_TRUE(QTest::qWaitFor([this] { return accountStore->isLoaded(); }, 30000));
    // The factory reads the member when the service is resolved and not now. A test can therefore
    // put another store into accountStore, as long as it does so before the hub takes it.
    container.registerFactory<UserAccountStoreService>(userAccountStoreService, [this] { return accountStore; });
    container.registerFactory<SettingsService>(settingsService, [this] {
      return std::make_shared<Settings>(QStringLiteral("links.test"), *defaults, container);
    });
    container.registerFactory<InputSettingsService>(inputSettingsService,
                                                    [this] { return std::make_shared<InputSettings>(*defaults); });
    container.registerFactory<DirectoriesService>(directoriesService,
                                                  [this] { return std::make_shared<DirectoriesManager>(container); });
    container.registerFactory<ScreenCaptureHelperService>(
        screenCaptureHelperService, [this] { return std::make_shared<ScreenCaptureHelper>(container); });
    container.registerFactory<StatusItemService>(statusItemService, [] { return std::make_shared<StatusItemManager>(); });
    registerFake<AnalyticsService, RecordingAnalytics>(analyticsService);
    alerts = registerFake<AlertsPresenterService, RecordingAlerts>(alertsPresenterService);
    registerFake<HotKeySettingsService, FakeHotKeySettings>(hotkeySettingsService);
    hotKeys = registerFake<GlobalHotKeysService, FakeHotKeys>(globalHotKeysService);
    onboarding = registerFake<OnboardingService, FakeOnboarding>(onboardingService);
    selectionTool = registerFake<SelectionToolService, FakeSelectionTool>(selectionToolService);
    registerFake<DesktopHideIconsService, FakeDesktopIcons>(desktopHideIconsService);
    registerFake<ImageEditorService, FakeImageEditor>(imageEditorService);
    registerFake<CaptureWindowsService, FakeCaptureWindows>(captureWindowsService);
    registerFake<TooltipsDelayService, FakeTooltips>(tooltipsDelayService);
    registerFake<ProfileUpdateService, FakeProfileUpdate>(profileUpdateService);
    registerFake<PelligActionsService, FakePellig>(pelligActionService);

    // These factories leave what they make in the fixture as well, so a test can reach it. Until
    // the hub has called them, statusItem, scene and menuBar are null, and a test checks the
    // pointer or knows the step has run.
    components.makeStatusItem = [this] {
      statusItem = std::make_shared<FakeStatusItem>(log);
      return statusItem;
    };
    // A real popover, so that visibility, position, focus and outside clicks are tested on an
    // actual window.
    components.makePopover = [] { return std::make_unique<Popover>(); };
    components.makeScreenCaptureScene = [this] {
      scene = std::make_shared<FakeScene>(log);
      return scene;
    };
    components.makeWindowPicker = [] { return nullptr; };
    components.makeMenuBarController = [this](MenuBarViewControllerDelegate&, MainSettingsMenuManagerDelegate&) {
      auto created = std::make_unique<FakeMenuBarScene>();
      // The hub receives the ownership; the fixture keeps a plain pointer, valid just as long as
      // the hub keeps the list. A later call would overwrite it, which is how a test notices a
      // list made twice.
      menuBar = created.get();
      return created;
    };
    components.makeLoginViewController = [](LoginViewControllerDelegate& delegate) -> QWidget* {
      auto* login = new LoginViewController;
      // The real sign-in view with the hub as its delegate, so clicks on its buttons run the hub's
      // own code.
      login->setDelegate(&delegate);
      return login;
    };
    components.makeSettingsContent = [] { return nullptr; };
    components.makeUpdater = [] { return nullptr; };
    components.openUrl = [this](const QUrl& url) {
      // Records the address and reports success, so no browser opens during a test.
      log.add(QStringLiteral("open ") + url.toString());
      return true;
    };
    // Reads the member at the time of the question, so a test can set the flag after SetUp, before
    // it starts the hub.
    components.isLaunchedAsLoginItem = [this] { return launchedAsLoginItem; };
    components.baseApiUrl = QStringLiteral("https://kelvo.test/");
    components.privacyPolicyUrl = QUrl(QStringLiteral("https://kelvo.test/privacy/"));
  }

  void TearDown() override {
    service.reset();
    Log::setSink(nullptr);
  }

  template <class Service, class Fake>
  std::shared_ptr<Fake> registerFake(const QString& key) {
    auto fake = std::make_shared<Fake>(log);
    // The factory hands out this same instance, so what the hub calls and what the test inspects
    // or triggers are one object.
    container.registerFactory<Service>(key, [fake] { return fake; });
    return fake;
  }

  AppDelegateService& makeService() {
    // The hub is given the container and the components here, so a test that replaces a factory
    // does so before this call. On a second call the new hub is built before the old one is
    // destroyed.
    service = std::make_unique<AppDelegateService>(container, components);
    return *service;
  }

  // Whether calls starting with these prefixes were made in this order.
  ::testing::AssertionResult inOrder(const QStringList& prefixes) const {
    // Each search begins after the last hit. Other calls may lie between two prefixes, and a
    // prefix listed twice needs two entries: with the calls A, B, A, asking for A, A hits
    // positions 0 and 2, while A, A, A fails.
    qsizetype at = 0;
    for (const QString& prefix : prefixes) {
      const qsizetype found = position(prefix, at);
      if (found < 0) {
        // The whole log goes into the message, since a missing step can seldom be explained
        // without its neighbours.
        return ::testing::AssertionFailure() << "missing or out of order: " << prefix.toStdString() << "\nin:\n"
                                             << log.calls.join(QLatin1Char('\n')).toStdString();
      }
      at = found + 1;
    }
    return ::testing::AssertionSuccess();
  }

  // The position of the first call at or after `from` that starts with `prefix`.
  qsizetype position(const QString& prefix, qsizetype from = 0) const {
    for (qsizetype i = from; i < log.calls.size(); ++i) {
      // The first match wins, so a short prefix can hit a longer entry: "updateProfile" also
      // matches "updateProfile with completion" here, unlike in CallLog::contains.
      if (log.calls.at(i).startsWith(prefix)) return i;
    }
    return -1;
  }

  // Writes the key straight into the store, past the hub's own sign-in. The tests call it before
  // makeService, so that the hub starts out signed in.
  void signIn() { accountStore->setAuthToken(QStringLiteral("test-key-1234")); }

  // Declared ahead of the defaults, whose file lies in it: members are destroyed in reverse order,
  // so the folder is removed after them.
  QTemporaryDir folder;
  std::unique_ptr<UserDefaults> defaults;
  std::shared_ptr<Keychain> keychain = Keychain::inMemory();
  std::shared_ptr<UserAccountStore> accountStore;
  Container container;
  CallLog log;
  std::shared_ptr<RecordingAlerts> alerts;
  std::shared_ptr<FakeHotKeys> hotKeys;
  std::shared_ptr<FakeOnboarding> onboarding;
  std::shared_ptr<FakeSelectionTool> selectionTool;
  std::shared_ptr<FakeStatusItem> statusItem;
  std::shared_ptr<FakeScene> scene;
  // Not owned: the hub holds the list.
  FakeMenuBarScene* menuBar = nullptr;
  bool launchedAsLoginItem = false;
  AppDelegateService::Components components;
  std::unique_ptr<AppDelegateService> service;
};

TEST_F(AppDelegateServiceTest, StartUpRunsItsStepsInOrderAndShowsThePopoverHalfASecondLater) {
  signIn();
  // Stored beforehand to show that start-up fills in missing settings without overwriting one the
  // user has switched off.
  defaults->setBool(QStringLiteral("captureWindowsShadows"), false);
  AppDelegateService& hub = makeService();
  // Drops what the set-up and the construction recorded, so the order below is that of start()
  // alone.
  log.calls.clear();
  hub.start();

  const QStringList steps = {
      QStringLiteral("status item image"),          // the status button
      QStringLiteral("status item action"),         //
      QStringLiteral("defaults settings_migration"),  // the settings migrations
      QStringLiteral("writeInitialShortcuts"),      // before the hot keys are registered
      QStringLiteral("registerHotKeys"),
      QStringLiteral("hot key screenCapture"),  // the six callbacks
      QStringLiteral("hot key windowCapture"),
      QStringLiteral("hot key windowRecord"),
      QStringLiteral("hot key toggleMenuBar"),
      QStringLiteral("hot key capturePreviousArea"),
      QStringLiteral("hot key selectScreenArea"),
      QStringLiteral("analytics client"),  // identity, super properties, then the start event
      QStringLiteral("sendSuperProperties"),
      QStringLiteral("track Start App"),
      QStringLiteral("permission card"),  // signed in
      QStringLiteral("updateProfile with completion"),
      QStringLiteral("defaults enableScreenshotSound"),
      QStringLiteral("requestNeededPermissions"),
      QStringLiteral("log The app has been launched"),
  };
  EXPECT_TRUE(inOrder(steps));
  // The order check allows further calls after the last step, so this one makes sure that nothing
  // follows the launch line.
  EXPECT_EQ(log.calls.last(), steps.last()) << "the launch line comes last";
  // The profile refresh's completion sends the super properties again, later
  // on the main queue.
  QCoreApplication::processEvents();
  // The super properties were already sent once before the launch line. Listing that line first
  // makes the search begin after it, so a second sending has to be found.
  EXPECT_TRUE(inOrder({QStringLiteral("log The app has been launched"), QStringLiteral("sendSuperProperties")}));
  EXPECT_FALSE(log.contains(QStringLiteral("defaults captureWindowsShadows"))) << "a stored false is kept";
  // This setting had no stored value, so start-up wrote the default, on.
  EXPECT_EQ(defaults->boolForKey(QStringLiteral("enableScreenshotSound")), true);
  EXPECT_EQ(defaults->boolForKey(QStringLiteral("captureWindowsShadows")), false);
  const auto statusItemService = container.resolve<StatusItemService>(service_keys::statusItemService);
  EXPECT_EQ(statusItemService->statusItem(), statusItem);
  EXPECT_DOUBLE_EQ(statusItemService->statusBarDefaultWidth(), variableStatusItemLength);
  const auto inputSettings = container.resolve<InputSettingsService>(service_keys::inputSettingsService);
  EXPECT_EQ(inputSettings->analytics(), container.resolve<AnalyticsService>(service_keys::analyticsService));

  // Asks hasPopover first, as the popover is made late; the test wants it unseen, whether because
  // it isn't made or because it is hidden.
  EXPECT_FALSE(hub.hasPopover() && hub.popover().isShown()) << "not before half a second";
  ASSERT_TRUE(QTest::qWaitFor([&] { return hub.hasPopover() && hub.popover().isShown(); }, 5000));
  EXPECT_EQ(hub.popover().contentView(), menuBar->viewController()) << "signed in: the list";
  // Counting whole entries proves a single opening, so neither the preparation nor a repeated show
  // was tracked as another.
  EXPECT_EQ(log.count(QStringLiteral("track Open Menu Bar")), 1);
  EXPECT_TRUE(log.contains(QStringLiteral("reloadActions")));
  EXPECT_EQ(hub.popover().geometry().top(), 28) << "under the status item's button";
}

TEST_F(AppDelegateServiceTest, AsALoginItemItStartsWithoutThePopover) {
  launchedAsLoginItem = true;
  AppDelegateService& hub = makeService();
  hub.start();
  // Well beyond the half second after which a normal start shows the popover, so its absence here
  // means it isn't coming.
  QTest::qWait(1200);
  EXPECT_FALSE(hub.hasPopover() && hub.popover().isShown());
  EXPECT_FALSE(log.contains(QStringLiteral("track Open Menu Bar")));
  EXPECT_FALSE(log.contains(QStringLiteral("permission card"))) << "signed out";
  EXPECT_TRUE(log.contains(QStringLiteral("log The app has been launched")));

  hub.togglePopoverPressed();
  ASSERT_TRUE(hub.popover().isShown());
  EXPECT_TRUE(qobject_cast<LoginViewController*>(hub.popover().contentView())) << "signed out: the sign-in view";
  hub.togglePopoverPressed();
  EXPECT_FALSE(hub.popover().isShown());
  // The second press closed the popover; just the opening counts as an event.
  EXPECT_EQ(log.count(QStringLiteral("track Open Menu Bar")), 1);
}

TEST_F(AppDelegateServiceTest, AsALoginItemThePopoverAndItsListAreMadeHiddenSoTheFirstClickOnlyShowsThem) {
  signIn();
  launchedAsLoginItem = true;
  AppDelegateService& hub = makeService();
  hub.start();
  // Building the list takes time, so it has to wait until start() has returned and the event loop
  // runs.
  EXPECT_FALSE(hub.hasPopover()) << "not made during the start";
  ASSERT_TRUE(QTest::qWaitFor([&] { return hub.hasPopover(); }, 3000));
  EXPECT_FALSE(hub.popover().isShown());
  ASSERT_NE(menuBar, nullptr);
  EXPECT_EQ(hub.popover().contentView(), menuBar->viewController()) << "signed in: the list";
  // Qt sets this attribute once the native window exists. Checking it proves the window itself was
  // prepared, and not merely the widget object, while the popover remains hidden.
  EXPECT_TRUE(hub.popover().testAttribute(Qt::WA_WState_Created)) << "its window is made";
  // Preparing the popover must not look like opening it: the event and the reload of the actions
  // belong to the moment the user sees it.
  EXPECT_FALSE(log.contains(QStringLiteral("track Open Menu Bar")));
  EXPECT_FALSE(log.contains(QStringLiteral("reloadActions")));

  // Remembers which list was prepared. If the click built another, the factory would move menuBar
  // to the new one and the comparison below would fail.
  const FakeMenuBarScene* made = menuBar;
  hub.togglePopoverPressed();
  ASSERT_TRUE(hub.popover().isShown());
  EXPECT_EQ(menuBar, made) << "the list made ahead is the one shown";
  EXPECT_EQ(hub.popover().contentView(), menuBar->viewController());
  EXPECT_EQ(log.count(QStringLiteral("track Open Menu Bar")), 1);
}

// The popover the program opens by itself (at the start, after a key handed
// back) does not open over a capture: the area selection under way, then the
// capture session that follows it.
TEST_F(AppDelegateServiceTest, ThePopoverOpenedUnaskedStaysClosedWhileACaptureIsInProgress) {
  signIn();
  AppDelegateService& hub = makeService();
  hub.start();
  hotKeys->press(QStringLiteral("screenCapture"));
  // A filled completion means the tool has been asked and hasn't answered, so the selection is
  // under way when the half second runs out.
  ASSERT_TRUE(QTest::qWaitFor([&] { return static_cast<bool>(selectionTool->area); }, 2000));
  // Waits for the log line, because a popover that is merely not visible yet could not be told
  // from one that was held back.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return log.contains(QStringLiteral("log The popover stays closed: a capture is in progress")); }, 5000));
  EXPECT_FALSE(hub.hasPopover() && hub.popover().isShown()) << "not over the selection";

  selectionTool->area(CaptureResult<SelectionScreenshotResult>::success(
      {QImage(40, 30, QImage::Format_ARGB32), QRectF(0, 0, 40, 30)}));
  ASSERT_TRUE(scene);
  scene->state_ = ScreenCaptureState::selection;
  // The same line was logged for the start-up popover; clearing makes sure the next check sees a
  // new one.
  log.calls.clear();
  // A key handed back is the other occasion on which the hub opens the popover unasked, and it can
  // be repeated at will.
  NotificationCenter::defaultCenter().post(notifications::oauthDidReceiveToken, QStringLiteral("second-key-5678"));
  EXPECT_TRUE(log.contains(QStringLiteral("log The popover stays closed: a capture is in progress")));
  EXPECT_FALSE(hub.hasPopover() && hub.popover().isShown()) << "not over the capture session";

  scene->state_ = ScreenCaptureState::hidden;
  NotificationCenter::defaultCenter().post(notifications::oauthDidReceiveToken, QStringLiteral("third-key-9012"));
  EXPECT_TRUE(hub.hasPopover() && hub.popover().isShown()) << "once the session is over";
}

TEST_F(AppDelegateServiceTest, TheSelectionGuardLetsOneSelectionRunAtATime) {
  signIn();
  // These two settings switch on the hiding of the desktop icons and the long tooltip delay. With
  // both on, the test can see that a cancelled selection undoes each of them.
  defaults->setBool(QStringLiteral("hideCursorsButtonBeforeCapture"), true);
  defaults->setBool(QStringLiteral("disableTooltipsDuringCapture"), true);
  launchedAsLoginItem = true;
  AppDelegateService& hub = makeService();
  hub.start();
  EXPECT_EQ(hub.screenshotSelectionStatus(), ScreenshotSelectionStatus::noActivity);

  // An area selection from the hot key.
  log.calls.clear();
  hotKeys->press(QStringLiteral("screenCapture"));
  // The status changes inside the key press, before the tool is asked. This closes the gap in
  // which a second request could slip through.
  EXPECT_EQ(hub.screenshotSelectionStatus(), ScreenshotSelectionStatus::screenshotAreaIsBeingSelected);
  EXPECT_TRUE(inOrder({QStringLiteral("track Select Screen Area Action Trigger=Shortcut"),
                       QStringLiteral("defaults captureModeType"), QStringLiteral("hideIcons"),
                       QStringLiteral("setLongDelay"), QStringLiteral("deactivateEditors")}));
  // The request to the tool arrives a moment later through the event loop, so the test waits for
  // the completion instead of expecting it at once.
  ASSERT_TRUE(QTest::qWaitFor([&] { return static_cast<bool>(selectionTool->area); }, 2000));
  EXPECT_TRUE(log.contains(QStringLiteral("captureScreenshot sound=1")));
  EXPECT_FALSE(log.contains(QStringLiteral("initialWindow"))) << "the hot key makes no onboarding card to close";

  // Refused while it runs, with nothing else happening.
  log.calls.clear();
  hub.startAreaSelection(std::nullopt);
  hub.captureWindow(false, ActionTrigger::shortcut);
  // Lets anything run that a refused request might have queued, so that it would show up in the
  // comparison below.
  QCoreApplication::processEvents();
  // Compares the entire log and not just the two refusals: a stray event, a hidden icon or a
  // changed tooltip delay would add a line and fail the test.
  EXPECT_EQ(log.calls.join(QLatin1Char('\n')),
            QStringLiteral("log Can't select screenshot area as another selection action is being performed now\n"
                           "log Can't select window as another selection action is being performed now"));

  // Cancelled: everything is put back and the next selection is accepted.
  selectionTool->area(CaptureResult<SelectionScreenshotResult>::failure(SelectionToolError::userCancelled()));
  EXPECT_EQ(hub.screenshotSelectionStatus(), ScreenshotSelectionStatus::noActivity);
  EXPECT_TRUE(log.contains(QStringLiteral("log User cancelled screenshot capture")));
  EXPECT_TRUE(log.contains(QStringLiteral("restoreSystemDelay")));
  EXPECT_TRUE(log.contains(QStringLiteral("showIcons")));

  // A window capture from the gear menu.
  log.calls.clear();
  hub.captureWindowFromMenu();
  EXPECT_EQ(hub.screenshotSelectionStatus(), ScreenshotSelectionStatus::windowIsBeingSelected);
  // The first entry shows the trigger as the context menu, where the hot key above gave a
  // shortcut.
  EXPECT_EQ(log.calls.first(), QStringLiteral("track Select Window Action Trigger=Context Menu"));
  // The guard works across kinds: a window selection under way refuses an area selection too, even
  // one with a given rectangle.
  hub.startAreaSelection(QRectF(0, 0, 10, 10));
  EXPECT_TRUE(log.contains(
      QStringLiteral("log Can't select screenshot area as another selection action is being performed now")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return static_cast<bool>(selectionTool->window); }, 2000));
  // Neither setting was stored by this test, so both come out switched on; the start-up test
  // stores a false for the shadow and finds it kept.
  EXPECT_TRUE(log.contains(QStringLiteral("captureWindow sound=1 shadow=1")));
  selectionTool->window(CaptureResult<QImage>::success(QImage(40, 30, QImage::Format_ARGB32)));
  EXPECT_EQ(hub.screenshotSelectionStatus(), ScreenshotSelectionStatus::noActivity);
  EXPECT_TRUE(log.contains(QStringLiteral("openCapturedWindow 40x30")));
  EXPECT_FALSE(log.contains(QStringLiteral("hideIcons"))) << "a window capture leaves the desktop icons alone";

  // An area result reaches the capture session and becomes the previous area.
  log.calls.clear();
  // The completion of the cancelled selection is still stored. Without clearing it the wait below
  // would succeed at once, and the old completion would be called.
  selectionTool->area = nullptr;
  hub.startAreaSelection(std::nullopt);
  ASSERT_TRUE(QTest::qWaitFor([&] { return static_cast<bool>(selectionTool->area); }, 2000));
  // Stays empty if no notification arrives, which the comparison below tells apart from a wrong
  // rectangle.
  std::optional<QRectF> captured;
  Cancellable observation = NotificationCenter::defaultCenter().addObserver(
      notifications::didCaptureScreenshot, [&](const Notification& note) { captured = note.object.toRectF(); });
  selectionTool->area(CaptureResult<SelectionScreenshotResult>::success({QImage(8, 6, QImage::Format_ARGB32),
                                                                         QRectF(10.5, 20.2, 100.1, 50)}));
  EXPECT_TRUE(log.contains(QStringLiteral("scene start 8x6")));
  // The fractions 10.5, 20.2 and 100.1 must come through as they are, which shows the area isn't
  // rounded to whole pixels on the way.
  EXPECT_EQ(captured, QRectF(10.5, 20.2, 100.1, 50));
  EXPECT_EQ(hub.screenshotSelectionStatus(), ScreenshotSelectionStatus::noActivity);
}

TEST_F(AppDelegateServiceTest, WhileTheAlertOfAFailedSelectionIsUpTheNextSelectionIsTaken) {
  signIn();
  AppDelegateService& hub = makeService();
  hub.start();
  // Switches to the real alert, whose modal loop keeps the failing completion from returning until
  // the alert is closed.
  alerts->modal = true;
  hotKeys->press(QStringLiteral("screenCapture"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return static_cast<bool>(selectionTool->area); }, 2000));

  // Inside the alert's modal loop: the next area selection starts; then the
  // alert's button is pressed.
  std::optional<ScreenshotSelectionStatus> duringAlert;
  bool nextAsked = false;
  bool alertShown = false;
  // Set up before the completion is called, because that call blocks in the alert. The timer fires
  // inside the alert's loop and is what ends it; otherwise the test would hang there.
  QTimer::singleShot(300, [&] {
    QWidget* alert = QApplication::activeModalWidget();
    alertShown = alert != nullptr;
    duringAlert = hub.screenshotSelectionStatus();
    CaptureCompletion<SelectionScreenshotResult> first = std::move(selectionTool->area);
    // The old completion is taken out first, so that a filled one afterwards can come just from
    // the selection started on the next line.
    selectionTool->area = nullptr;
    hub.startAreaSelection(std::nullopt);
    // The alert's pointer is captured by value, since it is a local of the outer callback, which
    // has returned by the time this runs. The other captures refer to variables of the test, which
    // is still waiting below.
    QTimer::singleShot(300, [&, alert] {
      nextAsked = static_cast<bool>(selectionTool->area);
      if (alert) alert->close();
    });
  });
  // Called through a copy. The timer clears selectionTool->area while this call is still running,
  // and the function being run would otherwise be destroyed beneath it.
  CaptureCompletion<SelectionScreenshotResult> failing = selectionTool->area;
  failing(CaptureResult<SelectionScreenshotResult>::failure(
      SelectionToolError::captureError(QStringLiteral("The area to grab is outside the screen"))));
  EXPECT_TRUE(alertShown);
  EXPECT_TRUE(log.contains(QStringLiteral("alert The area to grab is outside the screen")));
  EXPECT_EQ(duringAlert, ScreenshotSelectionStatus::noActivity) << "the failed selection is over";
  EXPECT_TRUE(nextAsked) << "the next selection reached the selection tool while the alert was up";
  // The second selection is still open after the first one's call has returned, so closing the
  // alert must not reset the status to no activity.
  EXPECT_EQ(hub.screenshotSelectionStatus(), ScreenshotSelectionStatus::screenshotAreaIsBeingSelected);
}

TEST_F(AppDelegateServiceTest, TheListKeepsThePopoverOpenWhileItShowsAModalWindow) {
  signIn();
  launchedAsLoginItem = true;
  AppDelegateService& hub = makeService();
  hub.start();
  // Another window first: a window manager gives a window the keyboard
  // when it maps it, which would take it from the popover.
  QPushButton elsewhere(QStringLiteral("elsewhere"));
  // Clear of the popover: that hangs from y 28 near x 900 and its list is 520 high, so it ends at
  // about 548, while this button sits at 100, 700.
  elsewhere.move(100, 700);
  elsewhere.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&elsewhere));
  hub.showPopover();
  Popover& popover = hub.popover();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&popover));
  // An outside click matters just for a popover that has the keyboard, so the test waits until it
  // is active and not merely visible.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&popover));

  menuBar->modal = true;
  // The hub answers for the popover here: an open sheet of the list forbids closing.
  EXPECT_FALSE(hub.popoverShouldClose());
  QTest::mouseClick(&elsewhere, Qt::LeftButton);
  EXPECT_TRUE(popover.isShown()) << "an outside click does not close it";
  // Nor does a click on the status item or the popover's hot key: they
  // bring the sheet to the front.
  QTest::qWait(static_cast<int>(AppDelegateService::reopenGuard.count()) + 50);
  // By now the guard time has passed, so the click isn't ignored as part of the earlier outside
  // click and really reaches the check for a sheet.
  statusItem->click();
  hub.togglePopover(true);
  EXPECT_TRUE(popover.isShown());
  // One raise for the click on the status item and one for the hot key; neither cancelled the
  // sheet.
  EXPECT_EQ(menuBar->raises, 2);
  EXPECT_EQ(menuBar->cancels, 0);
  // When the popover must go, the sheet ends as Cancel first.
  hub.closePopover();
  // closePopover doesn't ask whether it may close. It cancels the sheet once and then hides the
  // popover.
  EXPECT_EQ(menuBar->cancels, 1);
  EXPECT_FALSE(popover.isShown());
  hub.showPopover();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&popover));

  // With the sheet gone the same outside click as before now closes the popover, which shows that
  // the sheet alone had held it open.
  menuBar->modal = false;
  EXPECT_TRUE(hub.popoverShouldClose());
  QTest::mouseClick(&elsewhere, Qt::LeftButton);
  EXPECT_FALSE(popover.isShown());

  // A click on the status item right after that click closed it does not
  // open it again; a later one does.
  statusItem->click();
  EXPECT_FALSE(popover.isShown());
  // The guard's own length plus 50 ms, so the test follows if the constant is changed.
  QTest::qWait(static_cast<int>(AppDelegateService::reopenGuard.count()) + 50);
  statusItem->click();
  EXPECT_TRUE(popover.isShown());

  // The signed-out view never holds it open.
  hub.logout();
  menuBar->modal = true;
  // The list still claims a sheet, but after the sign-out it is no longer what the popover shows,
  // so its answer must not count.
  EXPECT_TRUE(hub.popoverShouldClose());
}

TEST_F(AppDelegateServiceTest, AClickDuringARecordingStopsItAndTheHotKeyIsRefused) {
  launchedAsLoginItem = true;
  defaults->setBool(QStringLiteral("stopScreencastOnMenuBarItem"), true);
  AppDelegateService& hub = makeService();
  hub.start();
  // Opening and closing once makes the hub create its session; the scene pointer is null until
  // then.
  hub.togglePopover(false);  // makes the capture session
  hub.togglePopover(false);
  ASSERT_TRUE(scene);

  scene->state_ = ScreenCaptureState::recording;
  // With the setting stored above, a click during a recording stops it instead of opening the
  // popover.
  statusItem->click();
  EXPECT_TRUE(log.contains(QStringLiteral("stopScreencast")));
  EXPECT_FALSE(hub.popover().isShown());
  hotKeys->press(QStringLiteral("toggleMenuBar"));
  EXPECT_TRUE(log.contains(QStringLiteral("log Can't toggle popover because of screencast recording.")));
  EXPECT_FALSE(hub.popover().isShown());

  scene->state_ = ScreenCaptureState::paused;
  hotKeys->press(QStringLiteral("toggleMenuBar"));
  EXPECT_TRUE(hub.popover().isShown()) << "a paused recording does not count";
}

TEST_F(AppDelegateServiceTest, TheSignInButtonOpensTheRedirectPageAndStartsTheSignIn) {
  launchedAsLoginItem = true;
  AppDelegateService& hub = makeService();
  hub.start();
  hub.showPopover();
  auto* view = qobject_cast<LoginViewController*>(hub.popover().contentView());
  ASSERT_TRUE(view);
  QTest::mouseClick(view->loginButton(), Qt::LeftButton);
  EXPECT_FALSE(hub.popover().isShown());
  EXPECT_TRUE(log.contains(QStringLiteral("open https://kelvo.test/redirect/")));
  // A new object over the same defaults sees the mark, so the pending sign-in is stored and not
  // just held in the hub.
  EXPECT_TRUE(PendingSignIn(*defaults).isPending());

  hub.showPopover();
  QTest::mouseClick(view->privacyButton(), Qt::LeftButton);
  EXPECT_TRUE(log.contains(QStringLiteral("open https://kelvo.test/privacy/")));

  // Pairs of a base address and the page expected from it. A trailing slash makes no difference, a
  // path in the base is kept, so /app leads to /app/redirect/, and a null expectation means that
  // no page may be offered.
  const std::pair<const char*, const char*> addresses[] = {
      {"https://kelvo.test", "https://kelvo.test/redirect/"},
      {"https://kelvo.test/", "https://kelvo.test/redirect/"},
      {"http://127.0.0.1:8080/app", "http://127.0.0.1:8080/app/redirect/"},
      {"", nullptr},
      {"not an address", nullptr},
      {"javascript:alert(1)", nullptr},
  };
  for (const auto& [base, expected] : addresses) {
    const auto page = AppDelegateService::signInPageUrl(QString::fromUtf8(base));
    if (expected) {
      // An optional without a value compares unequal to any address, so a missing page fails this
      // line without being dereferenced.
      EXPECT_EQ(page, QUrl(QString::fromUtf8(expected))) << base;
    } else {
      EXPECT_FALSE(page.has_value()) << base;
    }
  }
}

// The icon is made before anything that waits on the session bus or the
// keychain: the account store (its key in the keychain) is taken after it.
TEST_F(AppDelegateServiceTest, TheIconComesUpBeforeTheAccountStoreIsTaken) {
  // Has three outcomes: no value if the icon was never made, otherwise whether the account store
  // had been resolved at that moment.
  std::optional<bool> accountTakenAtIcon;
  // Replaces the fixture's factory before the hub is built, and looks into the container at the
  // very moment the icon is asked for.
  components.makeStatusItem = [this, &accountTakenAtIcon] {
    accountTakenAtIcon = container.isResolved(service_keys::userAccountStoreService);
    statusItem = std::make_shared<FakeStatusItem>(log);
    return statusItem;
  };
  AppDelegateService& hub = makeService();
  EXPECT_FALSE(container.isResolved(service_keys::userAccountStoreService)) << "not taken by the construction";
  hub.start();
  ASSERT_TRUE(accountTakenAtIcon.has_value());
  EXPECT_FALSE(*accountTakenAtIcon);
  // Rules out the trivial success in which the store is simply never taken.
  EXPECT_TRUE(container.isResolved(service_keys::userAccountStoreService)) << "taken by the start, after the icon";
}

TEST_F(AppDelegateServiceTest, CapturedScreenshotsLeadTheOnboardingUntilItIsFinished) {
  launchedAsLoginItem = true;
  AppDelegateService& hub = makeService();
  hub.start();
  onboarding->initial.show();
  defaults->setString(QStringLiteral("captureModeType"), QStringLiteral("gif"));

  // Text in place of a rectangle: the hub has to check the type of the object before it treats the
  // notification as a capture.
  NotificationCenter::defaultCenter().post(notifications::didCaptureScreenshot, QStringLiteral("no rectangle"));
  EXPECT_FALSE(log.contains(QStringLiteral("capture modes card"))) << "an object of another type is ignored";
  EXPECT_TRUE(onboarding->initial.isVisible());

  NotificationCenter::defaultCenter().post(notifications::didCaptureScreenshot, QRectF(1, 2, 30, 40));
  EXPECT_EQ(log.count(QStringLiteral("capture modes card")), 1);
  EXPECT_FALSE(onboarding->initial.isVisible()) << "the first card closes";
  EXPECT_FALSE(log.contains(QStringLiteral("initialWindow"))) << "closing it asks for no card to be made";

  defaults->setBool(QStringLiteral("finishedTutorial"), true);
  NotificationCenter::defaultCenter().post(notifications::didCaptureScreenshot, QRectF(1, 2, 30, 40));
  // Still the one entry from before: the second capture added none, as the stored flag was read at
  // that moment and not at the start.
  EXPECT_EQ(log.count(QStringLiteral("capture modes card")), 1) << "a finished onboarding is left alone";
}

TEST_F(AppDelegateServiceTest, TheSettingsWindowIsKeptWhileOpenAndBuiltAfreshAfterClosing) {
  launchedAsLoginItem = true;
  AppDelegateService& hub = makeService();
  hub.start();
  hub.openSettings();
  // A guarded pointer, which turns null when the window is deleted; the wait further down relies
  // on it.
  QPointer<QWidget> first = hub.settingsWindow();
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->isVisible());
  EXPECT_EQ(first->windowTitle(), qtTrId("main_settings_window_title"));
  EXPECT_EQ(first->size(), QSize(500, 420));
  hub.openSettings();
  EXPECT_EQ(hub.settingsWindow(), first) << "the same window comes forward";
  // The event counts requests and not windows, so the second call is tracked although it made
  // nothing new.
  EXPECT_EQ(log.count(QStringLiteral("track Open Settings")), 2);

  first->close();
  // The deletion may be deferred to the event loop, so the test waits for it rather than checking
  // right after close().
  ASSERT_TRUE(QTest::qWaitFor([&] { return first.isNull(); }, 2000)) << "closing drops the window";
  EXPECT_EQ(hub.settingsWindow(), nullptr);
  hub.openSettings();
  EXPECT_NE(hub.settingsWindow(), nullptr);
}

TEST_F(AppDelegateServiceTest, QuittingRecordsItAndPutsTheTooltipDelayBack) {
  // Runs with the setting off and on, because the tooltip delay is to be put back in the second
  // case alone. The hub is never started here, so quitting must work without that.
  for (const bool tooltipsSetting : {false, true}) {
    defaults->setBool(QStringLiteral("disableTooltipsDuringCapture"), tooltipsSetting);
    log.calls.clear();
    makeService().terminate();
    EXPECT_EQ(log.calls.contains(QStringLiteral("restoreSystemDelay")), tooltipsSetting);
    // The quit event comes after the delay is restored, with nothing recorded behind it.
    EXPECT_EQ(log.calls.last(), QStringLiteral("track Quit App"));
  }
}

// A keychain that answers the first read only when told to.
class SlowSecretStore final : public AsyncSecretStore {
 public:
  // Keeps the completion instead of answering, so the account store stays unloaded until the test
  // calls answer. Writes and removals succeed at once, as they aren't what is being delayed.
  void readPasswordAsync(const QString&, ReadCompletion completion) override { pendingRead = std::move(completion); }
  void setPasswordAsync(const QString&, const QString&, WriteCompletion completion) override { completion(true, {}); }
  void removePasswordAsync(const QString&, WriteCompletion completion) override { completion(true, {}); }
  void answer(const QString& secret) {
    // Does nothing if no read was asked for; otherwise the store's completion runs inside this
    // call, with an empty second argument.
    if (pendingRead) pendingRead(secret, {});
  }
  ReadCompletion pendingRead;
};

TEST_F(AppDelegateServiceTest, AKeyTheKeychainGivesLateSignsThePopoverIn) {
  auto slow = std::make_shared<SlowSecretStore>();
  // Replaces the store that SetUp had loaded. This works because the container's factory reads the
  // member when the hub resolves it, which hasn't happened yet.
  accountStore = std::make_shared<UserAccountStore>(*defaults, slow);
  launchedAsLoginItem = true;
  AppDelegateService& hub = makeService();
  hub.start();
  EXPECT_TRUE(log.contains(QStringLiteral("log The app has been launched"))) << "start-up does not wait";
  hub.showPopover();
  EXPECT_FALSE(hub.isSignedIn());
  // Until the keychain has answered, the hub counts as signed out and shows the sign-in view.
  EXPECT_TRUE(qobject_cast<LoginViewController*>(hub.popover().contentView()));

  // From here on, entries belong to the late answer, which shows that the permission card and the
  // profile refresh were made up for and not done at the start.
  log.calls.clear();
  slow->answer(QStringLiteral("late-key-1234"));
  EXPECT_TRUE(hub.isSignedIn());
  // The open popover changes its content without being closed or opened again.
  EXPECT_EQ(hub.popover().contentView(), menuBar->viewController());
  EXPECT_TRUE(log.contains(QStringLiteral("permission card")));
  EXPECT_TRUE(log.contains(QStringLiteral("updateProfile with completion")));
}

// Sign-in and sign-out against the gnome-keyring of the test desktop.
class AppDelegateServiceKeyringTest : public AppDelegateServiceTest {
 protected:
  void SetUp() override {
    // Runs just on the test desktop, so that no test key is written into a user's own keyring.
    // Skipping returns from here, which leaves the base set-up undone and serviceName empty.
    if (qEnvironmentVariableIsEmpty("KELVO_TEST_DESKTOP_DIR") || !Keychain::isSecretServiceAvailable()) {
      GTEST_SKIP() << "needs the test desktop's private session bus and keyring";
    }
    // The process id keeps the entries of test runs going on at the same time apart.
    serviceName = QStringLiteral("com.tessmarkworks.Kelvo.test.%1").arg(QCoreApplication::applicationPid());
    keychain = std::make_shared<Keychain>(serviceName);
    // Has to precede the base set-up, which builds the account store on this keychain and reads
    // the key: a leftover from a broken-off run would start the test signed in.
    keychain->removePassword(UserAccountStore::authTokenAccount);
    AppDelegateServiceTest::SetUp();
  }

  void TearDown() override {
    // TearDown also runs after a skipped set-up. The empty name then shows that the keychain is
    // still the in-memory one and there is nothing to clean up.
    if (keychain && !serviceName.isEmpty()) keychain->removePassword(UserAccountStore::authTokenAccount);
    AppDelegateServiceTest::TearDown();
  }

  QString keyringLookup() const {
    QProcess lookup;
    // Asks the keyring through a separate program, so the check doesn't depend on the Keychain
    // class it is meant to test.
    lookup.start(QStringLiteral("secret-tool"), {QStringLiteral("lookup"), QStringLiteral("server"), serviceName,
                                                 QStringLiteral("user"), UserAccountStore::authTokenAccount});
    // The marker text is neither empty nor the key, so a tool that failed to start or hung can
    // pass neither for a stored key nor for a removed one. A missing item gives empty output.
    if (!lookup.waitForFinished(10000)) return QStringLiteral("<secret-tool did not finish>");
    return QString::fromUtf8(lookup.readAllStandardOutput());
  }

  QString serviceName;
};

TEST_F(AppDelegateServiceKeyringTest, LoginWithKeyStoresItAndLogoutRemovesIt) {
  launchedAsLoginItem = true;
  AppDelegateService& hub = makeService();
  hub.start();
  hub.showPopover();
  ASSERT_TRUE(qobject_cast<LoginViewController*>(hub.popover().contentView()));
  ASSERT_FALSE(hub.isSignedIn());

  NotificationCenter::defaultCenter().post(notifications::oauthDidReceiveToken, 42);
  EXPECT_FALSE(hub.isSignedIn()) << "an object that is no text is ignored";

  // Contains a carriage return and a line feed, so it has the right type but not the form of a
  // key.
  NotificationCenter::defaultCenter().post(notifications::oauthDidReceiveToken, QStringLiteral("a key\r\nwith breaks"));
  EXPECT_FALSE(hub.isSignedIn()) << "a malformed key is refused";

  const QString key = QStringLiteral("kelvo-key-5f3a9c");
  log.calls.clear();
  NotificationCenter::defaultCenter().post(notifications::oauthDidReceiveToken, key);
  EXPECT_TRUE(hub.isSignedIn());
  // Written through without waiting: it reaches the keyring shortly after.
  EXPECT_TRUE(QTest::qWaitFor([&] { return keyringLookup() == key; }, 10000)) << "the key is in the keyring";
  // A second store over the same defaults and keyring entry plays the next start of the program.
  // It has no memory of the key, so it must have read what the first one wrote.
  UserAccountStore nextStart(*defaults, std::make_shared<Keychain>(serviceName));
  ASSERT_TRUE(QTest::qWaitFor([&] { return nextStart.isLoaded(); }, 30000));
  EXPECT_EQ(nextStart.authToken(), key) << "the next start reads it back";
  EXPECT_EQ(hub.popover().contentView(), menuBar->viewController()) << "switched in place";
  EXPECT_TRUE(hub.popover().isShown());
  // Whole-entry match, so this is a refresh without a completion, unlike the one made at the
  // start.
  EXPECT_TRUE(log.contains(QStringLiteral("updateProfile")));
  EXPECT_TRUE(log.contains(QStringLiteral("permission card")));
  // All entries are joined first, so the key is found even as a part of some longer line.
  EXPECT_FALSE(log.calls.join(QLatin1Char('\n')).contains(key)) << "the key is never logged";
  // The receipt itself is logged, which keeps the check above from passing merely because nothing
  // was written.
  EXPECT_GE(position(QStringLiteral("log Authorization key received: ")), 0);

  // Gives the sign-out a stored detail of the account to clear, beside the key.
  defaults->setString(UserAccountStore::emailKey, QStringLiteral("someone@kelvo.test"));
  log.calls.clear();
  hub.logout();
  EXPECT_FALSE(hub.isSignedIn());
  // The removal isn't waited for by logout either, so the keyring is asked repeatedly until the
  // lookup comes back empty.
  EXPECT_TRUE(QTest::qWaitFor([&] { return keyringLookup().isEmpty(); }, 10000)) << "the keyring item is gone";
  EXPECT_FALSE(defaults->contains(UserAccountStore::emailKey));
  EXPECT_TRUE(log.contains(QStringLiteral("sendSuperProperties")));
  EXPECT_TRUE(qobject_cast<LoginViewController*>(hub.popover().contentView()));
  EXPECT_TRUE(hub.popover().isShown());
}

}  // namespace
}  // namespace kelvo
