#pragma once

#include "capture/window_picker.h"
#include "core/login_view_controller_delegate.h"
#include "core/main_settings_menu_manager_delegate.h"
#include "core/menu_bar_scene.h"
#include "core/menu_bar_view_controller_delegate.h"
#include "core/open_windows.h"
#include "core/optional_injected.h"
#include "platform/container/container.h"
#include "platform/notificationcenter/notification_center.h"
#include "platform/reactive/cancellable.h"

#include <QPointer>
#include <QRectF>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace kelvo {

enum class ActionType;
class AlertsPresenterService;
class AnalyticsService;
class CaptureWindowsService;
class CopyRestoredFilesService;
class DesktopHideIconsService;
class DragDropService;
class GlobalHotKeysService;
class HotKeySettingsService;
class ImageEditorService;
class InputSettingsService;
class OnboardingService;
class PelligActionsService;
class PermissionsHelperService;
class Popover;
class PreviousSelectionService;
class ProfileUpdateService;
class ScreenCaptureHelperService;
class ScreenCaptureSceneService;
class ScreenCaptureStoreService;
class SelectionToolService;
class SettingsService;
class ShareService;
class ShareStatesService;
class SoftwareUpdateController;
class StatusItem;
class StatusItemService;
class TooltipsDelayService;
class UserAccountStoreService;
class WindowPickerManager;

// Which selection is running, if any: area selection and window capture
// refuse to start while another one runs.
enum class ScreenshotSelectionStatus { noActivity, screenshotAreaIsBeingSelected, windowIsBeingSelected };

// How a capture command was started, as analytics is told ("Shortcut",
// "Context Menu").
enum class ActionTrigger { shortcut, contextMenu };

// The hub of the running program. The application delegate creates it once
// at launch and runs start(); from then on it owns the status item, the
// popover and its two contents, the settings window, the capture session and
// the window picker, and it receives the hot keys, the sign-in callback and
// the captured-screenshot notification. Main thread only.
//
// Services of subsystems that are not part of the build yet are taken when
// they are (OptionalInjected): until then the steps that need them are
// skipped, so the program runs with what it has.
class AppDelegateService final : public MenuBarViewControllerDelegate,
                                 public MainSettingsMenuManagerDelegate,
                                 public LoginViewControllerDelegate {
 public:
  // The parts that are objects rather than container services. Each has a
  // standard maker; tests put in their own.
  struct Components {
    std::function<std::shared_ptr<StatusItem>()> makeStatusItem;
    std::function<std::unique_ptr<Popover>()> makePopover;
    // The capture session, made on first use; none while it is not part of
    // the build.
    std::function<std::shared_ptr<ScreenCaptureSceneService>()> makeScreenCaptureScene;
    // The window picker, made with the service (not listening).
    std::function<std::unique_ptr<WindowPickerManager>()> makeWindowPicker;
    // The popover list (MenuBarSceneAssembler with a new view model).
    std::function<std::unique_ptr<MenuBarScene>(MenuBarViewControllerDelegate&, MainSettingsMenuManagerDelegate&)>
        makeMenuBarController;
    // The signed-out view (LoginViewController).
    std::function<QWidget*(LoginViewControllerDelegate&)> makeLoginViewController;
    // The settings window's content (SettingsTabbedViewController).
    std::function<QWidget*()> makeSettingsContent;
    std::function<std::unique_ptr<SoftwareUpdateController>()> makeUpdater;
    // Opens an address in the browser.
    std::function<bool(const QUrl&)> openUrl;
    // Whether the program was started as a login item (`--login-item`).
    std::function<bool()> isLaunchedAsLoginItem;
    // The browser sign-in page's base address and the privacy-policy page.
    QString baseApiUrl;
    QUrl privacyPolicyUrl;

    static Components standard();
  };

  // How long after start the popover opens.
  static constexpr std::chrono::milliseconds popoverAtLaunchDelay{500};
  // How long after a start at login the popover is made, hidden.
  static constexpr std::chrono::milliseconds popoverPreparationDelay{1000};
  // A click on the tray icon this soon after the popover closed because it
  // lost focus to that click does not open it again.
  static constexpr std::chrono::milliseconds reopenGuard{300};
  // The size around the pointer that the select-screen-area hot key selects.
  static constexpr QSizeF selectionAroundMouseSize{500, 200};

  explicit AppDelegateService(Container& container = Container::shared(), Components components = Components::standard());
  ~AppDelegateService() override;

  AppDelegateService(const AppDelegateService&) = delete;
  AppDelegateService& operator=(const AppDelegateService&) = delete;

  // --- start-up and termination

  // The start-up sequence; once, after the crash reports and the login item.
  void start();
  // When the program will quit.
  void terminate();
  bool isLaunchedAsLoginItem() const;

  // Signed in: the account store holds an API key.
  bool isSignedIn() const;

  // --- capture commands

  void captureAreaFromHotKey();
  void startAreaSelection(const std::optional<QRectF>& rect);
  void captureWindow(bool closePopover, ActionTrigger trigger);
  void recordWindow(ActionTrigger trigger);
  void windowPicked(const std::optional<SystemWindow>& window);
  void capturePreviousSelection(ActionTrigger trigger);
  void hotKeysSettingsWereUpdated();
  void didCaptureScreenshot(const Notification& notification);
  ScreenshotSelectionStatus screenshotSelectionStatus() const { return screenshotSelectionStatus_; }

  // MenuBarViewControllerDelegate
  void selectScreenArea() override;
  void showPopover() override;
  void closePopover() override;

  // --- popover, account and windows

  // The status button's action.
  void togglePopoverPressed();
  void togglePopover(bool fromHotKey);
  // Whether the popover shows the capture list with a modal window of it up.
  bool listShowsModalWindow() const;
  bool popoverShouldClose() const;
  void loginWithKey(const Notification& notification);
  void openSettings();

  // MainSettingsMenuManagerDelegate
  void openSettingsFromMenu() override;
  void capturePreviousSelectionFromMenu() override;
  void captureWindowFromMenu() override;
  void recordWindowFromMenu() override;
  void checkForUpdates() override;
  void logout() override;

  // LoginViewControllerDelegate
  void didTapLogin() override;
  void didTapPrivacy() override;

  // The sign-in page: the base address followed by "/redirect/"; none when
  // that is no web address.
  static std::optional<QUrl> signInPageUrl(const QString& baseApiUrl);

  // --- what it holds (made on first use)

  const std::shared_ptr<StatusItem>& statusItem();
  Popover& popover();
  bool hasPopover() const { return popover_ != nullptr; }
  QWidget* settingsWindow() const { return settingsWindow_; }
  QWidget* loginViewController() const { return loginViewController_; }
  MenuBarScene* menuBarController() const { return menuBarController_.get(); }
  SoftwareUpdateController* updater() const { return updater_.get(); }

 private:
  void connectServices();
  void setupStatusItem();
  void setupHotKeyHandlers();
  void showPopoverAtLaunch();
  // Shows the popover the user did not ask for (at the start, after a
  // sign-in handed back), unless a capture is in progress or another window
  // of the program has the keyboard: that one keeps it, and the popover
  // stays closed.
  void showPopoverUnasked();
  void storeTrueIfUnset(const QString& key);

  void handleAreaSelectionResult(const QImage& image, const std::optional<QRectF>& rect);
  void restoreAfterSelection();
  void trackWithTrigger(ActionType action, ActionTrigger trigger);
  void refreshProfileAndSuperProperties();
  void showScreenRecordingPermissionCardIfSignedIn();

  MenuBarScene& menuBarScene();
  QWidget* loginView();
  void accountStoreDidLoad();
  ScreenCaptureSceneService* screenshotController();
  // Runs `action` later on the main queue while this service still exists.
  std::function<void()> whileAlive(std::function<void()> action);

  Container& container_;
  Components components_;
  // Bound to this object's life; callbacks hold it weakly.
  std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);

  std::shared_ptr<StatusItem> statusItem_;
  // Taken at the first use, after the icon is up: making it asks the session
  // bus for the keychain.
  LazyInjected<UserAccountStoreService> userStore_;
  OptionalInjected<ProfileUpdateService> profileUpdateService_;
  Injected<SettingsService> settings_;
  Injected<InputSettingsService> inputSettings_;
  OptionalInjected<HotKeySettingsService> hotKeySettings_;
  Injected<AnalyticsService> analytics_;
  Injected<StatusItemService> statusItemService_;
  Injected<ScreenCaptureHelperService> screenCaptureHelper_;
  OptionalInjected<ShareService> shareService_;
  OptionalInjected<ShareStatesService> shareStatesService_;
  OptionalInjected<ScreenCaptureStoreService> screenCaptureStore_;
  OptionalInjected<PermissionsHelperService> permissionsService_;
  OptionalInjected<DesktopHideIconsService> desktopService_;
  OptionalInjected<OnboardingService> onboarding_;
  OptionalInjected<ImageEditorService> imageEditorService_;
  OptionalInjected<CaptureWindowsService> captureWindowsService_;
  OptionalInjected<PreviousSelectionService> previousSelectionService_;
  OptionalInjected<TooltipsDelayService> tooltipsDelayService_;
  Injected<AlertsPresenterService> alertsPresenterService_;
  OptionalInjected<GlobalHotKeysService> hotKeyService_;
  OptionalInjected<PelligActionsService> pelligActionsService_;
  OptionalInjected<CopyRestoredFilesService> copyRestoredFilesService_;
  OptionalInjected<SelectionToolService> selectionTool_;
  std::unique_ptr<WindowPickerManager> windowPickerManager_;
  std::unique_ptr<DragDropService> dragDropService_;
  std::unique_ptr<SoftwareUpdateController> updater_;
  std::shared_ptr<ScreenCaptureSceneService> screenshotController_;
  QPointer<QWidget> settingsWindow_;
  // Notices shown on their own (the keychain's memory fallback): those still
  // open go with this.
  OpenWindows notices_;
  QPointer<QWidget> loginViewController_;
  std::unique_ptr<MenuBarScene> menuBarController_;
  std::unique_ptr<Popover> popover_;
  ScreenshotSelectionStatus screenshotSelectionStatus_ = ScreenshotSelectionStatus::noActivity;

  std::vector<Cancellable> observers_;
};

}  // namespace kelvo
