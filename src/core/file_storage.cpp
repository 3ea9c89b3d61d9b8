/*
 * Creates and checks the folders through which files are handed over, then lists the files waiting
 * there. sharedStorageFiles() asks sharedStorageURL(), which asks containerURL(), so a listing
 * checks the folders again from the group folder down before it reads them. The checks return a
 * reason as text, and none means the path passed; the callers log that reason and answer with none
 * or an empty list. No result is kept between calls: the object holds just the group name and the
 * data folder.
 */
#include "core/file_storage.h"

#include "platform/logging/log.h"

#include <QDir>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace kelvo {

const QString FileStorage::defaultSharedAppGroup = QStringLiteral("7QM24KX8RD.KelvoShared");
const QString FileStorage::sharedFolderPath = QStringLiteral("Library/Caches/");

namespace {

QString systemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Makes `path` a folder only this user can enter. Returns the reason when it
// is not one and cannot be made one.
std::optional<QString> ensurePrivateFolder(const QString& path) {
  const QByteArray native = QFile::encodeName(path);
  // EEXIST is let through because it says only that something has this name. The checks below
  // decide whether it is a usable folder.
  if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) return systemError(errno);
  struct stat info {};
  // lstat() looks at the entry itself, so a link to a folder is refused as "not a folder" instead
  // of being followed.
  if (::lstat(native.constData(), &info) != 0) return systemError(errno);
  if (!S_ISDIR(info.st_mode)) return QStringLiteral("not a folder");
  if (info.st_uid != ::geteuid()) return QStringLiteral("owned by another user");
  // The mask 07777 covers the setuid, setgid and sticky bits too: an own folder with mode 0755 or
  // 02700 is set back to 0700.
  if ((info.st_mode & 07777) != 0700 && ::chmod(native.constData(), 0700) != 0) return systemError(errno);
  return std::nullopt;
}

// Goes from the outermost folder inwards, so a parent has passed before anything is created in it.
// `base` itself is not checked, and folders made before a refusal stay.
std::optional<QString> ensurePrivateFolders(const QString& base, const QStringList& components) {
  QString path = base;
  for (const QString& component : components) {
    path = QDir(path).filePath(component);
    if (auto refusal = ensurePrivateFolder(path)) return QStringLiteral("%1: %2").arg(path, *refusal);
  }
  return std::nullopt;
}

}  // namespace

FileStorage::FileStorage(QString sharedAppGroup, QString dataHome)
    : sharedAppGroup_(std::move(sharedAppGroup)), dataHome_(std::move(dataHome)) {
  if (dataHome_.isEmpty()) dataHome_ = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

std::optional<QUrl> FileStorage::containerURL() const {
  // The group must be a single path component: with "a/b" the folder "a" would be a parent that
  // ensurePrivateFolder() is not asked about.
  if (sharedAppGroup_.isEmpty() || sharedAppGroup_.contains(QLatin1Char('/')) || dataHome_.isEmpty()) {
    return std::nullopt;
  }
  if (!QDir().mkpath(dataHome_)) {
    Log::error(QStringLiteral("Can't create the data folder %1").arg(dataHome_));
    return std::nullopt;
  }
  if (auto refusal = ensurePrivateFolders(dataHome_, {sharedAppGroup_})) {
    Log::error(QStringLiteral("Can't use the shared storage container. %1").arg(*refusal));
    return std::nullopt;
  }
  // The trailing slash is needed because sharedStorageURL() appends sharedFolderPath directly to
  // this URL's text.
  return QUrl::fromLocalFile(QDir(dataHome_).filePath(sharedAppGroup_) + QLatin1Char('/'));
}

std::optional<QUrl> FileStorage::sharedStorageURL() const {
  const std::optional<QUrl> container = containerURL();
  if (!container) return std::nullopt;
  // These components must spell the same path as sharedFolderPath, or the folder checked here
  // would differ from the one returned below.
  if (auto refusal = ensurePrivateFolders(container->toLocalFile(), {QStringLiteral("Library"), QStringLiteral("Caches")})) {
    Log::error(QStringLiteral("Can't use the shared storage folder. %1").arg(*refusal));
    return std::nullopt;
  }
  return QUrl(container->toString() + sharedFolderPath);
}

std::optional<QString> FileStorage::handOverRefusal(const QString& path) {
  struct stat info {};
  if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return systemError(errno);
  if (S_ISLNK(info.st_mode)) return QStringLiteral("a symbolic link");
  if (!S_ISREG(info.st_mode)) return QStringLiteral("not a regular file");
  if (info.st_uid != ::geteuid()) return QStringLiteral("owned by another user");
  return std::nullopt;
}

std::optional<QString> FileStorage::chosenFileRefusal(const QString& path) {
  const QByteArray native = QFile::encodeName(path);
  struct stat info {};
  if (::stat(native.constData(), &info) != 0) return systemError(errno);
  if (!S_ISREG(info.st_mode)) return QStringLiteral("not a regular file");
  if (::access(native.constData(), R_OK) != 0) return systemError(errno);
  return std::nullopt;
}

QList<QUrl> FileStorage::sharedStorageFiles() const {
  const std::optional<QUrl> folderURL = sharedStorageURL();
  if (!folderURL) return {};
  const QString folder = folderURL->toLocalFile();
  QDir dir(folder);
  if (!dir.exists()) {
    Log::error(QStringLiteral("Error getting shared storage files. %1").arg(QStringLiteral("The folder %1 doesn't exist").arg(folder)));
    return {};
  }
  // QDir::System brings in broken links, FIFOs and the like, so that they can be logged below.
  // Without QDir::Hidden, dot names stay out.
  const QStringList names = dir.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);

  struct Entry {
    QUrl url;
    QDateTime modified;
  };
  std::vector<Entry> files;
  for (const QString& name : names) {
    const QString path = dir.filePath(name);
    struct stat info {};
    // One failure discards the files gathered so far, even when an entry merely vanished after the
    // listing.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
      Log::error(QStringLiteral("Error getting shared storage files. %1").arg(QStringLiteral("%1: %2").arg(path, systemError(errno))));
      return {};
    }
    // Must come before handOverRefusal(), which would refuse a folder as "not a regular file" and
    // have it logged.
    if (S_ISDIR(info.st_mode)) continue;
    if (auto refusal = handOverRefusal(path)) {
      Log::notice(QStringLiteral("Shared file \"%1\" is left alone: %2").arg(path, *refusal));
      continue;
    }
    // Whole milliseconds: 5 s and 250000000 ns give 5250. Files changed within the same
    // millisecond count as equally old.
    const qint64 msecs = qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
    files.push_back({QUrl::fromLocalFile(path), QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC)});
  }
  std::stable_sort(files.begin(), files.end(), [](const Entry& a, const Entry& b) { return a.modified > b.modified; });
  QList<QUrl> result;
  result.reserve(qsizetype(files.size()));
  for (const Entry& entry : files) result.push_back(entry.url);
  return result;
}

}  // namespace kelvo
