/*
 * Places the temporary folder under the given Library folder, builds unique file paths in it and
 * reads file sizes. The constructor settles that something is at the folder's path, so the other
 * methods only compute paths or query the disk and never create the folder again.
 */
#include "core/temp_files_manager.h"

#include "core/directories_manager.h"
#include "platform/files/native_path.h"
#include "platform/logging/log.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

#include <sys/stat.h>

namespace kelvo {

TempFilesManager::TempFilesManager(const QString& libraryDirectory) : libraryDirectory_(libraryDirectory) {
  const QString errorPrefix = QStringLiteral("Can't create temporary folder URL. Error: = ");
  if (libraryDirectory_.isEmpty()) fatalError(errorPrefix + QStringLiteral("The Library folder could not be located."));
  const QString path = tempDirectoryURL();
  // exists() follows links and reports a link with a missing target as absent; the second test
  // makes such a link count as an item, so it is left alone.
  if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) return;
  // $XDG_DATA_HOME itself may be missing on a fresh account, so the
  // parents are created too.
  if (!QDir().mkpath(path)) {
    fatalError(errorPrefix + QStringLiteral("The folder “%1” could not be created.").arg(path));
  }
}

QString TempFilesManager::standardLibraryDirectory() { return FileLocationRoots::standard().library; }

QString TempFilesManager::tempDirectoryURL() const { return QDir(libraryDirectory_).filePath(kelvoTempDirectory); }

QString TempFilesManager::newTempFileURL(const QString& extension) const {
  const QString name = QStringLiteral("%1.%2").arg(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(),
                                                   extension);
  return QDir(tempDirectoryURL()).filePath(name);
}

std::optional<qint64> TempFilesManager::fileSize(const QUrl& fileURL) const {
  struct stat info {};
  // stat() follows links, so a link to a regular file gives the target's size, while a folder
  // gives none.
  if (::stat(NativePath::fromURL(fileURL).constData(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return qint64(info.st_size);
}

}  // namespace kelvo
