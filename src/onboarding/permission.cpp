/*
 * Turns four system consents into words, a colour and an action for the permissions window.
 * Nothing is cached: each property asks the backends again, so a change made elsewhere shows at
 * the next read. Camera and microphone work from a device status with four values, screen
 * recording and input monitoring from a yes-or-no preflight. Depending on that state, the action
 * requests access or opens the privacy settings. Work that follows later runs on the main queue
 * and holds the permission weakly, which needs a shared_ptr as its owner.
 */
#include "onboarding/permission.h"

#include "onboarding/privacy_settings_presenter.h"
#include "platform/dispatch/main_queue.h"
#include "platform/permissions/privacy_access.h"

#include <QUuid>

namespace kelvo {

// ------------------------------------------------------------- permission

Permission::Permission(QString title, Backends backends)
    : backends_(std::move(backends)), id_(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()), title_(std::move(title)) {
  // Each backend left null gets its default independently, so a caller may supply just one. The
  // other methods use these pointers without a null check.
  if (!backends_.devices) backends_.devices = std::make_shared<SystemDeviceAuthorization>();
  if (!backends_.privacy) backends_.privacy = PrivacyAccess::system();
  if (!backends_.settings) backends_.settings = PrivacySettingsPresenter::system();
}

QColor Permission::grayColor() { return {0x8e, 0x8e, 0x93}; }
QColor Permission::redColor() { return {0xff, 0x3b, 0x30}; }
QColor Permission::greenColor() { return {0x34, 0xc7, 0x59}; }

void Permission::openPrivacySettings(const std::optional<QString>& anchor) {
  backends_.settings->openPrivacySettings(anchor);
}

// ------------------------------------------------------- capture devices

CaptureDevicePermission::CaptureDevicePermission(QString title, CaptureMediaType mediaType, Backends backends)
    : Permission(title, std::move(backends)), mediaType_(mediaType), privacySettingsAnchor_(title) {}

DeviceAuthorizationStatus CaptureDevicePermission::status() const {
  return backends_.devices->authorizationStatus(mediaType_);
}

QString CaptureDevicePermission::statusDescription() const {
  switch (status()) {
    case DeviceAuthorizationStatus::notDetermined: return QStringLiteral("Not granted");
    case DeviceAuthorizationStatus::restricted: return QStringLiteral("Restricted");
    case DeviceAuthorizationStatus::denied: return QStringLiteral("Denied");
    case DeviceAuthorizationStatus::authorized: return QStringLiteral("Granted");
  }
  // Reached only if the status holds a value outside the four cases.
  return QStringLiteral("Unknown");
}

// Restricted and denied share red although their texts differ; gray stands for both an undecided
// and an unknown status.
QColor CaptureDevicePermission::statusColor() const {
  switch (status()) {
    case DeviceAuthorizationStatus::notDetermined: return grayColor();
    case DeviceAuthorizationStatus::restricted:
    case DeviceAuthorizationStatus::denied: return redColor();
    case DeviceAuthorizationStatus::authorized: return greenColor();
  }
  return grayColor();
}

QString CaptureDevicePermission::buttonTitle() const {
  return status() == DeviceAuthorizationStatus::notDetermined ? QStringLiteral("Request access")
                                                              : QStringLiteral("Open settings");
}

// buttonTitle() tests the same condition, so change both together or the button will announce one
// thing and do another.
void CaptureDevicePermission::handleAction() {
  if (status() != DeviceAuthorizationStatus::notDetermined) {
    // The anchor is a copy of the title, so renaming "Camera" or "Microphone" also changes the
    // anchor passed to the settings.
    openPrivacySettings(privacySettingsAnchor_);
    return;
  }
  // Weak, so a pending request does not keep the permission alive. Without an owning shared_ptr
  // the pointer is empty and the delegate is not told.
  std::weak_ptr<Permission> weak = weak_from_this();
  backends_.devices->requestAccess(mediaType_, [weak](bool) {
    // Delegates are called on the main thread, so the answer hops there first. Its value is
    // ignored because the status is read anew when the row is rebuilt.
    MainQueue::async([weak] {
      auto self = weak.lock();
      if (self && self->delegate()) self->delegate()->permissionDidChange(*self);
    });
  });
}

// ------------------------------------------------------------ two options

TwoOptionsPermission::TwoOptionsPermission(QString title, QString anchor, Backends backends)
    : Permission(std::move(title), std::move(backends)), anchor_(std::move(anchor)) {}

QString TwoOptionsPermission::statusDescription() const {
  return preflight() ? QStringLiteral("Granted") : QStringLiteral("Not granted");
}

QColor TwoOptionsPermission::statusColor() const { return preflight() ? greenColor() : grayColor(); }

QString TwoOptionsPermission::buttonTitle() const {
  return preflight() ? QStringLiteral("Open settings") : QStringLiteral("Request access");
}

void TwoOptionsPermission::handleAction() {
  if (preflight()) {
    openPrivacySettings(anchor_);
    return;
  }
  if (request()) return;
  std::weak_ptr<Permission> weak = weak_from_this();
  // Queued, so when handleAction() runs on the main thread the settings open first and the alert
  // follows. The presenter is captured by shared pointer and stays alive by itself; if the
  // permission has gone, the alert is dropped.
  MainQueue::async([weak, settings = backends_.settings] {
    auto self = weak.lock();
    if (!self) return;
    settings->showAlert(
        QStringLiteral("The access might have been already requested but not granted"),
        QStringLiteral("You will be redirected to Security & Privacy window. Please choose \"") + self->title() +
            QStringLiteral("\" and enable checkbox for Kelvo app"),
        QStringLiteral("Ok"));
  });
  openPrivacySettings(anchor_);
}

ScreenRecordingPermission::ScreenRecordingPermission(Backends backends)
    : TwoOptionsPermission(QStringLiteral("Screen recording"), QStringLiteral("ScreenRecording"), std::move(backends)) {}

bool ScreenRecordingPermission::preflight() const { return backends_.privacy->screenCapturePreflight(); }
bool ScreenRecordingPermission::request() { return backends_.privacy->requestScreenCaptureAccess(); }

InputMonitoringPermission::InputMonitoringPermission(Backends backends)
    : TwoOptionsPermission(QStringLiteral("Input Monitoring"), QStringLiteral("InputMonitoring"), std::move(backends)) {}

bool InputMonitoringPermission::preflight() const { return backends_.privacy->listenEventPreflight(); }
bool InputMonitoringPermission::request() { return backends_.privacy->requestListenEventAccess(); }

CameraPermission::CameraPermission(Backends backends)
    : CaptureDevicePermission(QStringLiteral("Camera"), CaptureMediaType::video, std::move(backends)) {}

MicrophonePermission::MicrophonePermission(Backends backends)
    : CaptureDevicePermission(QStringLiteral("Microphone"), CaptureMediaType::audio, std::move(backends)) {}

}  // namespace kelvo
