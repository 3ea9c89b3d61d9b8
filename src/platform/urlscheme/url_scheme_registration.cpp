#include "platform/urlscheme/url_scheme_registration.h"

#include "platform/logging/log.h"
#include "platform/urlscheme/desktop_entry.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace kelvo {

QString UrlSchemeRegistration::defaultEntryPath() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
         QStringLiteral("/applications/kelvo.desktop");
}

UrlSchemeRegistration::UrlSchemeRegistration(QString entryPath, QString program)
    : entryPath_(std::move(entryPath)),
      program_(program.isEmpty() ? desktop_entry::currentExecutablePath() : std::move(program)) {}

QByteArray UrlSchemeRegistration::entryContents() const {
  QByteArray contents;
  contents += "[Desktop Entry]\n";
  contents += "Type=Application\n";
  contents += "Name=Kelvo\n";
  contents += "Comment=Screen capture in the tray\n";
  contents += "Exec=" + desktop_entry::execLine(program_, {QStringLiteral("%u")}).toUtf8() + "\n";
  contents += "Icon=kelvo\n";
  contents += "Terminal=false\n";
  contents += "NoDisplay=true\n";
  contents += "MimeType=x-scheme-handler/kelvo;\n";
  return contents;
}

bool UrlSchemeRegistration::registerIfNeeded() {
  QString error;
  bool changed = false;
  if (!desktop_entry::writeIfChanged(entryPath_, entryContents(), &error, &changed)) {
    Log::error(QStringLiteral("Can't write the URL scheme entry %1. %2").arg(entryPath_, errorSuffix(error)));
    return false;
  }
  if (!changed) return true;
  const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
  if (xdgMime.isEmpty()) {
    Log::info(QStringLiteral("xdg-mime is not installed: kelvo links are not registered with the desktop"));
    return true;
  }
  QProcess::startDetached(xdgMime, {QStringLiteral("default"), QFileInfo(entryPath_).fileName(),
                                    QStringLiteral("x-scheme-handler/kelvo")});
  return true;
}

}  // namespace kelvo
