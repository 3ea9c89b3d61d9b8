#pragma once

#include <QByteArray>
#include <QString>

namespace kelvo {

// Offers the share executable in the desktop's "open with" choices for
// images, movies and other files: an application entry "Send to Kelvo".
// It never makes itself the default application of those types.
class ShareEntryRegistration {
 public:
  static QString defaultEntryPath();  // $XDG_DATA_HOME/applications/kelvo-share.desktop
  // `kelvo-share` beside the running program.
  static QString defaultProgram();

  explicit ShareEntryRegistration(QString entryPath = defaultEntryPath(), QString program = defaultProgram());

  QByteArray entryContents() const;
  // Writes the entry when missing or stale. False on a write failure, which
  // is logged.
  bool registerIfNeeded();

 private:
  QString entryPath_;
  QString program_;
};

}  // namespace kelvo
