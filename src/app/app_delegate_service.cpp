/*
 * Runs the tray application from launch to quit: it sets up the status item, links the services,
 * registers shortcuts and answers the commands that come from shortcuts, the menu and the popover.
 * Views, the popover and the capture scene are made when first asked for, through the makers in
 * Components, and kept for reuse. Captures run through the selection tool, and a shared selection
 * status lets just one of its area and window selections run at a time; window recording goes
 * through the picker and the scene instead. Deferred work and callbacks test a weak reference to
 * lifetime_ before they touch the service. start() has to run its steps in the given order, as
 * later ones read what earlier ones set.
 */
#include "app/app_delegate_service.h"

#include "app/kelvo_application.h"
#include "app/pending_sign_in.h"
#include "app/signed_in_view.h"
#include "capture/screen_capture_scene.h"
#include "capture/window_picker_manager.h"
#include "controls/miniaturizable_window_controller.h"
#include "core/alerts_presenter.h"
#include "core/analytics_service.h"
#include "core/capture_windows_service.h"
#include "core/desktop_hide_icons_service.h"
#include "core/environment_helper.h"
#include "core/global_hot_keys_service.h"
#include "core/hot_key_settings_service.h"
#include "core/humanized.h"
#include "core/image_editor_service.h"
#include "core/input_settings.h"
#include "core/onboarding_service.h"
#include "core/pellig_actions_service.h"
#include "core/permissions_helper.h"
#include "core/previous_selection_service.h"
#include "core/profile_update_service.h"
#include "core/screen_capture_helper.h"
#include "core/screen_capture_scene_service.h"
#include "core/selection_tool_service.h"
#include "core/service_keys.h"
#include "core/settings.h"
#include "core/share_service.h"
#include "core/share_states_service.h"
#include "core/status_item_service.h"
#include "core/tooltips_delay_helper.h"
#include "core/user_account_store_service.h"
#include "platform/defaults/user_defaults.h"
#include "editor/annotation_window.h"
#include "editor/undo_redo_window.h"
#include "library/copy_restored_files_manager.h"
#include "library/drag_drop_service.h"
#include "library/ocr_items_manager.h"
#include "onboarding/login_view_controller.h"
#include "core/screen_capture_store_service.h"
#include "platform/analytics/analytics_client.h"
#include "platform/dispatch/main_queue.h"
#include "platform/keychain/keychain.h"
#include "platform/logging/log.h"
#include "platform/statusitem/popover.h"
#include "platform/statusitem/system_tray_status_item.h"
#include "platform/statusitem/titled_icon.h"
#include "platform/updates/software_update_controller.h"
#include "settings/settings_tabbed_view_controller.h"

#include <QApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include <cmath>

namespace kelvo {
namespace {

// Just two texts exist: a trigger other than the shortcut is reported as the context menu.
QString actionTriggerText(ActionTrigger trigger) {
  return humanized(trigger == ActionTrigger::shortcut ? QStringLiteral("shortcut") : QStringLiteral("contextMenu"));
}

// The smallest rectangle with whole-number origin and size that holds `rect`.
QRectF integral(const QRectF& rect) {
  // Normalizing first turns a negative width or height into a positive one, so that left and top
  // really are the smaller edges before they are rounded.
  const QRectF normalized = rect.normalized();
  const double left = std::floor(normalized.left());
  const double top = std::floor(normalized.top());
  // The size comes from the rounded edges, not from rounding the width itself. For x 10.4 and
  // width 100.2 the right edge is 110.6, so left is 10, the right edge becomes 111 and the width
  // 101; rounding 100.2 up alone could leave the last fraction outside.
  return {left, top, std::ceil(normalized.right()) - left, std::ceil(normalized.bottom()) - top};
}

// Callers append a path that begins with a slash, so the ones at the end have to go or the joined
// address would have two in a row. A value ending in "api//" is cut to "api"; an empty one is
// returned as it is.
QString withoutTrailingSlashes(QString address) {
  while (address.endsWith(QLatin1Char('/'))) address.chop(1);
  return address;
}

// The box has no parent and deletes itself when it is closed, so the caller must not hold a plain
// pointer to it past that moment.
QMessageBox* makeKeychainFallbackNotice() {
  auto* box = new QMessageBox(QMessageBox::Information, qtTrId("keychain_memory_fallback_title"),
                              qtTrId("keychain_memory_fallback_message"), QMessageBox::Ok);
  box->setAttribute(Qt::WA_DeleteOnClose);
  return box;
}

// The services that a service takes when it is made, where those are not all
// part of the build yet: it can be made only with them.
const QStringList screenCaptureStoreNeeds{service_keys::shareStatesService};
const QStringList copyRestoredFilesNeeds{service_keys::shareService, service_keys::shareStatesService,
                                         service_keys::userAccountStoreService,
                                         service_keys::screenCaptureStoreService};
// The constructor checks these keys itself before it makes the DragDropService, unlike the lists
// above, which are handed to the service members.
const QStringList dragDropNeeds{service_keys::userAccountStoreService, service_keys::shareService,
                                service_keys::screenCaptureStoreService, service_keys::shareStatesService,
                                service_keys::directoriesService};


}  // namespace

// The makers are only stored here and run when the service calls them, so filling this in makes no
// window, scene or updater. The two addresses are the exception: they are worked out at once and
// stay fixed for the life of the components.
AppDelegateService::Components AppDelegateService::Components::standard() {
  Components components;
  components.makeStatusItem = [] { return std::make_shared<SystemTrayStatusItem>(); };
  components.makePopover = [] { return std::make_unique<Popover>(); };
  components.makeScreenCaptureScene = [] {
    Container& container = Container::shared();
    ScreenCaptureScene::Environment environment = ScreenCaptureScene::Environment::standard(container);
    SceneEditorWindowMakers editorWindows;
    // The capture refers to the container object itself and not to the local name, so this maker
    // can still be called after the enclosing function has returned.
    editorWindows.makeAnnotationWindowController = [&container]() -> std::unique_ptr<AnnotationWindowController> {
      return makeAnnotationWindowController(container);
    };
    editorWindows.makeUndoRedoWindowController = []() -> std::unique_ptr<UndoRedoWindowController> {
      return makeUndoRedoWindowController();
    };
    environment.windows = makeStandardSceneWindowFactory(container, std::move(editorWindows));
    return std::make_shared<ScreenCaptureScene>(container, std::move(environment));
  };
  components.makeWindowPicker = [] { return std::make_unique<WindowPickerManager>(); };
  components.makeMenuBarController = [](MenuBarViewControllerDelegate& list, MainSettingsMenuManagerDelegate& menu) {
    return makeSignedInScene(list, menu);
  };
  components.makeLoginViewController = [](LoginViewControllerDelegate& delegate) -> QWidget* {
    auto* login = new LoginViewController;
    login->setDelegate(&delegate);
    return login;
  };
  components.makeSettingsContent = []() -> QWidget* { return new SettingsTabbedViewController(Container::shared()); };
  components.makeUpdater = [] {
    return std::make_unique<SoftwareUpdateController>(QUrl(EnvironmentHelper::updateFeedUrl()),
                                                      AppVersionHelper::appVersion());
  };
  components.openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
  components.isLaunchedAsLoginItem = [] {
    // Without an application instance the answer is false, which makes the launch count as an
    // ordinary one.
    const KelvoApplication* application = KelvoApplication::instance();
    return application && application->isLaunchedAsLoginItem();
  };
  components.baseApiUrl = EnvironmentHelper::baseApiUrl();
  components.privacyPolicyUrl = QUrl(withoutTrailingSlashes(components.baseApiUrl) + QStringLiteral("/privacy/"));
  return components;
}

// Service members get their key and the container, and some also a list of the keys they depend
// on. Members that may be absent are tested before use in the methods below, so keep such a test
// when adding a call. The window picker and the updater come from makers that may be empty, and
// the updater is started here, before start() is called.
AppDelegateService::AppDelegateService(Container& container, Components components)
    : container_(container),
      components_(std::move(components)),
      userStore_(service_keys::userAccountStoreService, container),
      profileUpdateService_(service_keys::profileUpdateService, container),
      settings_(service_keys::settingsService, container),
      inputSettings_(service_keys::inputSettingsService, container),
      hotKeySettings_(service_keys::hotkeySettingsService, container),
      analytics_(service_keys::analyticsService, container),
      statusItemService_(service_keys::statusItemService, container),
      screenCaptureHelper_(service_keys::screenCaptureHelperService, container),
      shareService_(service_keys::shareService, container),
      shareStatesService_(service_keys::shareStatesService, container),
      screenCaptureStore_(service_keys::screenCaptureStoreService, container, screenCaptureStoreNeeds),
      permissionsService_(service_keys::permissionsHelperService, container),
      desktopService_(service_keys::desktopHideIconsService, container),
      onboarding_(service_keys::onboardingService, container),
      imageEditorService_(service_keys::imageEditorService, container),
      captureWindowsService_(service_keys::captureWindowsService, container),
      previousSelectionService_(service_keys::previousSelectionService, container),
      tooltipsDelayService_(service_keys::tooltipsDelayService, container),
      alertsPresenterService_(service_keys::alertsPresenterService, container),
      hotKeyService_(service_keys::globalHotKeysService, container),
      pelligActionsService_(service_keys::pelligActionService, container),
      copyRestoredFilesService_(service_keys::copyRestoredFilesService, container, copyRestoredFilesNeeds),
      selectionTool_(service_keys::selectionToolService, container) {
  if (components_.makeWindowPicker) windowPickerManager_ = components_.makeWindowPicker();
  // One missing key is enough to leave dragDropService_ null, and popover() then sets no drop
  // handler.
  bool canTakeDrops = true;
  for (const QString& key : dragDropNeeds) canTakeDrops = canTakeDrops && container_.hasFactory(key);
  if (canTakeDrops) dragDropService_ = std::make_unique<DragDropService>(container_);
  if (components_.makeUpdater) {
    updater_ = components_.makeUpdater();
    if (updater_) updater_->start();
  }
  // Told from whichever thread found the keychain missing; shown on the main
  // thread while this is there, and gone with it.
  Keychain::setMemoryFallbackNotice([alive = std::weak_ptr<int>(lifetime_), this] {
    // The check belongs inside the queued task: the service may be destroyed between the moment
    // the notice is queued and the moment the main thread gets to it.
    MainQueue::async([alive, this] {
      if (alive.lock()) notices_.keep(makeKeychainFallbackNotice())->show();
    });
  });
}

AppDelegateService::~AppDelegateService() {
  // The notice is withdrawn first so that the keychain no longer holds a function that refers to
  // this object. The settings window has no parent to delete it, so it is deleted here; if the
  // user closed it before, the pointer is null and the delete does nothing.
  Keychain::setMemoryFallbackNotice({});
  observers_.clear();
  delete settingsWindow_.data();
}

// Turns an action into one that does nothing once lifetime_ is gone. It suits callbacks held by
// objects that may outlive this service. The check does not keep the service alive while the
// action runs, so the wrapped function is meant for the thread on which the service is destroyed.
std::function<void()> AppDelegateService::whileAlive(std::function<void()> action) {
  return [alive = std::weak_ptr<int>(lifetime_), action = std::move(action)] {
    if (alive.lock()) action();
  };
}

// ---------------------------------------------------------------- start-up

void AppDelegateService::start() {
  // The icon first: what follows reads the disk, the session bus and the
  // keychain, and none of it is needed to show it.
  setupStatusItem();
  // The member can be read directly because setupStatusItem() has just filled it through
  // statusItem(). Placed any earlier, these two lines would work on a null pointer.
  statusItemService_->setStatusItem(statusItem_);
  statusItemService_->setStatusBarDefaultWidth(statusItem_->length());
  // Taken now, as their services are, where the build has them.
  screenCaptureStore_.get();
  permissionsService_.get();
  connectServices();
  // Migrations come before the lines below that read the settings, such as the user ID, and before
  // storeTrueIfUnset() looks at which keys are present.
  settings_->runMigrations();
  // Initial shortcuts are written before registration, so that registerHotKeys() finds them on a
  // first launch.
  if (hotKeySettings_) hotKeySettings_->writeInitialShortcuts();
  if (hotKeyService_) hotKeyService_->registerHotKeys();
  setupHotKeyHandlers();

  // Identity and super properties go ahead of the first event, so that startApp is tracked with
  // both in place.
  analytics_->instance().identify(settings_->userID(), true);
  analytics_->sendSuperProperties();
  analytics_->track(ActionType::startApp);

  observers_.push_back(NotificationCenter::defaultCenter().addObserver(
      notifications::oauthDidReceiveToken,
      [alive = std::weak_ptr<int>(lifetime_), this](const Notification& notification) {
        if (alive.lock()) loginWithKey(notification);
      }));
  // The stored key is read without waiting for the keychain; what needs it
  // follows once it is there.
  userStore_->whenLoaded(whileAlive([this] { accountStoreDidLoad(); }));
  showPopoverAtLaunch();
  // This service posts the same notification itself, at the end of handleAreaSelectionResult();
  // the observer is what ties a finished capture to the onboarding cards.
  observers_.push_back(NotificationCenter::defaultCenter().addObserver(
      notifications::didCaptureScreenshot,
      [alive = std::weak_ptr<int>(lifetime_), this](const Notification& notification) {
        if (alive.lock()) didCaptureScreenshot(notification);
      }));
  storeTrueIfUnset(settings_keys::enableScreenshotSound);
  storeTrueIfUnset(settings_keys::captureWindowsShadows);
  if (selectionTool_) selectionTool_->requestNeededPermissions();
  if (copyRestoredFilesService_) copyRestoredFilesService_->restoreFiles();
  Log::info(QStringLiteral("The app has been launched"));
}

// Each link is made only when both of its ends are there, so a build with fewer services just has
// fewer links. It runs before the shortcut handlers are set, so a capture started by one of them
// finds the services connected.
void AppDelegateService::connectServices() {
  // Weak references all: the container keeps every service.
  if (shareStatesService_ && screenCaptureStore_) {
    // If the store does not implement the delegate interface the cast gives null, and null is then
    // what is set.
    shareStatesService_->setDelegate(std::dynamic_pointer_cast<ShareStatesServiceDelegate>(screenCaptureStore_.get()));
  }
  if (screenCaptureStore_ && shareService_) screenCaptureStore_->setShareService(shareService_.get());
  if (shareService_ && shareStatesService_) {
    shareService_->setScreenCaptureDelegate(
        std::dynamic_pointer_cast<ShareServiceScreenCaptureDelegate>(shareStatesService_.get()));
  }
  inputSettings_->setAnalytics(analytics_.get());
  // The text index of the capture library follows the store from launch on.
  if (screenCaptureStore_ && container_.hasFactory(service_keys::ocrItemsService)) {
    container_.resolve<OCRItemsService>(service_keys::ocrItemsService);
  }
}

void AppDelegateService::setupStatusItem() {
  StatusItem& item = *statusItem();
  item.setImage(statusBarButtonImage());
  // A click goes to togglePopoverPressed() and not straight to togglePopover(), because only a
  // click can arrive just after it has itself closed the popover.
  item.setAction(whileAlive([this] { togglePopoverPressed(); }));
  // Trays take no drops: the popover takes them (popover()).
}

// Each handler is wrapped in whileAlive(), since the hot key service belongs to the container and
// may still hold it after this object is gone. The settings observer is added even without a hot
// key service; hotKeysSettingsWereUpdated() makes that test itself.
void AppDelegateService::setupHotKeyHandlers() {
  if (hotKeyService_) {
    GlobalHotKeysService& hotKeys = *hotKeyService_.get();
    hotKeys.setScreenCaptureHotKeyTapEvent(whileAlive([this] { captureAreaFromHotKey(); }));
    hotKeys.setWindowCaptureHotKeyTapEvent(whileAlive([this] { captureWindow(false, ActionTrigger::shortcut); }));
    hotKeys.setWindowRecordHotKeyTapEvent(whileAlive([this] { recordWindow(ActionTrigger::shortcut); }));
    // The argument marks the call as coming from a shortcut, which keeps togglePopover() from
    // stopping a recording.
    hotKeys.setToggleMenuBarHotKeyTapEvent(whileAlive([this] { togglePopover(true); }));
    hotKeys.setCapturePreviousAreaHotKeyTapEvent(
        whileAlive([this] { capturePreviousSelection(ActionTrigger::shortcut); }));
    hotKeys.setSelectScreenAreaTapEvent(whileAlive([this] {
      if (ScreenCaptureSceneService* scene = screenshotController()) {
        scene->startSelectionAroundMouse(selectionAroundMouseSize);
      }
    }));
  }
  observers_.push_back(NotificationCenter::defaultCenter().addObserver(
      notifications::hotKeysSettingsWereUpdated, [alive = std::weak_ptr<int>(lifetime_), this](const Notification&) {
        if (alive.lock()) hotKeysSettingsWereUpdated();
      }));
}

void AppDelegateService::showPopoverAtLaunch() {
  if (isLaunchedAsLoginItem()) {
    // Not shown, but made (with the list of captures) a little after the
    // start, so that the first click on the icon only has to show it.
    MainQueue::asyncAfter(popoverPreparationDelay, whileAlive([this] { popover().prepareFirstShow(); }));
    return;
  }
  // The conditions for showing are tested when the delay is over, not now, so a capture begun in
  // the meantime still keeps the popover closed.
  MainQueue::asyncAfter(popoverAtLaunchDelay, whileAlive([this] { showPopoverUnasked(); }));
}

void AppDelegateService::showPopoverUnasked() {
  // A selection closes the popover as it starts (startAreaSelection()):
  // none opens over one.
  const bool capturing = screenshotSelectionStatus_ != ScreenshotSelectionStatus::noActivity ||
                         (screenshotController_ && screenshotController_->state() != ScreenCaptureState::hidden);
  // Two sources are needed: the status covers selections made with the selection tool, the scene's
  // state covers a session that is on screen. The member is read directly instead of through
  // screenshotController(), so that asking does not make a scene.
  if (capturing) {
    Log::info(QStringLiteral("The popover stays closed: a capture is in progress"));
    return;
  }
  const QWindow* focused = QGuiApplication::focusWindow();
  const QWindow* own = popover_ ? popover_->windowHandle() : nullptr;
  // focusWindow() is null when no window of the application has the keyboard, and that does not
  // stop the popover. The popover's own window does not count as another one. A modal widget
  // blocks it even without focus.
  if ((focused && focused != own) || QApplication::activeModalWidget()) {
    Log::info(QStringLiteral("The popover stays closed: another window of the app has the keyboard"));
    return;
  }
  showPopover();
}

// Writes the default only when the key is absent, so a false that the user has stored survives the
// next launch.
void AppDelegateService::storeTrueIfUnset(const QString& key) {
  UserDefaults& defaults = settings_->userDefaults();
  if (!defaults.contains(key)) defaults.setBool(key, true);
}

bool AppDelegateService::isLaunchedAsLoginItem() const {
  return components_.isLaunchedAsLoginItem && components_.isLaunchedAsLoginItem();
}

// A quit in the middle of a capture comes before the step that puts the tooltip delay back, and
// the long delay set at its start would stay in the system. That is why it is restored here too.
void AppDelegateService::terminate() {
  if (settings_->disableTooltipsBeforeCapture() && tooltipsDelayService_) {
    tooltipsDelayService_->restoreSystemDelay();
  }
  analytics_->track(ActionType::quitApp);
}

void AppDelegateService::refreshProfileAndSuperProperties() {
  if (!profileUpdateService_) return;
  // The result is not looked at: the super properties are sent after a failed update as well. The
  // reply is moved to the main queue, and the service is tested for being alive only there.
  profileUpdateService_->updateProfile([alive = std::weak_ptr<int>(lifetime_), this](const Result<ProfileResponse>&) {
    MainQueue::async([alive, this] {
      if (alive.lock()) analytics_->sendSuperProperties();
    });
  });
}

void AppDelegateService::showScreenRecordingPermissionCardIfSignedIn() {
  if (!isSignedIn()) return;
  if (onboarding_) onboarding_->showScreenRecordingPermissionCardIfNeeded();
}

void AppDelegateService::accountStoreDidLoad() {
  showScreenRecordingPermissionCardIfSignedIn();
  refreshProfileAndSuperProperties();
  // A popover made before the stored key was read holds the login view. It is swapped for the list
  // only if it still shows that view and a key has turned up; in other cases the content stays,
  // and nothing is made just for this.
  if (popover_ && loginViewController_ && isSignedIn() && popover_->contentView() == loginViewController_) {
    popover_->setContentView(menuBarScene().viewController());
  }
}

// Signed in means no more than that a token is stored; no request is made to check it.
bool AppDelegateService::isSignedIn() const { return userStore_->authToken().has_value(); }

// ---------------------------------------------------------------- capture commands

void AppDelegateService::trackWithTrigger(ActionType action, ActionTrigger trigger) {
  analytics_->track(action, {{ActionProperty::actionTrigger, actionTriggerText(trigger)}});
}

// Makes the scene on the first call and returns the same one afterwards. The result is null when
// there is no maker or the maker gave nothing, so callers have to test it.
ScreenCaptureSceneService* AppDelegateService::screenshotController() {
  if (!screenshotController_ && components_.makeScreenCaptureScene) {
    screenshotController_ = components_.makeScreenCaptureScene();
  }
  return screenshotController_.get();
}

// Does nothing while signed out. The mode is set to screenshot before the selection starts, so a
// mode left over from an earlier recording does not apply to this capture.
void AppDelegateService::captureAreaFromHotKey() {
  if (!isSignedIn()) return;
  trackWithTrigger(ActionType::selectScreenArea, ActionTrigger::shortcut);
  inputSettings_->setCaptureModeType(CaptureModeType::screenshot);
  startAreaSelection(std::nullopt);
  if (onboarding_) {
    if (QWidget* window = onboarding_->initialWindowIfMade()) window->close();
  }
}

// Takes an area capture from request to clean-up. The status is set first and blocks further
// selections; then the popover closes, icons and tooltips are dealt with, and the capture itself
// is queued. A given rectangle, as from capturePreviousSelection(), is passed on to the selection
// tool; the other callers pass none.
void AppDelegateService::startAreaSelection(const std::optional<QRectF>& rect) {
  if (screenshotSelectionStatus_ != ScreenshotSelectionStatus::noActivity) {
    Log::debug(QStringLiteral("Can't select screenshot area as another selection action is being performed now"));
    return;
  }
  screenshotSelectionStatus_ = ScreenshotSelectionStatus::screenshotAreaIsBeingSelected;
  // The popover is transient: it closes at the first click elsewhere, and a
  // selection over it would capture it. The overlay bypasses the window
  // manager, so no focus change closes it here: close it now.
  closePopover();
  // Both effects are undone by restoreAfterSelection(), which tests the same settings and
  // services, so a change to one of these conditions needs the same change there.
  if (settings_->hideCursorButtonsBeforeCapture() && desktopService_) desktopService_->hideIcons();
  if (settings_->disableTooltipsBeforeCapture() && tooltipsDelayService_) tooltipsDelayService_->setLongDelay();

  MainQueue::async(whileAlive([this, rect] {
    // Each way out of the capture has to call this while the service is alive. A path that skipped
    // it would leave the status set, and startAreaSelection() and captureWindow() would refuse
    // every later request.
    auto finish = [this] {
      restoreAfterSelection();
      screenshotSelectionStatus_ = ScreenshotSelectionStatus::noActivity;
    };
    if (!selectionTool_) {
      Log::debug(QStringLiteral("No selection tool is part of this build"));
      finish();
      return;
    }
    selectionTool_->captureScreenshot(
        SelectionScreenshotInfo{rect}, selectionSoundEnabled(*settings_),
        [alive = std::weak_ptr<int>(lifetime_), this, finish](const CaptureResult<SelectionScreenshotResult>& result) {
          if (!alive.lock()) return;
          if (result.ok()) {
            handleAreaSelectionResult(result.value().image, result.value().rect);
          } else if (const auto* error = result.errorAs<SelectionToolError>();
                     error && error->kind == SelectionToolError::Kind::userCancelled) {
            // Cancelling is the user's own choice, so it is logged without an alert and goes on to
            // the same clean-up as a success.
            Log::debug(QStringLiteral("User cancelled screenshot capture"));
          } else {
            // The selection is over before the alert waits for its button:
            // the next capture need not wait for it.
            finish();
            alertsPresenterService_->presentError(result.errorDescription());
            return;
          }
          finish();
        });
  }));
  // The capture above is only queued, so the editors are deactivated before the selection tool
  // starts.
  if (imageEditorService_) imageEditorService_->deactivateEditors();
}

void AppDelegateService::handleAreaSelectionResult(const QImage& image, const std::optional<QRectF>& rect) {
  ScreenCaptureSceneService* scene = screenshotController();
  // A scene that is already showing a selection keeps it: the new result is dropped whole, with no
  // stored rectangle and no notification.
  if (scene && scene->state() == ScreenCaptureState::selection) return;
  if (scene) scene->start({image, rect, std::nullopt, 0, ScreenshotTrigger::CLI});
  if (rect && previousSelectionService_) {
    // The area is stored rounded outwards to whole numbers, so capturing it again covers at least
    // what was captured now. The screen is cleared along with it, or one stored earlier would be
    // paired with a rectangle it does not belong to.
    previousSelectionService_->setPreviousSelectionRect(integral(*rect));
    previousSelectionService_->setPreviousSelectionScreen(std::nullopt);
  }
  // Without a rectangle an empty value is posted, and didCaptureScreenshot() recognizes it by its
  // type and returns.
  NotificationCenter::defaultCenter().post(notifications::didCaptureScreenshot, rect ? QVariant(*rect) : QVariant());
}

// Runs after the result has been handled, so the state read here is the one the scene has after
// its start. If a session has just opened, the icons are left to it; after a cancel or an error
// with the scene hidden, they come back here.
void AppDelegateService::restoreAfterSelection() {
  if (settings_->disableTooltipsBeforeCapture() && tooltipsDelayService_) tooltipsDelayService_->restoreSystemDelay();
  if (settings_->hideCursorButtonsBeforeCapture() && desktopService_) {
    // While the session shows a selection the icons stay covered: the
    // session uncovers them when it returns to hidden.
    ScreenCaptureSceneService* scene = screenshotController();
    if (!scene || scene->state() == ScreenCaptureState::hidden) desktopService_->showIcons();
  }
}

// Window counterpart of startAreaSelection(), guarded by the same status. A refused request is
// neither tracked nor closes the popover, as both come after the guard. The shortcut passes false
// for closePopover and the menu passes true; the parameter hides the method of that name, hence
// the explicit this below.
void AppDelegateService::captureWindow(bool closePopover, ActionTrigger trigger) {
  if (screenshotSelectionStatus_ != ScreenshotSelectionStatus::noActivity) {
    Log::debug(QStringLiteral("Can't select window as another selection action is being performed now"));
    return;
  }
  trackWithTrigger(ActionType::selectWindow, trigger);
  screenshotSelectionStatus_ = ScreenshotSelectionStatus::windowIsBeingSelected;
  if (closePopover) this->closePopover();
  if (settings_->disableTooltipsBeforeCapture() && tooltipsDelayService_) tooltipsDelayService_->setLongDelay();

  MainQueue::async(whileAlive([this] {
    auto finish = [this] {
      if (settings_->disableTooltipsBeforeCapture() && tooltipsDelayService_) {
        tooltipsDelayService_->restoreSystemDelay();
      }
      screenshotSelectionStatus_ = ScreenshotSelectionStatus::noActivity;
    };
    if (!selectionTool_) {
      Log::debug(QStringLiteral("No selection tool is part of this build"));
      finish();
      return;
    }
    selectionTool_->captureWindow(
        selectionSoundEnabled(*settings_), selectionWindowShadowEnabled(*settings_),
        [alive = std::weak_ptr<int>(lifetime_), this, finish](const CaptureResult<QImage>& result) {
          if (!alive.lock()) return;
          if (result.ok()) {
            // Success does the work of finish() in two parts: the tooltip delay goes back before
            // the captured window opens, and the status is freed only after the opening call has
            // returned, so no second selection can begin during it.
            if (settings_->disableTooltipsBeforeCapture() && tooltipsDelayService_) {
              tooltipsDelayService_->restoreSystemDelay();
            }
            if (captureWindowsService_) captureWindowsService_->openCapturedWindow(result.value());
            screenshotSelectionStatus_ = ScreenshotSelectionStatus::noActivity;
            return;
          }
          if (const auto* error = result.errorAs<SelectionToolError>();
              error && error->kind == SelectionToolError::Kind::userCancelled) {
            Log::debug(QStringLiteral("User cancelled window capture"));
          } else {
            alertsPresenterService_->presentError(result.errorDescription());
          }
          finish();
        });
  }));
}

void AppDelegateService::recordWindow(ActionTrigger trigger) {
  ScreenCaptureSceneService* scene = screenshotController();
  if (!scene || !windowPickerManager_) return;
  // Recording does not use the selection status. It relies on the scene being hidden and the
  // picker being idle, and a second request during either is ignored without being tracked.
  if (scene->state() != ScreenCaptureState::hidden ||
      windowPickerManager_->listeningState() != WindowPickerManagerListeningState::notListening) {
    return;
  }
  trackWithTrigger(ActionType::recordWindow, trigger);
  windowPickerManager_->startListening(
      [alive = std::weak_ptr<int>(lifetime_), this](const std::optional<SystemWindow>& window) {
        if (alive.lock()) windowPicked(window);
      });
}

void AppDelegateService::windowPicked(const std::optional<SystemWindow>& window) {
  // Listening ends before anything else, even when no window was picked: recordWindow() refuses to
  // start while the picker still listens.
  if (windowPickerManager_) windowPickerManager_->stopListening();
  if (!window) return;
  // The screen is looked for in three steps: the one for the window's frame, then the main one,
  // then the first in the list. With no screen at all the pick is dropped.
  std::optional<Screen> screen = screenCaptureHelper_->screenForRect(window->frame);
  if (!screen) screen = screenCaptureHelper_->mainScreen();
  if (!screen) {
    const QList<Screen> screens = screenCaptureHelper_->screenProvider()->screens();
    if (!screens.isEmpty()) screen = screens.first();
  }
  if (!screen) return;
  // Only the screenshot mode is replaced, because it can't record; another mode chosen before,
  // such as gif, is kept.
  if (inputSettings_->captureModeType() == CaptureModeType::screenshot) {
    inputSettings_->setCaptureModeType(CaptureModeType::screencast);
  }
  ScreenCaptureSceneService* scene = screenshotController();
  if (!scene) return;
  scene->showSelection(*screen, window->frame);
  if (scene->hasSelectionController()) {
    // The old state must be read before setState() replaces it, since stateDidChange() is told
    // which state was left. Without a selection controller the state is not touched.
    const ScreenCaptureState oldState = scene->state();
    scene->setState(ScreenCaptureState::selection);
    scene->stateDidChange(oldState);
  }
}

// The request is tracked even when no earlier area is stored; a selection starts only if there is
// one.
void AppDelegateService::capturePreviousSelection(ActionTrigger trigger) {
  trackWithTrigger(ActionType::capturePreviousSelection, trigger);
  if (!previousSelectionService_) return;
  if (const std::optional<QRectF> rect = previousSelectionService_->previousSelectionRect()) startAreaSelection(rect);
}

// The editors' key events are switched off only while this call lasts. startAreaSelection() queues
// the capture and returns, so they are on again by the time the selection tool is called.
void AppDelegateService::selectScreenArea() {
  if (imageEditorService_) imageEditorService_->setEnableBecomeKeyEvents(false);
  closePopover();
  trackWithTrigger(ActionType::selectScreenArea, ActionTrigger::shortcut);
  startAreaSelection(std::nullopt);
  if (imageEditorService_) imageEditorService_->setEnableBecomeKeyEvents(true);
}

void AppDelegateService::hotKeysSettingsWereUpdated() {
  // Shortcuts that are switched off stay unregistered when their settings change.
  if (hotKeyService_ && hotKeyService_->hotKeysEnabled()) hotKeyService_->registerHotKeys();
}

void AppDelegateService::didCaptureScreenshot(const Notification& notification) {
  if (notification.object.typeId() != QMetaType::QRectF) return;
  const QRectF rect = notification.object.toRectF();
  // A missing flag counts as an unfinished tutorial, so the onboarding steps below also run for a
  // new user whose store has no such key.
  if (userStore_->storage().boolForKey(QStringLiteral("finishedTutorial")).value_or(false)) return;
  if (!onboarding_) return;
  if (QWidget* window = onboarding_->initialWindowIfMade()) window->close();
  if (QWidget* window = onboarding_->currentWindow()) window->close();
  const CaptureModeType mode = inputSettings_->captureModeType();
  // The card is tied to the captured rectangle and appears only in the two recording modes. After
  // captureAreaFromHotKey(), which sets the screenshot mode, the windows are closed and no card
  // follows.
  if (mode == CaptureModeType::screencast || mode == CaptureModeType::gif) onboarding_->showCaptureModesCard(rect);
}

// ---------------------------------------------------------------- popover

const std::shared_ptr<StatusItem>& AppDelegateService::statusItem() {
  if (!statusItem_) {
    statusItem_ = components_.makeStatusItem();
    statusItem_->setLength(variableStatusItemLength);
  }
  return statusItem_;
}

MenuBarScene& AppDelegateService::menuBarScene() {
  // The service is handed over twice because it is the delegate of both the list and the settings
  // menu.
  if (!menuBarController_) menuBarController_ = components_.makeMenuBarController(*this, *this);
  return *menuBarController_;
}

// The view is made once and kept, which lets accountStoreDidLoad() tell by comparing pointers
// whether the popover is showing it.
QWidget* AppDelegateService::loginView() {
  if (!loginViewController_) loginViewController_ = components_.makeLoginViewController(*this);
  return loginViewController_;
}

Popover& AppDelegateService::popover() {
  if (!popover_) {
    // The list is made along with the popover even if the login view is shown first.
    MenuBarScene& list = menuBarScene();
    popover_ = components_.makePopover();
    popover_->setShouldClose([this] { return popoverShouldClose(); });
    if (dragDropService_) {
      popover_->setDropHandler([this](const QMimeData& data) { return dragDropService_->performDragOperation(&data); });
    }
    // The choice between list and login view is made only here, at the making. Later changes of
    // account have to replace the content themselves, as loginWithKey(), logout() and
    // accountStoreDidLoad() do.
    popover_->setContentView(isSignedIn() ? list.viewController() : loginView());
  }
  return *popover_;
}

// Never makes a popover just to close it. The menu bar controller can be used below without a test
// of its own, because listShowsModalWindow() is true only when it exists.
void AppDelegateService::closePopover() {
  if (!popover_) return;
  // A sheet over the list does not outlive the popover: it ends as Cancel.
  if (popover_->isShown() && listShowsModalWindow()) menuBarController_->cancelModalWindow();
  popover_->close();
}

// A sheet counts only while the list is the popover's content; with the login view in place the
// answer is false.
bool AppDelegateService::listShowsModalWindow() const {
  return popover_ && menuBarController_ && popover_->contentView() == menuBarController_->viewController() &&
         menuBarController_->modalWindowPresented();
}

void AppDelegateService::showPopover() {
  Popover& shown = popover();
  // Returning here keeps a popover that is already open from being tracked as opened again and
  // from another round of refreshing.
  if (shown.isShown()) return;
  analytics_->track(ActionType::openMenuBar);
  refreshProfileAndSuperProperties();
  if (pelligActionsService_) pelligActionsService_->reloadActions();
  const std::shared_ptr<StatusItem>& item = statusItem();
  // The popover is placed by the button's geometry, so without a button there is nowhere to show
  // it.
  if (!item || !item->hasButton()) return;
  shown.show(item->buttonGeometry(), settings_->animateMenuBarAppearance());
}

// Clicking the icon while the popover is open first takes the focus away, which closes it, and
// only then delivers the click. Without the reopenGuard interval that same click would open it
// again.
void AppDelegateService::togglePopoverPressed() {
  // The click that took focus from the popover closed it already.
  if (popover_ && popover_->closedTransientlyWithin(reopenGuard)) return;
  togglePopover(false);
}

// Recording comes first, if the setting for it is on: a click stops the screencast, a shortcut is
// only logged, and neither goes on to the popover. With the setting off, or in another state, the
// popover is closed if shown and opened if not.
void AppDelegateService::togglePopover(bool fromHotKey) {
  ScreenCaptureSceneService* scene = screenshotController();
  if (scene && scene->state() == ScreenCaptureState::recording && settings_->stopScreencastOnMenuBarItem()) {
    if (fromHotKey) {
      Log::debug(QStringLiteral("Can't toggle popover because of screencast recording."));
    } else {
      scene->stopScreencast();
    }
    return;
  }
  if (popover_ && popover_->isShown()) {
    // While the list asks something in a sheet, the popover stays and the
    // sheet comes to the front.
    if (listShowsModalWindow()) {
      menuBarController_->raiseModalWindow();
      return;
    }
    popover_->close();
    return;
  }
  showPopover();
}

// The popover asks this through the function set in popover(); false keeps it open as long as the
// list has a sheet up.
bool AppDelegateService::popoverShouldClose() const { return !listShowsModalWindow(); }

// ---------------------------------------------------------------- account

void AppDelegateService::loginWithKey(const Notification& notification) {
  if (notification.object.typeId() != QMetaType::QString) return;
  const QString key = notification.object.toString();
  Log::notice(QStringLiteral("Authorization key received: %1. Logging in...").arg(Log::masked(key)));
  // If the store refuses the key the sign-in ends here, and the popover keeps the view it had.
  if (!userStore_->setAuthToken(key)) return;
  if (profileUpdateService_) profileUpdateService_->updateProfile();
  popover().setContentView(menuBarScene().viewController());
  // The token arrives from outside, perhaps while the user is busy, so the list is put in place in
  // any case but shown only if no capture or other window of the app stands in the way.
  showPopoverUnasked();
  showScreenRecordingPermissionCardIfSignedIn();
}

void AppDelegateService::logout() {
  // The token goes first, so that the super properties and a popover made below already see a
  // signed-out user.
  userStore_->setAuthToken(std::nullopt);
  userStore_->storage().remove(QStringLiteral("email"));
  analytics_->sendSuperProperties();
  popover().setContentView(loginView());
  showPopover();
}

// Builds the sign-in address from the base, or returns nothing if the result is not a full web
// address. Spaces around the base and slashes at its end are removed first, so one ending in
// "api//" gives "api/redirect/".
std::optional<QUrl> AppDelegateService::signInPageUrl(const QString& baseApiUrl) {
  const QUrl url(withoutTrailingSlashes(baseApiUrl.trimmed()) + QStringLiteral("/redirect/"), QUrl::StrictMode);
  // The host test is needed besides isValid(): an empty base leaves just "/redirect/", which
  // parses as a relative address but leads nowhere.
  if (!url.isValid() || url.host().isEmpty() ||
      (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http"))) {
    return std::nullopt;
  }
  return url;
}

void AppDelegateService::didTapLogin() {
  const std::optional<QUrl> page = signInPageUrl(components_.baseApiUrl);
  // The address is tested before the popover closes, so with an unusable one the login view stays
  // open.
  if (!page) {
    Log::error(QStringLiteral("The sign-in page address is not valid: %1").arg(components_.baseApiUrl));
    return;
  }
  closePopover();
  // The pending sign-in is begun before the browser opens, so it is already in place when the page
  // answers.
  PendingSignIn(settings_->userDefaults()).begin();
  if (!components_.openUrl(*page)) Log::error(QStringLiteral("Can't open the sign-in page in the browser"));
}

void AppDelegateService::didTapPrivacy() {
  closePopover();
  // The test of the address comes first, so an invalid one never reaches openUrl; both failures
  // end in the same log entry.
  if (!components_.privacyPolicyUrl.isValid() || !components_.openUrl(components_.privacyPolicyUrl)) {
    Log::error(QStringLiteral("Can't open the privacy policy in the browser"));
  }
}

// ---------------------------------------------------------------- windows

void AppDelegateService::openSettings() {
  // A window that is still open is reused and brought up again, so there is at most one at a time.
  if (!settingsWindow_) {
    auto* window = new QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    window->setObjectName(QStringLiteral("SettingsWindow"));
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(qtTrId("main_settings_window_title"));
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    // With no maker, or one that returns null, the window still opens, only without content.
    if (components_.makeSettingsContent) {
      if (QWidget* content = components_.makeSettingsContent()) layout->addWidget(content);
    }
    window->resize(500, 420);
    // Closing the window deletes it and drops the reference with it; the
    // next opening builds a new window.
    settingsWindow_ = window;
  }
  analytics_->track(ActionType::openSettings);
  presentWindow(*settingsWindow_);
}

void AppDelegateService::openSettingsFromMenu() {
  closePopover();
  openSettings();
}

void AppDelegateService::capturePreviousSelectionFromMenu() { capturePreviousSelection(ActionTrigger::contextMenu); }

void AppDelegateService::captureWindowFromMenu() { captureWindow(true, ActionTrigger::contextMenu); }

void AppDelegateService::recordWindowFromMenu() {
  // The popover closes before recordWindow() tests whether it can start, so it closes even when
  // the request is then ignored.
  closePopover();
  recordWindow(ActionTrigger::contextMenu);
}

void AppDelegateService::checkForUpdates() {
  // Without an updater the command does nothing.
  if (updater_) updater_->checkForUpdates();
}

}  // namespace kelvo
