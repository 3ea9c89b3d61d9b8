/*
 * Carries out what the user picks in a capture session's toolbars and menus: mode, quality
 * settings, camera and microphone, annotation tool and colour. Mode and device choices go into
 * inputSettings_ first and are then pushed to the toolbars and the webcam scene. Switching a
 * device on takes two steps: selectCaptureDevice stores it and requests access, and
 * handleDevicePermissionResult later presents the webcam or switches the device off again. Code
 * that can resume after the scene is gone holds a weak reference to lifetime_ and checks it before
 * touching members.
 */
#include "capture/screen_capture_scene.h"

#include "capture/capture_settings_action.h"
#include "capture/screen_capture_scene_toolbars_manager.h"
#include "controls/main_thread_check.h"
#include "core/alerts_presenter.h"
#include "core/capture_devices_service.h"
#include "core/device_permission_service.h"
#include "core/humanized.h"
#include "core/input_settings.h"
#include "core/screencast_scene.h"
#include "core/settings.h"
#include "core/timer_before_recording_manager.h"
#include "core/webcam_scene.h"
#include "platform/logging/log.h"

#include <QApplication>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>

namespace kelvo {

namespace {

CaptureSettingKey settingKey(CaptureDeviceType type) {
  return type == CaptureDeviceType::video ? CaptureSettingKey::videoInput : CaptureSettingKey::audioInput;
}

// "Camera" or "Microphone", as the permission alert names the device.
QString deviceName(CaptureDeviceType type) {
  return type == CaptureDeviceType::video ? QStringLiteral("Camera") : QStringLiteral("Microphone");
}

// "Video" or "Audio": the type's kind word with its first letter in upper
// case for the current locale.
QString capitalizedKindWord(CaptureDeviceType type) {
  const QString word = rawValue(type);
  return QLocale().toUpper(word.left(1)) + word.mid(1);
}

// A modal alert with one "Ok" button; returns when it is closed.
void presentModalAlert(const QString& message, const QString& informativeText) {
  // QMessageBox is a widget and needs a QApplication. Under a plain QCoreApplication, or with no
  // application object, the cast gives null, and the message goes to the log without its
  // informative text.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
    Log::error(QStringLiteral("No alert can be shown without windows: ") + message);
    return;
  }
  QMessageBox alert;
  alert.setIcon(QMessageBox::Warning);
  alert.setText(message);
  alert.setInformativeText(informativeText);
  alert.addButton(QStringLiteral("Ok"), QMessageBox::AcceptRole);
  alert.setWindowModality(Qt::ApplicationModal);
  // exec() runs a nested event loop, so other handlers run before it returns and may even destroy
  // the scene that asked for the alert.
  alert.exec();
}

}  // namespace

// ---------------------------------------------------------------- delegates

ScreenCaptureScene::DevicePermissionDelegation::DevicePermissionDelegation(
    const OptionalInjected<DevicePermissionService>& injected, DevicePermissionServiceDelegate* delegate)
    : service(injected.get()) {
  // An absent service is allowed and leaves nothing registered. Otherwise the delegate has to
  // outlive this object, whose destructor ends the registration.
  if (service) service->setDelegate(delegate);
}

// Unregisters the delegate so that the service does not call into a scene that has been destroyed.
ScreenCaptureScene::DevicePermissionDelegation::~DevicePermissionDelegation() {
  if (service) service->setDelegate(nullptr);
}

// Uses shared_ptr's aliasing constructor: the result counts references on lifetime_ but points at
// this scene. Locking it keeps the token alive, not the scene, and releasing it never deletes the
// scene.
std::weak_ptr<ToolbarDelegate> ScreenCaptureScene::toolbarDelegate() {
  // Shares the scene's lifetime token, so it expires when the scene goes.
  return std::shared_ptr<ToolbarDelegate>(lifetime_, static_cast<ToolbarDelegate*>(this));
}

// Built like toolbarDelegate(). The cast comes first because the address of this base inside the
// scene may differ from `this`.
std::weak_ptr<RecordButtonViewControllerDelegate> ScreenCaptureScene::recordButtonDelegate() {
  return std::shared_ptr<RecordButtonViewControllerDelegate>(lifetime_,
                                                             static_cast<RecordButtonViewControllerDelegate*>(this));
}

std::weak_ptr<SelectionHeaderViewControllerDelegate> ScreenCaptureScene::selectionHeaderDelegate() {
  return std::shared_ptr<SelectionHeaderViewControllerDelegate>(
      lifetime_, static_cast<SelectionHeaderViewControllerDelegate*>(this));
}

void ScreenCaptureScene::selectionHeaderDidPressPin() { pinSelection(false); }

// Gathers the toolbars that exist, the embedded one first, so the result may be empty. The
// pointers are borrowed from their controllers and are meant for immediate use, not for keeping.
std::vector<ScreenCaptureSceneToolbarWindow*> ScreenCaptureScene::toolbarWindows() const {
  std::vector<ScreenCaptureSceneToolbarWindow*> toolbars;
  if (embeddedToolbarWindowController_) toolbars.push_back(embeddedToolbarWindowController_.get());
  if (toolbarWindowController_) toolbars.push_back(toolbarWindowController_.get());
  return toolbars;
}

// ---------------------------------------------------------------- modes

void ScreenCaptureScene::toolbarDidSelectMode(CaptureModeType mode) {
  // Picking the current mode again changes nothing, so the webcam is not presented a second time.
  if (mode == inputSettings_->captureModeType()) return;
  inputSettings_->setCaptureModeType(mode);

  if (mode == CaptureModeType::screenshot) {
    // Nothing here clears the stored camera, so switching to another mode can present the same one
    // again through the branch below.
    if (webcamScene_) webcamScene_->removeWebcam();
    if (ocrToolbarWindowController_) ocrToolbarWindowController_->setOCRButtonHidden(false);
  } else {
    // The live screen shows through for the recording.
    if (selectionController_ && selectionController_->initialImageMode() == InitialImageMode::full) {
      selectionController_->removeFrozenImage();
    }
    if (const std::optional<CaptureDevice> camera = inputSettings_->device(CaptureDeviceType::video);
        camera && webcamScene_) {
      webcamScene_->presentWebcam(*camera);
    }
    if (ocrToolbarWindowController_) ocrToolbarWindowController_->setOCRButtonHidden(true);
  }

  // Both the window environment and its toolbars manager may be absent; the mode has then still
  // been stored and applied to the scene.
  if (ScreenCaptureSceneToolbarsManager* toolbars = environment_.windows ? environment_.windows->toolbarsManager() : nullptr) {
    toolbars->selectModeInToolbars(mode);
    toolbars->updateRecordButtonsForMode(mode);
  }
  Log::info(QStringLiteral("The capture session is in the %1 mode").arg(rawValue(mode)));
}

// The value belonging to the action's kind is dereferenced without a check, so an action must
// carry the value its kind promises.
void ScreenCaptureScene::settingsMenuDidSelect(const CaptureSettingsAction& action) {
  switch (action.kind()) {
    case CaptureSettingsAction::Kind::selectScreenshotQuality:
      inputSettings_->setScreenshotQuality(*action.screenshotSize());
      break;
    case CaptureSettingsAction::Kind::selectInput: {
      const CaptureSettingsAction::SelectInput input = *action.input();
      // Takes the same path as the toolbar's toggle, so a device picked in the menu also goes
      // through the access request and updates the toolbars.
      selectCaptureDevice(input.device, input.type);
      break;
    }
    case CaptureSettingsAction::Kind::selectVideoFormat:
      inputSettings_->setVideoFormat(*action.videoFormat());
      break;
    case CaptureSettingsAction::Kind::selectVideoQuality:
      inputSettings_->setVideoQuality(*action.videoQuality());
      break;
  }
}

// ---------------------------------------------------------------- devices

void ScreenCaptureScene::toolbarDidToggleInput(CaptureDeviceType type) {
  // On or off is judged by the stored device, not by how a button looks: a stored device means
  // this press switches the input off.
  if (inputSettings_->device(type)) {
    selectCaptureDevice(std::nullopt, type);
    return;
  }
  if (!captureDevicesService_) {
    Log::error(QStringLiteral("This build has no capture devices to switch the %1 input on").arg(rawValue(type)));
    return;
  }
  // The answer may arrive after the scene is gone. The callback therefore captures a weak token
  // beside `this` and uses `this` only once the token has locked.
  captureDevicesService_->fetchDefaultDevice(
      CaptureDevicesService::mediaType(type),
      [alive = std::weak_ptr<int>(lifetime_), this, type](const std::optional<CaptureDevice>& device) {
        if (!alive.lock()) return;
        selectCaptureDevice(device, type);
        if (!device && environment_.alerts) {
          environment_.alerts->presentError(capitalizedKindWord(type) + QStringLiteral(" input device is not found"));
        }
      });
}

// Brings the stored device, the toolbars and the webcam in line with a new choice; an empty device
// switches the input off. Devices are compared by uniqueID alone, and an unchanged choice returns
// early, so picking the same device twice requests access once.
void ScreenCaptureScene::selectCaptureDevice(const std::optional<CaptureDevice>& device, CaptureDeviceType type) {
  const std::optional<CaptureDevice> current = inputSettings_->device(type);
  if (!current && !device) return;
  if (current && device && current->uniqueID == device->uniqueID) return;

  // Stored before access is requested, because handleDevicePermissionResult reads the camera back
  // from the settings.
  inputSettings_->setDevice(device ? std::optional<QString>(device->uniqueID) : std::nullopt, settingKey(type));

  // Stays false when the input is switched off, which is what the toolbars are then told.
  bool isOn = false;
  bool grantedWithoutAsking = false;
  if (device) {
    if (devicePermissionsService_) {
      // False only when access was denied before; the outcome follows
      // through the delegate either way.
      isOn = devicePermissionsService_->requestAccess(type);
    } else {
      // Nobody to ask: the device is used as it is.
      isOn = true;
      grantedWithoutAsking = true;
    }
  } else if (type == CaptureDeviceType::video && webcamScene_) {
    webcamScene_->removeWebcam();
  }

  if (ScreenCaptureSceneToolbarsManager* toolbars = environment_.windows ? environment_.windows->toolbarsManager() : nullptr) {
    toolbars->setInputStateInToolbars(type, isOn);
  }
  // Without a service no delegate call will follow, so the granted outcome is delivered here,
  // after the toolbars have been updated. For video this presents the webcam.
  if (grantedWithoutAsking) handleDevicePermissionResult(type, true);
}

// Lowers the session's windows until handleDevicePermissionResult raises them, so each start has
// to be followed by a result.
void ScreenCaptureScene::devicePermissionRequestWillStart() {
  checkMainThread("ScreenCaptureScene::devicePermissionRequestWillStart");
  // The system prompt must not be covered by the session's windows.
  setIsFloating(false);
}

void ScreenCaptureScene::handleDevicePermissionResult(CaptureDeviceType type, bool granted) {
  checkMainThread("ScreenCaptureScene::handleDevicePermissionResult");
  setIsFloating(true);
  if (!granted) {
    // This local copy can still be tested after the scene is destroyed, whereas reading lifetime_
    // itself would touch a dead object.
    const std::weak_ptr<int> alive = lifetime_;
    presentPermissionAlert(type);
    // The alert ran the event loop: the scene may be gone.
    if (!alive.lock()) return;
    selectCaptureDevice(std::nullopt, type);
    // selectCaptureDevice returns before its own webcam removal when no camera is stored, so the
    // removal here does not depend on it.
    if (type == CaptureDeviceType::video && webcamScene_) webcamScene_->removeWebcam();
    return;
  }
  // A granted microphone needs nothing more: its choice and its toolbar state were set by
  // selectCaptureDevice.
  if (type != CaptureDeviceType::video) return;
  // The result carries only the type, so the camera comes from the settings. If it was switched
  // off while the prompt was open, nothing is presented.
  if (const std::optional<CaptureDevice> camera = inputSettings_->device(CaptureDeviceType::video);
      camera && webcamScene_) {
    webcamScene_->presentWebcam(*camera);
  }
}

void ScreenCaptureScene::presentPermissionAlert(CaptureDeviceType type) {
  setIsFloating(false);
  const QString name = deviceName(type);
  const QString message = QStringLiteral("Enable ") + name + QStringLiteral(" access in System Preferences.");
  const QString informative = QStringLiteral("You have previously denied ") + name +
                              QStringLiteral(" access.\nGo to System Preferences > Security & Privacy, in the Privacy tab select ") +
                              name + QStringLiteral("\nand enable access for Kelvo.");
  const std::weak_ptr<int> alive = lifetime_;
  // When permissionAlert_ is set it replaces the message box and receives the same two texts.
  if (permissionAlert_) {
    permissionAlert_(message, informative);
  } else {
    presentModalAlert(message, informative);
  }
  // Raising the windows touches members, so it is skipped if the scene went away during the alert.
  if (alive.lock()) setIsFloating(true);
}

// ---------------------------------------------------------------- annotation

void ScreenCaptureScene::annotationMenuDidSelectMode(AnnotationMode mode) {
  annotationMode_ = mode;
  // The tool also becomes the default in the settings, and picking one switches annotation on if
  // it was off.
  settings_->setDefaultAnnotationMode(mode);
  setIsAnnotationModeEnabled(true);
}

// The menu handler leaves the toolbars alone, so this variant also marks the tool in each existing
// toolbar.
void ScreenCaptureScene::selectAnnotationMode(AnnotationMode mode) {
  annotationMenuDidSelectMode(mode);
  for (ScreenCaptureSceneToolbarWindow* toolbar : toolbarWindows()) toolbar->selectAnnotationTool(mode);
}

// Picking a colour switches annotation on if needed and marks the current tool in the toolbars
// before the position goes to the annotation window.
void ScreenCaptureScene::annotationMenuDidSelectColor(int position) {
  if (!isAnnotationModeEnabled_) setIsAnnotationModeEnabled(true);
  const AnnotationMode mode = annotationMode();
  for (ScreenCaptureSceneToolbarWindow* toolbar : toolbarWindows()) toolbar->selectAnnotationTool(mode);
  if (annotationWindowController_) annotationWindowController_->selectAnnotationColor(position);
}

void ScreenCaptureScene::didChangeAnnotationColor(const AnnotationColor& color) {
  // The bottom toolbar first, then the embedded one.
  if (toolbarWindowController_) toolbarWindowController_->setSelectedColor(color.color);
  if (embeddedToolbarWindowController_) embeddedToolbarWindowController_->setSelectedColor(color.color);
}

void ScreenCaptureScene::annotationSettingsDidChange(const std::vector<AnnotationColor>& colors) {
  const QList<AnnotationColor> list(colors.begin(), colors.end());
  for (ScreenCaptureSceneToolbarWindow* toolbar : toolbarWindows()) {
    toolbar->updateColors(list);
    // front() on an empty vector is undefined, so an empty list replaces the colours but leaves
    // the selected one untouched.
    if (!colors.empty()) toolbar->setSelectedColor(colors.front().color);
  }
}

void ScreenCaptureScene::didBeginTextEditing() {
  isEditingText_ = true;
  // The toolbar's single-letter keys must not catch what is typed.
  if (toolbarWindowController_) toolbarWindowController_->clearHotKeys();
}

void ScreenCaptureScene::didEndTextEditing() {
  isEditingText_ = false;
  // Only a toolbar that is shown holds its keys: a session already ended
  // registers nothing.
  if (toolbarWindowController_ && selectionController_) toolbarWindowController_->registerHotKeys();
}

void ScreenCaptureScene::toggleAnnotationMode() {
  // Turning it off resets both toolbars' tool rows.
  setIsAnnotationModeEnabled(!isAnnotationModeEnabled_);
}

}  // namespace kelvo
