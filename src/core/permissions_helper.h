#pragma once

#include <QString>

namespace kelvo {

// What the desktop session lets the program do.
class PermissionsHelperService {
 public:
  virtual ~PermissionsHelperService() = default;

  // Whether the program may record the screen, that is read the pixels of
  // other programs' windows. Any thread.
  virtual bool hasScreenRecordingPermission() const = 0;

  // Asks the system to forget the user's consent for a capture service
  // ("Camera", "Microphone" or "ScreenCapture"). Returns whether anything
  // was reset.
  virtual bool resetPrivacyPermission(const QString& service) = 0;
};

// On X11 the screen may be recorded when a grab of the root window gives an
// image. Linux keeps no consent records to reset: resetting does nothing
// and says so.
class PermissionsHelper final : public PermissionsHelperService {
 public:
  bool hasScreenRecordingPermission() const override;
  bool resetPrivacyPermission(const QString& service) override;
};

}  // namespace kelvo
