/*
 * Gives the names under which services are registered in the container and resolved from it. The
 * code that registers a factory and the code that asks for the service use the same constant, so a
 * misspelled name fails to compile instead of stopping the program when the key is resolved.
 * Registration pairs a key with an interface type, as registerCoreServices() does; the constants
 * themselves carry no type. The list returned by all() is written out separately and does not
 * follow from these declarations.
 */
#pragma once

#include <QString>
#include <QStringList>

namespace kelvo {

// Every key of the service container. Resolving a key that has no factory
// registered stops the program with the key in the message.
namespace service_keys {
// Being inline, this is one object for the whole program however many source files include the
// header, and it is initialised before an ordinary static object defined after the include.
// QStringLiteral lays out the text at compile time, so copying a key allocates nothing. The other
// constants have the same form, each with a text equal to its own name.
inline const QString directoriesService = QStringLiteral("directoriesService");
inline const QString localFilesService = QStringLiteral("localFilesService");
inline const QString userAccountStoreService = QStringLiteral("userAccountStoreService");
inline const QString apiSettingsService = QStringLiteral("apiSettingsService");
inline const QString apiService = QStringLiteral("apiService");
inline const QString shareURLHelperService = QStringLiteral("shareURLHelperService");
inline const QString autoLoginService = QStringLiteral("autoLoginService");
inline const QString dockService = QStringLiteral("dockService");
inline const QString profileUpdateService = QStringLiteral("profileUpdateService");
// registerCoreServices() binds this key to Settings, whose factory passes on the link domain and
// the container besides the defaults store.
inline const QString settingsService = QStringLiteral("settingsService");
// Settings looks up its input settings under this key when its fourth migration runs, so a factory
// has to be registered by then.
inline const QString inputSettingsService = QStringLiteral("inputSettingsService");
inline const QString hotkeySettingsService = QStringLiteral("hotkeySettingsService");
inline const QString devicePermissionService = QStringLiteral("devicePermissionService");
inline const QString analyticsService = QStringLiteral("analyticsService");
inline const QString statusItemService = QStringLiteral("statusItemService");
inline const QString screenCaptureHelperService = QStringLiteral("screenCaptureHelperService");
inline const QString pasteboardHelperService = QStringLiteral("pasteboardHelperService");
inline const QString screenCaptureActionsService = QStringLiteral("screenCaptureActionsService");
inline const QString shareService = QStringLiteral("shareService");
inline const QString screenCaptureStoreService = QStringLiteral("screenCaptureStoreService");
inline const QString thumbnailsService = QStringLiteral("thumbnailsService");
inline const QString userNotificationsService = QStringLiteral("userNotificationsService");
inline const QString captureDevicesService = QStringLiteral("captureDevicesService");
inline const QString alertsPresenterService = QStringLiteral("alertsPresenterService");
inline const QString tempFilesService = QStringLiteral("tempFilesService");
inline const QString tooltipsDelayService = QStringLiteral("tooltipsDelayService");
inline const QString textRecognizerService = QStringLiteral("textRecognizerService");
inline const QString globalHotKeysService = QStringLiteral("globalHotKeysService");
inline const QString ocrItemsService = QStringLiteral("ocrItemsService");
inline const QString ocrCacheService = QStringLiteral("ocrCacheService");
// The key is in the plural, but the interface behind it is SelectionPresetService, in the
// singular.
inline const QString selectionPresetsService = QStringLiteral("selectionPresetsService");
// Registered for the interface MenuItemsHelperService and created as a MenuItemWithShortcutHelper:
// here the key follows the implementing class, not the interface.
inline const QString menuItemWithShortcutHelper = QStringLiteral("menuItemWithShortcutHelper");
inline const QString previousSelectionService = QStringLiteral("previousSelectionService");
inline const QString desktopHideIconsService = QStringLiteral("desktopHideIconsService");
inline const QString pelligActionService = QStringLiteral("pelligActionService");
inline const QString onboardingService = QStringLiteral("onboardingService");
inline const QString gifConverterFlowService = QStringLiteral("gifConverterFlowService");
inline const QString gifConversionSettingsService = QStringLiteral("gifConversionSettingsService");
inline const QString imageEditorService = QStringLiteral("imageEditorService");
inline const QString pasteboardInputService = QStringLiteral("pasteboardInputService");
inline const QString fileStorageService = QStringLiteral("fileStorageService");
inline const QString permissionsHelperService = QStringLiteral("permissionsHelperService");
inline const QString captureWindowsService = QStringLiteral("captureWindowsService");
inline const QString shareStatesService = QStringLiteral("shareStatesService");
inline const QString copyRestoredFilesService = QStringLiteral("copyRestoredFilesService");
inline const QString screenshotCaptureService = QStringLiteral("screenshotCaptureService");
inline const QString screenshotWritingQueue = QStringLiteral("screenshotWritingQueue");
inline const QString selectionToolService = QStringLiteral("selectionToolService");
// The ScreencastScene behind this key holds its handlers and its output weakly, so whoever passes
// them in must keep them alive for the length of a recording.
inline const QString screencastScene = QStringLiteral("screencastScene");
inline const QString pictureDecoratorService = QStringLiteral("pictureDecoratorService");
// The popover tutorial and the permissions window.
inline const QString tutorialService = QStringLiteral("tutorialService");
inline const QString permissionsSceneService = QStringLiteral("permissionsSceneService");
inline const QString screenCapturesService = QStringLiteral("screenCapturesService");
inline const QString webcamSceneMakerService = QStringLiteral("webcamSceneMakerService");
inline const QString videoEditorService = QStringLiteral("videoEditorService");
inline const QString screencastActionsWindowService = QStringLiteral("screencastActionsWindowService");
inline const QString afterRecordingFlowService = QStringLiteral("afterRecordingFlowService");

// All of them, in catalogue order.
QStringList all();
}  // namespace service_keys

}  // namespace kelvo
