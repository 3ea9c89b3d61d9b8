/*
 * Derives an authorization status from the device folders and, for audio, a callable that reports
 * session inputs. The default constructor takes the folders from the environment and the media
 * layer's listing as that callable; the other lets the caller supply them. Status is worked out
 * anew on each call, and a request only reduces it to a bool.
 */
#include "platform/permissions/device_authorization.h"

#include "platform/media/camera_session.h"
#include "platform/media/media_input_devices.h"
#include "platform/permissions/capture_access.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QThread>

namespace kelvo {
namespace {

QString folderFromEnvironment(const char* name, const QString& fallback) {
  const QString value = qEnvironmentVariable(name);
  // A variable set to an empty string counts as unset.
  return value.isEmpty() ? fallback : value;
}

bool hasVideoNode(const QString& folder) {
  // Keep this pattern equal to the one in CaptureAccess::cameraAllowed(), or denied and restricted
  // get mixed up.
  static const QRegularExpression videoNode(QStringLiteral("^video\\d+$"));
  const QStringList entries = QDir(folder).entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot);
  for (const QString& entry : entries) {
    if (videoNode.match(entry).hasMatch()) return true;
  }
  return false;
}

// The sound server's inputs, as the media layer lists them; read only on the
// main thread of a running application, where that listing lives.
bool mediaSystemHasAudioInput() {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() != app->thread()) return false;
  return !MediaInputDevices::system()->devices(media_type::audio).isEmpty();
}

}  // namespace

SystemDeviceAuthorization::SystemDeviceAuthorization()
    : SystemDeviceAuthorization(folderFromEnvironment("KELVO_VIDEO_DEVICE_FOLDER", QStringLiteral("/dev")),
                                folderFromEnvironment("KELVO_SOUND_DEVICE_FOLDER", QStringLiteral("/dev/snd")),
                                mediaSystemHasAudioInput) {}

SystemDeviceAuthorization::SystemDeviceAuthorization(QString videoDeviceFolder, QString soundDeviceFolder,
                                                     SessionAudioInputs sessionAudioInputs)
    : videoDeviceFolder_(std::move(videoDeviceFolder)),
      soundDeviceFolder_(std::move(soundDeviceFolder)),
      sessionAudioInputs_(std::move(sessionAudioInputs)) {}

DeviceAuthorizationStatus SystemDeviceAuthorization::authorizationStatus(CaptureMediaType mediaType) const {
  if (mediaType == CaptureMediaType::video) {
    // The test-pattern camera is always there to be opened.
    if (test_pattern_camera::isListed() || CaptureAccess::cameraAllowed(videoDeviceFolder_)) {
      return DeviceAuthorizationStatus::authorized;
    }
    // With only video0 present and access to it refused, the result is denied; without any video
    // node it is restricted.
    return hasVideoNode(videoDeviceFolder_) ? DeviceAuthorizationStatus::denied : DeviceAuthorizationStatus::restricted;
  }
  // The session is asked only when no capture node is accessible. The null test matters because
  // calling an empty std::function throws.
  if (CaptureAccess::microphoneAllowed(soundDeviceFolder_) || (sessionAudioInputs_ && sessionAudioInputs_())) {
    return DeviceAuthorizationStatus::authorized;
  }
  return DeviceAuthorizationStatus::restricted;
}

void SystemDeviceAuthorization::requestAccess(CaptureMediaType mediaType, Answer answer) {
  // Denied and restricted both become false; the answer runs before this call returns.
  const bool granted = authorizationStatus(mediaType) == DeviceAuthorizationStatus::authorized;
  if (answer) answer(granted);
}

}  // namespace kelvo
