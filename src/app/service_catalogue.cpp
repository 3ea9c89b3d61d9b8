#include "app/service_catalogue.h"

#include "app/alerts_presenter.h"
#include "app/analytics.h"
#include "app/auto_login.h"
#include "app/directories_manager.h"
#include "app/dock_manager.h"
#include "app/environment_helper.h"
#include "app/file_storage.h"
#include "app/input_settings.h"
#include "app/local_files_manager.h"
#include "app/pasteboard_helper.h"
#include "app/permissions_helper.h"
#include "app/screen_capture_helper.h"
#include "app/service_keys.h"
#include "app/settings.h"
#include "app/status_item_manager.h"
#include "app/temp_files_manager.h"
#include "app/user_account_store.h"
#include "app/user_notifications_manager.h"
#include "app/tooltips_delay_helper.h"
#include "build_config.h"
#include "capture/capture_windows_manager.h"
#include "capture/capture_devices_manager.h"
#include "capture/cli_selection_tool.h"
#include "capture/custom_selection_tool.h"
#include "capture/desktop_hide_icons_manager.h"
#include "capture/previous_selection_manager.h"
#include "capture/screenshot_capturer.h"
#include "capture/selection_presets_manager.h"
#include "hotkeys/global_hot_keys_manager.h"
#include "hotkeys/hot_key_settings.h"
#include "app/menu_item_with_shortcut_helper.h"
#include "library/copy_restored_files_manager.h"
#include "library/pasteboard_input_manager.h"
#include "library/screen_capture_store.h"
#include "library/screen_captures_manager.h"
#include "library/ocr_items_manager.h"
#include "library/text_recognizer.h"
#include "library/thumbnails_creator.h"
#include "onboarding/device_permission_manager.h"
#include "platform/container/container.h"
#include "platform/logging/log.h"

namespace kelvo {

QStringList service_keys::all() {
  return {directoriesService,      localFilesService,        userAccountStoreService,
          apiSettingsService,      apiService,               shareURLHelperService,
          autoLoginService,        dockService,              profileUpdateService,
          settingsService,         inputSettingsService,     hotkeySettingsService,
          devicePermissionService, analyticsService,         statusItemService,
          screenCaptureHelperService, pasteboardHelperService, screenCaptureActionsService,
          shareService,            screenCaptureStoreService, thumbnailsService,
          userNotificationsService, captureDevicesService,   alertsPresenterService,
          tempFilesService,        tooltipsDelayService,     textRecognizerService,
          globalHotKeysService,    ocrItemsService,          selectionPresetsService,
          menuItemWithShortcutHelper, previousSelectionService, desktopHideIconsService,
          pelligActionService,     onboardingService,        gifConverterFlowService,
          imageEditorService,      pasteboardInputService,   fileStorageService,
          permissionsHelperService, captureWindowsService,   shareStatesService,
          copyRestoredFilesService, screenshotCaptureService, selectionToolService};
}

ServiceConfiguration ServiceConfiguration::fromEnvironment() {
  return {EnvironmentHelper::apiUrl(), EnvironmentHelper::linkDomain()};
}

QString requireConfiguredValue(const QString& value, const QString& message) {
  if (value.trimmed().isEmpty()) fatalError(message);
  return value;
}

void registerServices(Container& container, const ServiceConfiguration& configuration) {
  using namespace service_keys;
  container.registerFactory<AutoLoginService>(autoLoginService, [] { return std::make_shared<AutoLogin>(); });
  container.registerFactory<DockService>(dockService, [] { return std::make_shared<DockManager>(); });
  container.registerFactory<AlertsPresenterService>(alertsPresenterService,
                                                    [] { return std::make_shared<AlertsPresenter>(); });

  // Preferences and file locations.
  container.registerFactory<SettingsService>(settingsService, [&container, domain = configuration.linkDomain] {
    return std::make_shared<Settings>(domain, UserDefaults::standard(), container);
  });
  container.registerFactory<InputSettingsService>(
      inputSettingsService,
      [] { return std::make_shared<InputSettings>(UserDefaults::standard(), systemConnectedCaptureDevices()); });
  container.registerFactory<DirectoriesService>(directoriesService,
                                                [&container] { return std::make_shared<DirectoriesManager>(container); });
  container.registerFactory<TempFilesService>(tempFilesService, [] { return std::make_shared<TempFilesManager>(); });
  container.registerFactory<LocalFilesService>(localFilesService, [] { return std::make_shared<LocalFilesManager>(); });

  // Capture file naming and screens.
  container.registerFactory<ScreenCaptureHelperService>(
      screenCaptureHelperService, [&container] { return std::make_shared<ScreenCaptureHelper>(container); });

  // Analytics and system helpers. The shortcut menu items
  // (menuItemWithShortcutHelper) come with the hot-key settings they read.
  container.registerFactory<AnalyticsService>(analyticsService,
                                              [&container] { return std::make_shared<Analytics>(container); });
  container.registerFactory<PasteboardHelperService>(
      pasteboardHelperService, [&container] { return std::make_shared<PasteboardHelper>(container); });
  container.registerFactory<TooltipsDelayService>(
      tooltipsDelayService, [] { return std::make_shared<TooltipsDelayHelper>(UserDefaults::standard()); });
  container.registerFactory<PermissionsHelperService>(permissionsHelperService,
                                                      [] { return std::make_shared<PermissionsHelper>(); });

  // Capture library: the capture store and the recordings restored at launch.
  container.registerFactory<ScreenCaptureStoreService>(screenCaptureStoreService,
                                                       [&container] { return ScreenCaptureStore::create(container); });
  container.registerFactory<CopyRestoredFilesService>(copyRestoredFilesService, [&container] {
    return std::make_shared<CopyRestoredFilesManager>(std::make_shared<ScreenCapturesManager>(container), container);
  });

  // Text recognition: the recogniser behind every OCR feature, and the
  // index of the captures' texts that the capture list searches.
  container.registerFactory<TextRecognizerService>(textRecognizerService,
                                                   [&container] { return std::make_shared<TextRecognizer>(container); });
  container.registerFactory<OCRItemsService>(ocrItemsService,
                                             [&container] { return OCRItemsManager::create(container); });

  // Pasteboard and shared-folder intake: pastes into the capture list and the
  // app-group folder the share executable hands files over in.
  container.registerFactory<PasteboardInputService>(
      pasteboardInputService, [&container] { return std::make_shared<PasteboardInputManager>(container); });
  container.registerFactory<FileStorageService>(fileStorageService, [] { return std::make_shared<FileStorage>(); });

  // Thumbnails and user notifications: previews of capture files, and the
  // notifications posted to the desktop's notification server.
  container.registerFactory<ThumbnailsService>(thumbnailsService, [] { return std::make_shared<ThumbnailsCreator>(); });
  container.registerFactory<UserNotificationsService>(
      userNotificationsService, [&container] { return std::make_shared<UserNotificationsManager>(container); });

  // Hot keys: the stored shortcut of every action, the global capture hot
  // keys made from them, and the menu items that show them.
  container.registerFactory<HotKeySettingsService>(
      hotkeySettingsService, [] { return std::make_shared<HotKeySettings>(UserDefaults::standard()); });
  container.registerFactory<GlobalHotKeysService>(
      globalHotKeysService, [&container] { return std::make_shared<GlobalHotKeysManager>(container); });
  container.registerFactory<MenuItemsHelperService>(
      menuItemWithShortcutHelper, [&container] { return std::make_shared<MenuItemWithShortcutHelper>(container); });

  // Start-up service: the status item and the account the popover signs in
  // with (its API key in the keychain).
  container.registerFactory<StatusItemService>(statusItemService, [] { return std::make_shared<StatusItemManager>(); });
  container.registerFactory<UserAccountStoreService>(userAccountStoreService,
                                                     [] { return std::make_shared<UserAccountStore>(); });

  // Screenshot capture and the selection tool: whole-display grabs, and the
  // program's own overlay and window picker behind the selection service.
  container.registerFactory<ScreenshotCaptureService>(screenshotCaptureService,
                                                      [] { return std::make_shared<ScreenshotCapturer>(); });
  container.registerFactory<SelectionToolService>(selectionToolService, [] {
    return std::make_shared<CLISelectionTool>(std::make_shared<CustomSelectionTool>());
  });

  // Selection presets and the previous selection: the preset in force and
  // the last completed area selection, both process-wide.
  container.registerFactory<SelectionPresetService>(selectionPresetsService,
                                                    [] { return std::make_shared<SelectionPresetsManager>(); });
  container.registerFactory<PreviousSelectionService>(previousSelectionService,
                                                      [] { return std::make_shared<PreviousSelectionManager>(); });

  // Desktop icon cover and window capture: the covers laid over the desktop
  // before a capture, and the captured windows handed to the image editor.
  container.registerFactory<DesktopHideIconsService>(desktopHideIconsService,
                                                     [] { return std::make_shared<DesktopHideIconsManager>(); });
  container.registerFactory<CaptureWindowsService>(
      captureWindowsService, [&container] { return std::make_shared<CaptureWindowsManager>(container); });

  // Device permissions: camera and microphone consent, asked for by the
  // capture scene (its delegate, set when a scene is made).
  container.registerFactory<DevicePermissionService>(devicePermissionService,
                                                     [] { return std::make_shared<DevicePermissionManager>(); });

  // Capture devices: the cameras and microphones offered as recording
  // inputs, listed on their own queue.
  container.registerFactory<CaptureDevicesService>(captureDevicesService,
                                                   [] { return std::make_shared<CaptureDevicesManager>(); });
}

}  // namespace kelvo
