#include "core/capture_files.h"

#include "core/local_files_manager.h"
#include "platform/logging/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <limits>
#include <vector>

namespace kelvo {
namespace {

using Code = ScreenCaptureStoreError::Code;

QByteArray encoded(const QString& path) { return QFile::encodeName(path); }

QString systemMessage(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

QString parentOf(const QString& path) {
  const qsizetype slash = path.lastIndexOf(u'/');
  return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

QString cleanAbsolute(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

bool isPermissionError(int error) { return error == EACCES || error == EPERM; }

ScreenCaptureStoreError failure(Code code, const QString& what, const QString& path, int error) {
  return ScreenCaptureStoreError(code, QStringLiteral("%1 \"%2\": %3").arg(what, path, systemMessage(error)), path,
                                 error);
}

// A refused write into `folder` is a permission problem of that folder.
ScreenCaptureStoreError writeFailure(Code code, const QString& what, const QString& path, const QString& folder,
                                     int error) {
  if (isPermissionError(error)) {
    return ScreenCaptureStoreError(Code::noWritePermission,
                                   QStringLiteral("%1 \"%2\": %3").arg(what, path, systemMessage(error)), folder,
                                   error);
  }
  return failure(code, what, path, error);
}

bool writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

// Copies the content of one open file into another; errno tells why not
// (ECANCELED when `stopped` said so between two chunks).
bool copyContents(int in, int out, const CaptureFiles::Stopped& stopped) {
  std::vector<char> buffer(256 * 1024);
  for (;;) {
    if (stopped && stopped()) {
      errno = ECANCELED;
      return false;
    }
    const ssize_t count = ::read(in, buffer.data(), buffer.size());
    if (count < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (count == 0) return true;
    if (!writeAll(out, buffer.data(), static_cast<size_t>(count))) return false;
  }
}

// A new hidden file in `folder`, open for writing; its path goes to `path`.
int makeTemporaryFile(const QString& folder, QString* path) {
  QByteArray pattern = encoded(folder + QStringLiteral("/.kelvo-XXXXXX"));
  const int fd = ::mkstemp(pattern.data());
  if (fd >= 0) {
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    *path = QFile::decodeName(pattern);
  }
  return fd;
}

std::optional<ScreenCaptureStoreError> copyFileInto(const QString& source, int out, mode_t mode,
                                                    const CaptureFiles::Stopped& stopped) {
  const int in = ::open(encoded(source).constData(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return failure(Code::sourceUnreadable, QStringLiteral("Can't read"), source, errno);
  const bool copied = copyContents(in, out, stopped);
  const int error = errno;
  ::close(in);
  if (!copied) return failure(Code::copyFailed, QStringLiteral("Can't copy"), source, error);
  ::fchmod(out, mode & 07777);
  return std::nullopt;
}

// Copies the entries of folder `source` into the existing folder `target`.
std::optional<ScreenCaptureStoreError> copyTree(const QString& source, const QString& target,
                                                const CaptureFiles::Stopped& stopped) {
  const QDir dir(source);
  const QStringList names =
      dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Unsorted);
  for (const QString& name : names) {
    const QString from = dir.filePath(name);
    const QString to = target + u'/' + name;
    struct stat info {};
    if (::lstat(encoded(from).constData(), &info) != 0) {
      return failure(Code::sourceUnreadable, QStringLiteral("Can't read"), from, errno);
    }
    if (S_ISLNK(info.st_mode)) {
      QByteArray linkTarget(static_cast<qsizetype>(info.st_size) + 1, '\0');
      const ssize_t length = ::readlink(encoded(from).constData(), linkTarget.data(), linkTarget.size());
      if (length < 0 || ::symlink(linkTarget.left(length).constData(), encoded(to).constData()) != 0) {
        return failure(Code::copyFailed, QStringLiteral("Can't copy"), from, errno);
      }
    } else if (S_ISDIR(info.st_mode)) {
      if (::mkdir(encoded(to).constData(), info.st_mode & 07777) != 0) {
        return failure(Code::copyFailed, QStringLiteral("Can't copy"), from, errno);
      }
      if (auto error = copyTree(from, to, stopped)) return error;
    } else {
      const int out = ::open(encoded(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (out < 0) return failure(Code::copyFailed, QStringLiteral("Can't copy"), from, errno);
      auto error = copyFileInto(from, out, info.st_mode, stopped);
      ::close(out);
      if (error) return error;
    }
  }
  return std::nullopt;
}

// Renames `from` to `to` unless `to` exists. Returns 0 or the errno value.
int renameNoReplace(const QString& from, const QString& to, bool isFolder) {
  if (::renameat2(AT_FDCWD, encoded(from).constData(), AT_FDCWD, encoded(to).constData(), RENAME_NOREPLACE) == 0) {
    return 0;
  }
  const int error = errno;
  if (error != EINVAL && error != ENOSYS) return error;
  // A file system without RENAME_NOREPLACE: a hard link refuses an existing
  // name just as well; a folder can only be checked first.
  if (!isFolder) {
    if (::link(encoded(from).constData(), encoded(to).constData()) != 0) return errno;
    ::unlink(encoded(from).constData());
    return 0;
  }
  struct stat info {};
  if (::lstat(encoded(to).constData(), &info) == 0) return EEXIST;
  return ::rename(encoded(from).constData(), encoded(to).constData()) == 0 ? 0 : errno;
}

// Puts the finished temporary entry in place.
std::optional<ScreenCaptureStoreError> place(const QString& temporary, const QString& destination, bool isFolder) {
  const int error = renameNoReplace(temporary, destination, isFolder);
  if (error == 0) return std::nullopt;
  removeItemAt(temporary);
  if (error == EEXIST || error == ENOTEMPTY) {
    return ScreenCaptureStoreError(Code::fileExists, QStringLiteral("\"%1\" already exists").arg(destination),
                                   destination, EEXIST);
  }
  return writeFailure(Code::copyFailed, QStringLiteral("Can't save"), destination, parentOf(destination), error);
}

// A decimal integer with an optional sign and nothing else.
std::optional<qint64> strictInteger(QStringView text) {
  qsizetype start = 0;
  if (!text.isEmpty() && (text.front() == u'-' || text.front() == u'+')) start = 1;
  if (start == text.size()) return std::nullopt;
  for (qsizetype i = start; i < text.size(); ++i) {
    if (text[i] < u'0' || text[i] > u'9') return std::nullopt;
  }
  bool ok = false;
  const qint64 value = text.toLongLong(&ok);
  return ok ? std::optional<qint64>(value) : std::nullopt;
}

}  // namespace

QString CaptureFiles::nextFreeName(const QString& name) {
  const qsizetype dot = name.lastIndexOf(u'.');
  if (dot < 0) return name + QStringLiteral("_(1)");
  const QString base = name.left(dot);
  const QString extension = name.mid(dot + 1);
  const qsizetype underscore = base.lastIndexOf(u'_');
  if (underscore >= 0) {
    const QStringView counter = QStringView(base).mid(underscore + 1);
    if (counter.size() >= 3 && counter.front() == u'(' && counter.back() == u')') {
      const auto number = strictInteger(counter.mid(1, counter.size() - 2));
      // The largest counter cannot be raised; such a name gets a counter of
      // its own.
      if (number && *number < std::numeric_limits<qint64>::max()) {
        return QStringLiteral("%1_(%2).%3").arg(base.left(underscore)).arg(*number + 1).arg(extension);
      }
    }
  }
  return QStringLiteral("%1_(1).%2").arg(base, extension);
}

std::optional<ScreenCaptureStoreError> CaptureFiles::makePath(const QString& folder) {
  const QString path = cleanAbsolute(folder);
  const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
  QString current;
  for (const QString& part : parts) {
    const QString parent = current.isEmpty() ? QStringLiteral("/") : current;
    current += u'/' + part;
    struct stat info {};
    if (::stat(encoded(current).constData(), &info) == 0) {
      if (!S_ISDIR(info.st_mode)) {
        return ScreenCaptureStoreError(Code::folderUnavailable,
                                       QStringLiteral("Can't create the folder \"%1\": \"%2\" is not a folder")
                                           .arg(path, current),
                                       current, ENOTDIR);
      }
      continue;
    }
    if (::mkdir(encoded(current).constData(), 0755) != 0 && errno != EEXIST) {
      return writeFailure(Code::folderUnavailable, QStringLiteral("Can't create the folder"), current, parent, errno);
    }
  }
  return std::nullopt;
}

QStringList CaptureFiles::removeStaleTemporaries(const QString& folder, std::chrono::seconds olderThan) {
  QStringList removed;
  DIR* dir = ::opendir(encoded(folder).constData());
  if (!dir) return removed;
  QStringList names;
  while (const dirent* entry = ::readdir(dir)) {
    const QByteArray name(entry->d_name);
    // The pattern of makeTemporaryFile() and of copied folders.
    if (name.size() == 13 && name.startsWith(".kelvo-")) names.append(QFile::decodeName(name));
  }
  ::closedir(dir);
  const time_t now = ::time(nullptr);
  for (const QString& name : names) {
    const QString path = folder + u'/' + name;
    struct stat info {};
    if (::lstat(encoded(path).constData(), &info) != 0) continue;
    if (now - info.st_mtime < olderThan.count()) continue;  // A copy may be under way.
    if (removeItemAt(path)) removed.append(path);
  }
  return removed;
}

std::optional<ScreenCaptureStoreError> CaptureFiles::copyExclusive(const QString& source, const QString& destination,
                                                                   const Stopped& stopped) {
  struct stat info {};
  if (::stat(encoded(source).constData(), &info) != 0) {
    return failure(Code::sourceUnreadable, QStringLiteral("Can't read"), source, errno);
  }
  const QString folder = parentOf(cleanAbsolute(destination));
  if (S_ISDIR(info.st_mode)) {
    QByteArray pattern = encoded(folder + QStringLiteral("/.kelvo-XXXXXX"));
    if (!::mkdtemp(pattern.data())) {
      return writeFailure(Code::copyFailed, QStringLiteral("Can't write into the folder"), folder, folder, errno);
    }
    const QString temporary = QFile::decodeName(pattern);
    ::chmod(pattern.constData(), info.st_mode & 07777);
    if (auto error = copyTree(source, temporary, stopped)) {
      removeItemAt(temporary);
      return error;
    }
    return place(temporary, destination, true);
  }

  QString temporary;
  const int out = makeTemporaryFile(folder, &temporary);
  if (out < 0) {
    return writeFailure(Code::copyFailed, QStringLiteral("Can't write into the folder"), folder, folder, errno);
  }
  auto error = copyFileInto(source, out, info.st_mode, stopped);
  if (!error && ::fsync(out) != 0) error = failure(Code::copyFailed, QStringLiteral("Can't copy"), source, errno);
  ::close(out);
  if (error) {
    ::unlink(encoded(temporary).constData());
    return error;
  }
  return place(temporary, destination, false);
}

std::optional<ScreenCaptureStoreError> CaptureFiles::writeExclusive(const QByteArray& data,
                                                                    const QString& destination) {
  const QString folder = parentOf(cleanAbsolute(destination));
  QString temporary;
  const int out = makeTemporaryFile(folder, &temporary);
  if (out < 0) {
    return writeFailure(Code::writeFailed, QStringLiteral("Can't write into the folder"), folder, folder, errno);
  }
  bool written = writeAll(out, data.constData(), static_cast<size_t>(data.size()));
  int error = errno;
  if (written) {
    ::fchmod(out, 0644);
    written = ::fsync(out) == 0;
    error = errno;
  }
  ::close(out);
  if (!written) {
    ::unlink(encoded(temporary).constData());
    return writeFailure(Code::writeFailed, QStringLiteral("Can't write"), destination, folder, error);
  }
  return place(temporary, destination, false);
}

std::optional<ScreenCaptureStoreError> CaptureFiles::moveExclusive(const QString& source, const QString& destination) {
  struct stat info {};
  if (::lstat(encoded(source).constData(), &info) != 0) {
    return failure(Code::sourceUnreadable, QStringLiteral("Can't read"), source, errno);
  }
  const int error = renameNoReplace(source, destination, S_ISDIR(info.st_mode));
  if (error == 0) return std::nullopt;
  if (error == EEXIST || error == ENOTEMPTY) {
    return ScreenCaptureStoreError(Code::fileExists, QStringLiteral("\"%1\" already exists").arg(destination),
                                   destination, EEXIST);
  }
  if (error != EXDEV) {
    return writeFailure(Code::moveFailed, QStringLiteral("Can't move"), source, parentOf(cleanAbsolute(destination)),
                        error);
  }
  if (auto copyError = copyExclusive(source, destination)) return copyError;
  QString why;
  if (!removeItemAt(source, &why)) {
    // The file is in place; only the original stays behind.
    Log::error(QStringLiteral("Moved \"%1\" by copying it, but can't remove the original. %2")
                   .arg(source, errorSuffix(why)));
  }
  return std::nullopt;
}

std::optional<ScreenCaptureStoreError> CaptureFiles::stampModificationDate(const QString& path, const QDateTime& date) {
  const qint64 milliseconds = date.toMSecsSinceEpoch();
  timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_NOW;
  times[1].tv_sec = static_cast<time_t>(milliseconds / 1000);
  times[1].tv_nsec = static_cast<long>(milliseconds % 1000) * 1'000'000;
  if (times[1].tv_nsec < 0) {
    times[1].tv_sec -= 1;
    times[1].tv_nsec += 1'000'000'000;
  }
  if (::utimensat(AT_FDCWD, encoded(path).constData(), times, 0) != 0) {
    return failure(Code::dateStampFailed, QStringLiteral("Can't set the modification date of"), path, errno);
  }
  return std::nullopt;
}

QString CaptureFiles::homeTrash() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash");
}

std::optional<ScreenCaptureStoreError> CaptureFiles::moveToTrash(const QString& path) {
  struct stat info {};
  if (::lstat(encoded(path).constData(), &info) != 0) {
    return failure(Code::sourceUnreadable, QStringLiteral("Can't move to the Trash"), path, errno);
  }
  if (QFile::moveToTrash(path)) return std::nullopt;
  return copyToTrash(path, homeTrash());
}

std::optional<ScreenCaptureStoreError> CaptureFiles::copyToTrash(const QString& path, const QString& homeTrash) {
  const QString source = cleanAbsolute(path);
  const QString files = homeTrash + QStringLiteral("/files");
  const QString info = homeTrash + QStringLiteral("/info");
  for (const QString& folder : {homeTrash, files, info}) {
    if (auto error = makePath(folder)) {
      return ScreenCaptureStoreError(Code::trashFailed, error->message, error->path, error->systemError);
    }
  }

  const QFileInfo sourceInfo(source);
  const QString name = sourceInfo.fileName();
  const qsizetype dot = name.lastIndexOf(u'.');
  const QString base = dot > 0 ? name.left(dot) : name;
  const QString extension = dot > 0 ? name.mid(dot) : QString();
  const QByteArray record = QByteArrayLiteral("[Trash Info]\nPath=") + QUrl::toPercentEncoding(source, "/") +
                            QByteArrayLiteral("\nDeletionDate=") +
                            QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddThh:mm:ss")).toUtf8() +
                            '\n';

  for (int attempt = 1; attempt < 10000; ++attempt) {
    const QString entry = attempt == 1 ? name : QStringLiteral("%1.%2%3").arg(base).arg(attempt).arg(extension);
    const QString infoPath = info + u'/' + entry + QStringLiteral(".trashinfo");
    // The info file claims the name first, as freedesktop.org Trash requires.
    const int fd = ::open(encoded(infoPath).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return failure(Code::trashFailed, QStringLiteral("Can't move to the Trash"), source, errno);
    }
    const bool written = writeAll(fd, record.constData(), static_cast<size_t>(record.size()));
    ::close(fd);
    const QString trashed = files + u'/' + entry;
    std::optional<ScreenCaptureStoreError> error;
    if (!written) {
      error = failure(Code::trashFailed, QStringLiteral("Can't move to the Trash"), source, errno);
    } else {
      error = copyExclusive(source, trashed);
    }
    if (error && error->code == Code::fileExists) {
      ::unlink(encoded(infoPath).constData());
      continue;
    }
    if (error) {
      ::unlink(encoded(infoPath).constData());
      return ScreenCaptureStoreError(Code::trashFailed, error->message, error->path, error->systemError);
    }
    QString why;
    if (!removeItemAt(source, &why)) {
      // A file that could not be removed is whole: take its copy back out of
      // the Trash. A folder may be partly removed, so its full copy stays.
      if (!sourceInfo.isDir()) {
        removeItemAt(trashed);
        ::unlink(encoded(infoPath).constData());
      }
      return ScreenCaptureStoreError(Code::trashFailed,
                                     QStringLiteral("Can't move \"%1\" to the Trash: %2").arg(source, why), source);
    }
    return std::nullopt;
  }
  return ScreenCaptureStoreError(Code::trashFailed,
                                 QStringLiteral("Can't move \"%1\" to the Trash: no free name").arg(source), source);
}

}  // namespace kelvo
