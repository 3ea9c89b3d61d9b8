#pragma once

#include <QString>

#include <memory>
#include <optional>

namespace kelvo {

// Where a permission is granted. A Linux desktop has no privacy settings to
// open, so the user is told instead where the access comes from (the device
// nodes with their group and access rights, the sound server, the window
// system). Main thread.
class PrivacySettingsPresenter {
 public:
  virtual ~PrivacySettingsPresenter() = default;

  // `anchor` names the permission: "Camera", "Microphone", "ScreenRecording"
  // or "InputMonitoring"; none for all of them.
  virtual void openPrivacySettings(const std::optional<QString>& anchor) = 0;
  // A message with one button, not waited for.
  virtual void showAlert(const QString& message, const QString& informativeText, const QString& button) = 0;

  // Message boxes over the explanations below, each a presenter of its own
  // owner's: a box still open when its presenter goes goes with it.
  static std::shared_ptr<PrivacySettingsPresenter> system();
};

// What to tell about the permission `anchor` names, read from the session
// now: for the camera the video nodes under `videoDeviceFolder`, for the
// microphone the capture nodes under `soundDeviceFolder`.
QString privacyExplanation(const std::optional<QString>& anchor, const QString& videoDeviceFolder = QStringLiteral("/dev"),
                           const QString& soundDeviceFolder = QStringLiteral("/dev/snd"));

}  // namespace kelvo
