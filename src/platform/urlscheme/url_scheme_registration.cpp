/*
 * Builds a desktop entry and a set of PNG icons and puts them on disk. The icon locations are
 * derived from the entry's path, so choosing another entry path moves the icons with it.
 * Registration writes the icons first, then the entry, and goes on to xdg-mime only when the write
 * of the entry reports a change.
 */
#include "platform/urlscheme/url_scheme_registration.h"

#include "platform/logging/log.h"
#include "platform/urlscheme/desktop_entry.h"

#include "platform/statusitem/titled_icon.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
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
  // %u is the field code the desktop replaces with the one link being opened.
  contents += "Exec=" + desktop_entry::execLine(program_, {QStringLiteral("%u")}).toUtf8() + "\n";
  contents += "Icon=kelvo\n";
  contents += "Terminal=false\n";
  contents += "Categories=Graphics;Utility;\n";
  contents += "MimeType=x-scheme-handler/kelvo;\n";
  return contents;
}

const QList<int>& UrlSchemeRegistration::iconSizes() {
  static const QList<int> sizes = {32, 48, 64, 128, 256};
  return sizes;
}

QString UrlSchemeRegistration::iconPath(int size) const {
  // Steps up from the folder of the entry: with /d/applications/kelvo.desktop and size 48,
  // /d/applications/.. is cleaned to give /d/icons/hicolor/48x48/apps/kelvo.png.
  const QDir dataFolder(QFileInfo(entryPath_).absolutePath() + QStringLiteral("/.."));
  return QDir::cleanPath(dataFolder.absoluteFilePath(QStringLiteral("icons/hicolor/%1x%1/apps/kelvo.png").arg(size)));
}

bool UrlSchemeRegistration::registerIfNeeded() {
  QString error;
  bool changed = false;
  for (const int size : iconSizes()) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
      // The inner scope ends the painter before the image is encoded.
      QPainter painter(&image);
      statusBarButtonImage().paint(&painter, image.rect());
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // A failed icon is only logged; the remaining sizes and the entry are still written, and the
    // result does not depend on it.
    if (!desktop_entry::writeIfChanged(iconPath(size), png, &error)) {
      Log::error(QStringLiteral("Can't write the program's icon %1. %2").arg(iconPath(size), errorSuffix(error)));
    }
  }
  if (!desktop_entry::writeIfChanged(entryPath_, entryContents(), &error, &changed)) {
    Log::error(QStringLiteral("Can't write the URL scheme entry %1. %2").arg(entryPath_, errorSuffix(error)));
    return false;
  }
  // Stopping here leaves a handler the user has since chosen in place while the entry stays the
  // same.
  if (!changed) return true;
  const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
  if (xdgMime.isEmpty()) {
    Log::info(QStringLiteral("xdg-mime is not installed: kelvo links are not registered with the desktop"));
    return true;
  }
  // xdg-mime takes the entry's file name, not its path.
  QProcess::startDetached(xdgMime, {QStringLiteral("default"), QFileInfo(entryPath_).fileName(),
                                    QStringLiteral("x-scheme-handler/kelvo")});
  return true;
}

}  // namespace kelvo
