#include "app/service_catalogue.h"

#include "app/alerts_presenter.h"
#include "app/auto_login.h"
#include "app/directories_manager.h"
#include "app/dock_manager.h"
#include "app/input_settings.h"
#include "app/local_files_manager.h"
#include "app/screen_capture_helper.h"
#include "app/service_keys.h"
#include "app/settings.h"
#include "app/temp_files_manager.h"
#include "build_config.h"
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
  auto value = [](const char* name, const char* fallback) {
    const QString fromEnvironment = qEnvironmentVariable(name);
    return fromEnvironment.isEmpty() ? QString::fromUtf8(fallback) : fromEnvironment;
  };
  return {value("KELVO_API_URL", KELVO_DEFAULT_API_URL), value("KELVO_LINK_DOMAIN", KELVO_DEFAULT_LINK_DOMAIN)};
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
      inputSettingsService, [] { return std::make_shared<InputSettings>(UserDefaults::standard()); });
  container.registerFactory<DirectoriesService>(directoriesService,
                                                [&container] { return std::make_shared<DirectoriesManager>(container); });
  container.registerFactory<TempFilesService>(tempFilesService, [] { return std::make_shared<TempFilesManager>(); });
  container.registerFactory<LocalFilesService>(localFilesService, [] { return std::make_shared<LocalFilesManager>(); });

  // Capture file naming and screens.
  container.registerFactory<ScreenCaptureHelperService>(
      screenCaptureHelperService, [&container] { return std::make_shared<ScreenCaptureHelper>(container); });
}

}  // namespace kelvo
