#pragma once

#include <QList>
#include <QString>

namespace kelvo {

// Makes the desktop open `kelvo:` links with this program: an application
// entry with the x-scheme-handler/kelvo type, registered with xdg-mime. The
// entry is also how users start Kelvo from the applications menu, so the
// program's icon is installed beside it in the hicolor theme of the same
// data folder.
class UrlSchemeRegistration {
 public:
  static QString defaultEntryPath();  // $XDG_DATA_HOME/applications/kelvo.desktop

  explicit UrlSchemeRegistration(QString entryPath = defaultEntryPath(), QString program = {});

  QByteArray entryContents() const;
  // <data folder>/icons/hicolor/<size>x<size>/apps/kelvo.png, for the data
  // folder that holds the entry's applications/ folder.
  QString iconPath(int size) const;
  static const QList<int>& iconSizes();
  // Writes the entry when missing or stale and, after a change, hands it to
  // xdg-mime (started detached, so nothing waits for it). Returns false on a
  // write failure, which is logged.
  bool registerIfNeeded();

 private:
  QString entryPath_;
  QString program_;
};

}  // namespace kelvo
