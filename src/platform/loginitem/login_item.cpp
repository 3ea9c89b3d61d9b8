/*
 * Starts the program at login through a desktop entry in the user's autostart directory. The file
 * is the only state: status() reads it, registerItem() writes it and unregisterItem() deletes it.
 */
#include "platform/loginitem/login_item.h"

#include "platform/urlscheme/desktop_entry.h"

#include <QFile>
#include <QStandardPaths>

namespace kelvo {

QString LoginItem::defaultEntryPath() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/autostart/kelvo.desktop");
}

LoginItem::LoginItem(QString entryPath, QString program)
    : entryPath_(std::move(entryPath)),
      program_(program.isEmpty() ? desktop_entry::currentExecutablePath() : std::move(program)) {}

LoginItem::Status LoginItem::status() const {
  if (!QFile::exists(entryPath_)) return Status::notRegistered;
  const auto hidden = desktop_entry::readValue(entryPath_, QStringLiteral("Hidden"));
  // In desktop entries Hidden=true means the entry counts as deleted, so a file that exists can
  // still be unregistered.
  if (hidden && hidden->compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return Status::notRegistered;
  return Status::enabled;
}

QByteArray LoginItem::entryContents() const {
  QByteArray contents;
  contents += "[Desktop Entry]\n";
  contents += "Type=Application\n";
  contents += "Name=Kelvo\n";
  contents += "Comment=Screen capture in the tray\n";
  contents += "Exec=" + desktop_entry::execLine(program_, {loginItemArgument()}).toUtf8() + "\n";
  contents += "Icon=kelvo\n";
  contents += "Terminal=false\n";
  contents += "X-GNOME-Autostart-enabled=true\n";
  return contents;
}

bool LoginItem::registerItem(QString* error) {
  // The contents have no Hidden line, so writing them over a hidden entry makes status() return
  // enabled again.
  return desktop_entry::writeIfChanged(entryPath_, entryContents(), error);
}

bool LoginItem::unregisterItem(QString* error) {
  // Nothing to delete is success, so unregistering twice is fine.
  if (!QFile::exists(entryPath_)) return true;
  // An object is used, not the static remove(), because errorString() must come from the same
  // QFile.
  QFile file(entryPath_);
  if (!file.remove()) {
    if (error) *error = file.errorString();
    return false;
  }
  return true;
}

}  // namespace kelvo
