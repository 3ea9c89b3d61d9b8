#pragma once

#include <QString>

namespace kelvo {

// Launch at login through an XDG autostart entry whose command carries
// `--login-item`, so the started program knows how it was started.
class LoginItem {
 public:
  enum class Status { notRegistered, enabled };

  static QString defaultEntryPath();  // $XDG_CONFIG_HOME/autostart/kelvo.desktop
  static QString loginItemArgument() { return QStringLiteral("--login-item"); }

  explicit LoginItem(QString entryPath = defaultEntryPath(), QString program = {});

  // Enabled while the entry exists and is not hidden (Hidden=true).
  Status status() const;
  bool registerItem(QString* error);
  bool unregisterItem(QString* error);

  QString entryPath() const { return entryPath_; }
  QByteArray entryContents() const;

 private:
  QString entryPath_;
  QString program_;
};

}  // namespace kelvo
