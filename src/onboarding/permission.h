#pragma once

#include "platform/permissions/device_authorization.h"

#include <QColor>
#include <QString>

#include <memory>
#include <optional>

namespace kelvo {

class Permission;
class PrivacyAccess;
class PrivacySettingsPresenter;

// Told when a permission's state may have changed. Main thread.
class PermissionDelegate {
 public:
  virtual ~PermissionDelegate() = default;
  // A request the user answered has finished: the row is to be refreshed.
  virtual void permissionDidChange(Permission& permission) = 0;
  // The consent was withdrawn: the row is to be refreshed and the user told.
  virtual void permissionDidReset(Permission& permission) = 0;
};

// One consent the program depends on, as the permissions window shows it:
// its state in words, a status colour, the action button's title, and the
// action. Every property reads the state anew. Consents cannot be
// withdrawn on Linux (there is no consent store), so no permission offers a
// reset. Own by a shared_ptr (answers that arrive later check that the
// permission still exists). Main thread.
class Permission : public std::enable_shared_from_this<Permission> {
 public:
  struct Backends {
    std::shared_ptr<DeviceAuthorization> devices;
    std::shared_ptr<PrivacyAccess> privacy;
    std::shared_ptr<PrivacySettingsPresenter> settings;
  };

  explicit Permission(QString title, Backends backends);
  virtual ~Permission() = default;

  // Not owned; its owner outlives the permission.
  void setDelegate(PermissionDelegate* delegate) { delegate_ = delegate; }
  PermissionDelegate* delegate() const { return delegate_; }

  // A new UUID for every permission made.
  const QString& id() const { return id_; }
  const QString& title() const { return title_; }
  virtual QString statusDescription() const = 0;
  virtual QColor statusColor() const = 0;
  virtual QString buttonTitle() const = 0;
  virtual void handleAction() = 0;
  virtual void reset() {}
  virtual bool canReset() const { return false; }

  static QColor grayColor();
  static QColor redColor();
  static QColor greenColor();

 protected:
  void openPrivacySettings(const std::optional<QString>& anchor);

  Backends backends_;

 private:
  QString id_;
  QString title_;
  PermissionDelegate* delegate_ = nullptr;
};

// Camera or microphone: the state is the device's authorization status.
class CaptureDevicePermission : public Permission {
 public:
  CaptureDevicePermission(QString title, CaptureMediaType mediaType, Backends backends);

  const std::optional<QString>& privacySettingsAnchor() const { return privacySettingsAnchor_; }
  QString statusDescription() const override;
  QColor statusColor() const override;
  QString buttonTitle() const override;
  // Not asked yet: ask, then refresh the row whatever the answer; else tell
  // where access comes from.
  void handleAction() override;

 private:
  DeviceAuthorizationStatus status() const;

  const CaptureMediaType mediaType_;
  std::optional<QString> privacySettingsAnchor_;
};

// Screen recording or input monitoring: granted or not, for the whole
// session.
class TwoOptionsPermission : public Permission {
 public:
  TwoOptionsPermission(QString title, QString anchor, Backends backends);

  QString statusDescription() const override;
  QColor statusColor() const override;
  QString buttonTitle() const override;
  // Granted: tell where it comes from. Else ask; a refusal tells where it
  // comes from and then explains in an alert.
  void handleAction() override;

 protected:
  virtual bool preflight() const = 0;
  virtual bool request() = 0;

 private:
  const QString anchor_;
};

class ScreenRecordingPermission final : public TwoOptionsPermission {
 public:
  explicit ScreenRecordingPermission(Backends backends);

 protected:
  bool preflight() const override;
  bool request() override;
};

class InputMonitoringPermission final : public TwoOptionsPermission {
 public:
  explicit InputMonitoringPermission(Backends backends);

 protected:
  bool preflight() const override;
  bool request() override;
};

class CameraPermission final : public CaptureDevicePermission {
 public:
  explicit CameraPermission(Backends backends);
};

class MicrophonePermission final : public CaptureDevicePermission {
 public:
  explicit MicrophonePermission(Backends backends);
};

}  // namespace kelvo
