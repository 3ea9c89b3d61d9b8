/*
 * Renders a desktop application entry that launches the share program, and has the desktop_entry
 * helper write it to disk. The text is built anew from the program path on each registration.
 */
#include "library/share_entry_registration.h"

#include "platform/logging/log.h"
#include "platform/urlscheme/desktop_entry.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <utility>

namespace kelvo {

QString ShareEntryRegistration::defaultEntryPath() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
         QStringLiteral("/applications/kelvo-share.desktop");
}

QString ShareEntryRegistration::defaultProgram() {
  // With the program at /opt/kelvo/bin/kelvo this gives /opt/kelvo/bin/kelvo-share; whether that
  // file exists is not checked.
  return QFileInfo(desktop_entry::currentExecutablePath()).dir().filePath(QStringLiteral("kelvo-share"));
}

ShareEntryRegistration::ShareEntryRegistration(QString entryPath, QString program)
    : entryPath_(std::move(entryPath)), program_(std::move(program)) {}

QByteArray ShareEntryRegistration::entryContents() const {
  QByteArray contents;
  contents += "[Desktop Entry]\n";
  contents += "Type=Application\n";
  contents += "Name=Send to Kelvo\n";
  contents += "Comment=Add files to the Kelvo capture list\n";
  // %F makes the desktop pass all chosen files to one launch, as separate arguments.
  contents += "Exec=" + desktop_entry::execLine(program_, {QStringLiteral("%F")}).toUtf8() + "\n";
  contents += "Icon=kelvo\n";
  contents += "Terminal=false\n";
  // Hides the entry from application menus, while the MIME types below can still lead to it.
  contents += "NoDisplay=true\n";
  contents += "MimeType=image/*;video/*;application/octet-stream;\n";
  return contents;
}

bool ShareEntryRegistration::registerIfNeeded() {
  QString error;
  if (!desktop_entry::writeIfChanged(entryPath_, entryContents(), &error)) {
    Log::error(QStringLiteral("Can't write the share entry %1. %2").arg(entryPath_, errorSuffix(error)));
    return false;
  }
  return true;
}

}  // namespace kelvo
