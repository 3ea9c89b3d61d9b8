/*
 * Builds the list of container keys from the constants in the header, in an order written out by
 * hand.
 */
#include "core/service_keys.h"

namespace kelvo {

QStringList service_keys::all() {
  // Nothing ties this list to the declarations, so a newly declared key appears in the result only
  // once it is added here too. The order differs from the header's: ocrCacheService follows
  // ocrItemsService there but screencastScene here. Each call builds a new list whose strings
  // share their text with the constants, so a caller may change its copy freely.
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
          copyRestoredFilesService, screenshotCaptureService, selectionToolService,
          screencastScene,         ocrCacheService,          pictureDecoratorService,
          screenCapturesService,   gifConversionSettingsService, webcamSceneMakerService,
          tutorialService,         permissionsSceneService,  videoEditorService,
          screencastActionsWindowService, afterRecordingFlowService};
}

}  // namespace kelvo
