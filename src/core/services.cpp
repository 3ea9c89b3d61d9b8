/*
 * Ties container keys to the interfaces and concrete classes of the program's core. Each
 * registration hands the container a lambda that makes the object, so constructor arguments such
 * as the standard defaults store are fetched when that lambda runs. Classes that need other
 * services receive the container itself and can look them up there, which leaves the registrations
 * without an order among themselves. The configuration contributes just the link domain, for the
 * settings.
 */
#include "core/services.h"

#include "core/alerts_presenter.h"
#include "core/analytics.h"
#include "core/directories_manager.h"
#include "core/file_storage.h"
#include "core/input_settings.h"
#include "core/local_files_manager.h"
#include "core/menu_item_with_shortcut_helper.h"
#include "core/pasteboard_helper.h"
#include "core/permissions_helper.h"
#include "core/screen_capture_helper.h"
#include "core/service_configuration.h"
#include "core/service_keys.h"
#include "core/settings.h"
#include "core/temp_files_manager.h"
#include "core/tooltips_delay_helper.h"
#include "platform/container/container.h"
#include "platform/defaults/user_defaults.h"

namespace kelvo {

void registerCoreServices(Container& container, const ServiceConfiguration& configuration) {
  using namespace service_keys;
  // The template argument is the interface that callers see; the concrete class is named only
  // inside the lambda, so it can be exchanged here alone.
  container.registerFactory<AlertsPresenterService>(alertsPresenterService,
                                                    [] { return std::make_shared<AlertsPresenter>(); });

  // Preferences and file locations.
  container.registerFactory<SettingsService>(settingsService, [&container, domain = configuration.linkDomain] {
    // The domain is copied into the lambda because `configuration` is a reference that may be gone
    // once registration is over; the container is captured by reference and must still exist
    // whenever the factory runs.
    return std::make_shared<Settings>(domain, UserDefaults::standard(), container);
  });
  // The connected capture devices are listed inside the lambda, so they are those present when the
  // input settings are made, not those at registration.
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

  // Analytics and system helpers.
  container.registerFactory<AnalyticsService>(analyticsService,
                                              [&container] { return std::make_shared<Analytics>(container); });
  container.registerFactory<PasteboardHelperService>(
      pasteboardHelperService, [&container] { return std::make_shared<PasteboardHelper>(container); });
  container.registerFactory<TooltipsDelayService>(
      tooltipsDelayService, [] { return std::make_shared<TooltipsDelayHelper>(UserDefaults::standard()); });
  container.registerFactory<PermissionsHelperService>(permissionsHelperService,
                                                      [] { return std::make_shared<PermissionsHelper>(); });

  // The app-group folder the share executable hands files over in.
  container.registerFactory<FileStorageService>(fileStorageService, [] { return std::make_shared<FileStorage>(); });

  // The menu items that show the stored shortcuts.
  container.registerFactory<MenuItemsHelperService>(
      menuItemWithShortcutHelper, [&container] { return std::make_shared<MenuItemWithShortcutHelper>(container); });
}

}  // namespace kelvo
