#pragma once

#include <QString>

namespace kelvo {

// Makes the desktop open `kelvo:` links with this program: an application
// entry with the x-scheme-handler/kelvo type, registered with xdg-mime.
class UrlSchemeRegistration {
 public:
  static QString defaultEntryPath();  // $XDG_DATA_HOME/applications/kelvo.desktop

  explicit UrlSchemeRegistration(QString entryPath = defaultEntryPath(), QString program = {});

  QByteArray entryContents() const;
  // Writes the entry when missing or stale and, after a change, hands it to
  // xdg-mime (started detached, so nothing waits for it). Returns false on a
  // write failure, which is logged.
  bool registerIfNeeded();

 private:
  QString entryPath_;
  QString program_;
};

}  // namespace kelvo
