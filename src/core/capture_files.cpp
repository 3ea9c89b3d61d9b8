/*
 * Copies, writes, moves, removes and trashes files and folders, refusing a destination name that
 * is already taken. New content is built under a hidden temporary name in the destination's
 * folder, and place() then renames it, so the final name appears once the content is complete.
 * Moves try a rename first and copy when the two names lie on different file systems. Paths travel
 * as raw bytes wherever a name might not be valid text. The low-level helpers leave their reason
 * in errno, which callers must save before the next system call, and the public operations return
 * an error or nullopt for success.
 */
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

// A native path as the user reads it (a byte that is no text shows as U+FFFD).
QString shown(const QByteArray& path) { return QFile::decodeName(path); }

// True when the bytes are the encoding of a text (every name Qt can open).
bool isText(const QByteArray& path) { return encoded(shown(path)) == path; }

// "/a.png" gives "/", and so does a path without any slash, which is why copyNative() makes its
// destination absolute first.
QByteArray nativeParentOf(const QByteArray& path) {
  const qsizetype slash = path.lastIndexOf('/');
  return slash <= 0 ? QByteArray("/") : path.left(slash);
}

// The path made absolute and without "." or ".." parts, as bytes.
QByteArray nativeCleanAbsolute(const QByteArray& path) {
  QByteArray absolute = path;
  if (!absolute.startsWith('/')) absolute = encoded(QDir::currentPath()) + '/' + absolute;
  QList<QByteArray> parts;
  // Works on the text alone and does not resolve links: "/a/./b/../c" becomes "/a/c". Empty parts
  // from doubled or trailing slashes disappear as well.
  for (const QByteArray& part : absolute.split('/')) {
    if (part.isEmpty() || part == ".") continue;
    if (part == "..") {
      // A ".." at the root has nothing to remove and is dropped, so "/../a" becomes "/a".
      if (!parts.isEmpty()) parts.removeLast();
      continue;
    }
    parts.append(part);
  }
  return '/' + parts.join('/');
}

QString systemMessage(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

QString parentOf(const QString& path) {
  const qsizetype slash = path.lastIndexOf(u'/');
  return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

QString cleanAbsolute(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

bool isPermissionError(int error) { return error == EACCES || error == EPERM; }

ScreenCaptureStoreError failure(Code code, const QString& what, const QString& path, int error) {
  // The arg() overload with several strings replaces the markers in one pass, so a "%1" inside a
  // file name is not taken for a marker.
  return ScreenCaptureStoreError(code, QStringLiteral("%1 \"%2\": %3").arg(what, path, systemMessage(error)), path,
                                 error);
}

ScreenCaptureStoreError failure(Code code, const QString& what, const QByteArray& path, int error) {
  return failure(code, what, shown(path), error);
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

// write() may accept fewer bytes than it was given, so the loop moves on by what was written until
// nothing is left. On false, errno still holds the reason.
bool writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      // A signal interrupted the call before any byte was written, so the same range is tried
      // again.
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
    // Asked once before each chunk of at most 256 KiB, so a stop request takes effect after the
    // current chunk and not in the middle of it.
    if (stopped && stopped()) {
      errno = ECANCELED;
      return false;
    }
    const ssize_t count = ::read(in, buffer.data(), buffer.size());
    if (count < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A count of 0 is the end of the file, and the only way to succeed.
    if (count == 0) return true;
    if (!writeAll(out, buffer.data(), static_cast<size_t>(count))) return false;
  }
}

// A new hidden file in `folder`, open for writing; its path goes to `path`.
int makeTemporaryFile(const QByteArray& folder, QByteArray* path) {
  // mkstemp() overwrites the six X's in this buffer with the name it chose. The name is 13
  // characters long (7 for ".kelvo-" and 6 for the X's), and removeStaleTemporaries() recognises
  // leftovers by just that prefix and length, so change both together.
  QByteArray pattern = folder + "/.kelvo-XXXXXX";
  const int fd = ::mkstemp(pattern.data());
  if (fd >= 0) {
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    *path = pattern;
  }
  return fd;
}

int makeTemporaryFile(const QString& folder, QString* path) {
  QByteArray native;
  const int fd = makeTemporaryFile(encoded(folder), &native);
  if (fd >= 0) *path = shown(native);
  return fd;
}

// Fills `out`, which the caller opened and must close. The permission bits go on after the
// content, so until then the new file keeps the narrow mode it was created with.
std::optional<ScreenCaptureStoreError> copyFileInto(const QByteArray& source, int out, mode_t mode,
                                                    const CaptureFiles::Stopped& stopped) {
  const int in = ::open(source.constData(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return failure(Code::sourceUnreadable, QStringLiteral("Can't read"), source, errno);
  const bool copied = copyContents(in, out, stopped);
  // Saved here because close() may overwrite errno. After a stop request the value is ECANCELED,
  // and the caller gets copyFailed with that system error.
  const int error = errno;
  ::close(in);
  if (!copied) return failure(Code::copyFailed, QStringLiteral("Can't copy"), source, error);
  ::fchmod(out, mode & 07777);
  return std::nullopt;
}

// The names of a folder's entries, hidden ones too, without "." and "..".
std::optional<QList<QByteArray>> entryNames(const QByteArray& folder) {
  DIR* dir = ::opendir(folder.constData());
  if (!dir) return std::nullopt;
  // The names are gathered before anything is done with them, so that the recursive callers hold
  // no directory open per level and do not change a folder while it is being read.
  QList<QByteArray> names;
  while (const dirent* entry = ::readdir(dir)) {
    // Takes a copy, because the next readdir() may reuse the entry's memory.
    const QByteArray name(entry->d_name);
    if (name != "." && name != "..") names.append(name);
  }
  ::closedir(dir);
  return names;
}

// Copies the entries of folder `source` into the existing folder `target`.
std::optional<ScreenCaptureStoreError> copyTree(const QByteArray& source, const QByteArray& target,
                                                const CaptureFiles::Stopped& stopped) {
  // Stops at the first error and leaves what it has copied so far; copyNative() then removes the
  // whole temporary folder.
  const auto names = entryNames(source);
  if (!names) return failure(Code::sourceUnreadable, QStringLiteral("Can't read"), source, errno);
  for (const QByteArray& name : *names) {
    const QByteArray from = source + '/' + name;
    const QByteArray to = target + '/' + name;
    struct stat info {};
    // lstat() looks at the entry itself, so a link inside the folder is recreated as a link and
    // not followed.
    if (::lstat(from.constData(), &info) != 0) {
      return failure(Code::sourceUnreadable, QStringLiteral("Can't read"), from, errno);
    }
    if (S_ISLNK(info.st_mode)) {
      // For a link, st_size is the length of its target. readlink() adds no terminator, so the
      // text is cut to the returned length before it is used as a C string. The target is copied
      // unchanged, and a relative one is then resolved from the new place.
      QByteArray linkTarget(static_cast<qsizetype>(info.st_size) + 1, '\0');
      const ssize_t length = ::readlink(from.constData(), linkTarget.data(), linkTarget.size());
      if (length < 0 || ::symlink(linkTarget.left(length).constData(), to.constData()) != 0) {
        return failure(Code::copyFailed, QStringLiteral("Can't copy"), from, errno);
      }
    } else if (S_ISDIR(info.st_mode)) {
      if (::mkdir(to.constData(), info.st_mode & 07777) != 0) {
        return failure(Code::copyFailed, QStringLiteral("Can't copy"), from, errno);
      }
      if (auto error = copyTree(from, to, stopped)) return error;
    } else {
      // O_EXCL refuses a name that already exists, and 0600 keeps the file private until
      // copyFileInto() sets the source's mode.
      const int out = ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (out < 0) return failure(Code::copyFailed, QStringLiteral("Can't copy"), from, errno);
      auto error = copyFileInto(from, out, info.st_mode, stopped);
      ::close(out);
      if (error) return error;
    }
  }
  return std::nullopt;
}

// Renames `from` to `to` unless `to` exists. Returns 0 or the errno value.
int renameNoReplace(const QByteArray& from, const QByteArray& to, bool isFolder) {
  // The kernel checks for the name and renames in one step, so nothing can take the name in
  // between.
  if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) {
    return 0;
  }
  const int error = errno;
  // EINVAL is how a file system refuses the flag, and ENOSYS how a kernel without the call
  // answers. Other values, EEXIST and EXDEV among them, go back to the caller, which chooses what
  // to do by them.
  if (error != EINVAL && error != ENOSYS) return error;
  // A file system without RENAME_NOREPLACE: a hard link refuses an existing
  // name just as well; a folder can only be checked first.
  if (!isFolder) {
    // After link() both names lead to the same file, so removing the old name completes the move.
    if (::link(from.constData(), to.constData()) != 0) return errno;
    ::unlink(from.constData());
    return 0;
  }
  struct stat info {};
  if (::lstat(to.constData(), &info) == 0) return EEXIST;
  // A non-empty folder that appeared under the name since the check makes rename() fail with
  // ENOTEMPTY or EEXIST, which is why callers treat the two alike.
  return ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
}

// Removes a file, a link or a folder with everything in it; errno tells why not.
bool removeEntry(const QByteArray& path) {
  struct stat info {};
  if (::lstat(path.constData(), &info) != 0) return false;
  // Thanks to lstat(), a link to a folder lands here and only the link goes; the folder behind it
  // is left alone.
  if (!S_ISDIR(info.st_mode)) return ::unlink(path.constData()) == 0;
  const auto names = entryNames(path);
  if (!names) return false;
  for (const QByteArray& name : *names) {
    // Stops at the first entry that can't be removed. What was deleted before stays deleted, so a
    // failed call can leave a folder partly emptied.
    if (!removeEntry(path + '/' + name)) return false;
  }
  return ::rmdir(path.constData()) == 0;
}

// Puts the finished temporary entry in place.
std::optional<ScreenCaptureStoreError> place(const QByteArray& temporary, const QByteArray& destination,
                                             bool isFolder) {
  // Takes over the temporary entry: it is either renamed or, on any error, removed. The error is
  // held in a local value, so the cleanup can't change it.
  const int error = renameNoReplace(temporary, destination, isFolder);
  if (error == 0) return std::nullopt;
  removeEntry(temporary);
  // Both values mean that the name is taken, and both are reported as fileExists with EEXIST, the
  // code by which trash() knows to try another name.
  if (error == EEXIST || error == ENOTEMPTY) {
    return ScreenCaptureStoreError(Code::fileExists, QStringLiteral("\"%1\" already exists").arg(shown(destination)),
                                   shown(destination), EEXIST);
  }
  return writeFailure(Code::copyFailed, QStringLiteral("Can't save"), shown(destination),
                      shown(nativeParentOf(destination)), error);
}

// Copies a file, or a folder with everything in it, to a new entry at
// `destination`, both given as the file system's bytes.
std::optional<ScreenCaptureStoreError> copyNative(const QByteArray& source, const QByteArray& destination,
                                                  const CaptureFiles::Stopped& stopped = {}) {
  struct stat info {};
  // stat() follows a link, so a source that is itself a link is copied as the file or folder it
  // points to, unlike the links found inside a folder.
  if (::stat(source.constData(), &info) != 0) {
    return failure(Code::sourceUnreadable, QStringLiteral("Can't read"), source, errno);
  }
  // The temporary entry goes into the destination's own folder because a rename works only within
  // one file system.
  const QByteArray folder = nativeParentOf(nativeCleanAbsolute(destination));
  if (S_ISDIR(info.st_mode)) {
    QByteArray temporary = folder + "/.kelvo-XXXXXX";
    // mkdtemp() fills in the X's and makes a folder open to its owner alone; the source's mode is
    // set right after.
    if (!::mkdtemp(temporary.data())) {
      return writeFailure(Code::copyFailed, QStringLiteral("Can't write into the folder"), shown(folder), shown(folder),
                          errno);
    }
    ::chmod(temporary.constData(), info.st_mode & 07777);
    if (auto error = copyTree(source, temporary, stopped)) {
      removeEntry(temporary);
      return error;
    }
    return place(temporary, destination, true);
  }

  QByteArray temporary;
  const int out = makeTemporaryFile(folder, &temporary);
  if (out < 0) {
    return writeFailure(Code::copyFailed, QStringLiteral("Can't write into the folder"), shown(folder), shown(folder),
                        errno);
  }
  auto error = copyFileInto(source, out, info.st_mode, stopped);
  // The data is forced to disk before the rename, so that after a crash the final name does not
  // stand for a file whose content was still unwritten.
  if (!error && ::fsync(out) != 0) error = failure(Code::copyFailed, QStringLiteral("Can't copy"), source, errno);
  ::close(out);
  if (error) {
    ::unlink(temporary.constData());
    return error;
  }
  return place(temporary, destination, false);
}

// A decimal integer with an optional sign and nothing else.
std::optional<qint64> strictInteger(QStringView text) {
  qsizetype start = 0;
  if (!text.isEmpty() && (text.front() == u'-' || text.front() == u'+')) start = 1;
  // Rejects an empty text as well as a lone sign.
  if (start == text.size()) return std::nullopt;
  for (qsizetype i = start; i < text.size(); ++i) {
    // toLongLong() would skip surrounding spaces, so the digits are checked here first.
    if (text[i] < u'0' || text[i] > u'9') return std::nullopt;
  }
  bool ok = false;
  const qint64 value = text.toLongLong(&ok);
  // A number too large for 64 bits clears `ok` and counts as no integer.
  return ok ? std::optional<qint64>(value) : std::nullopt;
}

}  // namespace

// Works on the name alone and does not look at the disk, so a caller repeats it until a name is
// free: "shot.png" gives "shot_(1).png", and that gives "shot_(2).png".
QString CaptureFiles::nextFreeName(const QString& name) {
  // The last dot starts the extension, so "a.tar.gz" becomes "a.tar_(1).gz".
  const qsizetype dot = name.lastIndexOf(u'.');
  if (dot < 0) return name + QStringLiteral("_(1)");
  const QString base = name.left(dot);
  const QString extension = name.mid(dot + 1);
  const qsizetype underscore = base.lastIndexOf(u'_');
  if (underscore >= 0) {
    const QStringView counter = QStringView(base).mid(underscore + 1);
    // Three characters are the least that hold something between the brackets, so "shot_().png"
    // has no counter and becomes "shot_()_(1).png".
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

// Creates the missing folders from the root downwards: for "/a/b" it handles "/a" and then "/a/b".
// Folders made before a failure stay.
std::optional<ScreenCaptureStoreError> CaptureFiles::makePath(const QString& folder) {
  const QString path = cleanAbsolute(folder);
  const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
  QString current;
  for (const QString& part : parts) {
    const QString parent = current.isEmpty() ? QStringLiteral("/") : current;
    current += u'/' + part;
    struct stat info {};
    // stat() follows links, so a link to a folder is accepted as a folder.
    if (::stat(encoded(current).constData(), &info) == 0) {
      if (!S_ISDIR(info.st_mode)) {
        return ScreenCaptureStoreError(Code::folderUnavailable,
                                       QStringLiteral("Can't create the folder \"%1\": \"%2\" is not a folder")
                                           .arg(path, current),
                                       current, ENOTDIR);
      }
      continue;
    }
    // EEXIST is let through because another process may create the same folder between stat() and
    // mkdir().
    if (::mkdir(encoded(current).constData(), 0755) != 0 && errno != EEXIST) {
      return writeFailure(Code::folderUnavailable, QStringLiteral("Can't create the folder"), current, parent, errno);
    }
  }
  return std::nullopt;
}

QStringList CaptureFiles::removeStaleTemporaries(const QString& folder, std::chrono::seconds olderThan) {
  QStringList removed;
  DIR* dir = ::opendir(encoded(folder).constData());
  // A folder that can't be opened gives an empty list, not an error.
  if (!dir) return removed;
  // Deleting starts after the directory is closed, so the listing is not changed while it is being
  // read.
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
    // An entry that has vanished since the listing is passed over. With a limit of 3600 seconds,
    // one last modified 3599 seconds ago stays and one of 3600 seconds goes.
    if (::lstat(encoded(path).constData(), &info) != 0) continue;
    if (now - info.st_mtime < olderThan.count()) continue;  // A copy may be under way.
    if (removeItemAt(path)) removed.append(path);
  }
  return removed;
}

std::optional<ScreenCaptureStoreError> CaptureFiles::copyExclusive(const QString& source, const QString& destination,
                                                                   const Stopped& stopped) {
  return copyNative(encoded(source), encoded(destination), stopped);
}

// Takes the source as raw bytes, so a file whose name is no valid text can still be copied.
std::optional<ScreenCaptureStoreError> CaptureFiles::copyExclusive(const QByteArray& nativeSource,
                                                                   const QString& destination,
                                                                   const Stopped& stopped) {
  return copyNative(nativeSource, encoded(destination), stopped);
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
  // errno is kept after each step, because close() and unlink() below may overwrite it before the
  // message is built.
  int error = errno;
  if (written) {
    ::fchmod(out, 0644);
    // fchmod() has just widened the 0600 of mkstemp() to 0644, whatever the umask; fsync() then
    // makes sure the data is on disk before place() gives the file its name.
    written = ::fsync(out) == 0;
    error = errno;
  }
  ::close(out);
  if (!written) {
    ::unlink(encoded(temporary).constData());
    return writeFailure(Code::writeFailed, QStringLiteral("Can't write"), destination, folder, error);
  }
  return place(encoded(temporary), encoded(destination), false);
}

std::optional<ScreenCaptureStoreError> CaptureFiles::moveExclusive(const QString& source, const QString& destination) {
  return moveExclusive(encoded(source), destination);
}

std::optional<ScreenCaptureStoreError> CaptureFiles::moveExclusive(const QByteArray& nativeSource,
                                                                   const QString& destination) {
  const QString source = shown(nativeSource);
  struct stat info {};
  // lstat() lets a link be moved as a link, even when its target is missing.
  if (::lstat(nativeSource.constData(), &info) != 0) {
    return failure(Code::sourceUnreadable, QStringLiteral("Can't read"), source, errno);
  }
  const int error = renameNoReplace(nativeSource, encoded(destination), S_ISDIR(info.st_mode));
  if (error == 0) return std::nullopt;
  if (error == EEXIST || error == ENOTEMPTY) {
    return ScreenCaptureStoreError(Code::fileExists, QStringLiteral("\"%1\" already exists").arg(destination),
                                   destination, EEXIST);
  }
  // EXDEV means that the two names lie on different file systems, the one case where copying can
  // do what the rename could not. Any other error ends the move with the source untouched.
  if (error != EXDEV) {
    return writeFailure(Code::moveFailed, QStringLiteral("Can't move"), source, parentOf(cleanAbsolute(destination)),
                        error);
  }
  // The original is removed only after the full copy stands under its final name, so a failed copy
  // loses nothing.
  if (auto copyError = copyExclusive(nativeSource, destination)) return copyError;
  if (!removeEntry(nativeSource)) {
    // The file is in place; only the original stays behind.
    Log::error(QStringLiteral("Moved \"%1\" by copying it, but can't remove the original. %2")
                   .arg(source, errorSuffix(systemMessage(errno))));
  }
  return std::nullopt;
}

std::optional<ScreenCaptureStoreError> CaptureFiles::stampModificationDate(const QString& path, const QDateTime& date) {
  const qint64 milliseconds = date.toMSecsSinceEpoch();
  timespec times[2];
  times[0].tv_sec = 0;
  // Sets the access time to the present moment; tv_sec is ignored with this value.
  times[0].tv_nsec = UTIME_NOW;
  times[1].tv_sec = static_cast<time_t>(milliseconds / 1000);
  times[1].tv_nsec = static_cast<long>(milliseconds % 1000) * 1'000'000;
  // Division rounds towards zero, so dates before 1970 can leave negative nanoseconds, which
  // utimensat() refuses. -1500 ms gives -1 s and -500,000,000 ns, and borrowing one second turns
  // that into -2 s and 500,000,000 ns.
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
  // The home Trash first: Qt, when it finds no Trash it can make, moves the
  // file into "files" of the working folder and calls that a success.
  const QString trash = homeTrash();
  for (const QString& folder : {trash, trash + QStringLiteral("/files"), trash + QStringLiteral("/info")}) {
    if (auto error = makePath(folder)) {
      // The folder's failure is passed on under the code trashFailed, with its message, path and
      // system error kept.
      return ScreenCaptureStoreError(Code::trashFailed, error->message, error->path, error->systemError);
    }
  }
  if (QFile::moveToTrash(path)) return std::nullopt;
  // Reached when Qt could not move the file; copyToTrash() then copies it into the home Trash and
  // removes the original.
  return copyToTrash(path, trash);
}

std::optional<ScreenCaptureStoreError> CaptureFiles::moveToTrash(const QByteArray& nativePath) {
  // A name that survives decoding and encoding unchanged can go through Qt, so it takes the route
  // of the other overload.
  if (isText(nativePath)) return moveToTrash(shown(nativePath));
  // Qt moves only names that are text; this one is renamed into the home
  // Trash, or copied there from another file system.
  struct stat info {};
  if (::lstat(nativePath.constData(), &info) != 0) {
    return failure(Code::sourceUnreadable, QStringLiteral("Can't move to the Trash"), nativePath, errno);
  }
  return trash(nativePath, homeTrash(), true);
}

std::optional<ScreenCaptureStoreError> CaptureFiles::copyToTrash(const QString& path, const QString& homeTrash) {
  return trash(encoded(path), homeTrash, false);
}

// Claims a free name by creating its info file, brings the entry into "files" by rename or copy,
// and for a copy then removes the original. Wherever the entry does not end up in the Trash, the
// info file is removed again, so that no record is left without its entry.
std::optional<ScreenCaptureStoreError> CaptureFiles::trash(const QByteArray& path, const QString& homeTrash,
                                                           bool renameFirst) {
  // The record needs the full path, and cleaning also drops a trailing slash, which would leave
  // the name taken below empty.
  const QByteArray source = nativeCleanAbsolute(path);
  const QString files = homeTrash + QStringLiteral("/files");
  const QString info = homeTrash + QStringLiteral("/info");
  for (const QString& folder : {homeTrash, files, info}) {
    if (auto error = makePath(folder)) {
      return ScreenCaptureStoreError(Code::trashFailed, error->message, error->path, error->systemError);
    }
  }
  struct stat sourceInfo {};
  if (::lstat(source.constData(), &sourceInfo) != 0) {
    return failure(Code::sourceUnreadable, QStringLiteral("Can't move to the Trash"), source, errno);
  }
  const bool isFolder = S_ISDIR(sourceInfo.st_mode);

  const QByteArray name = source.mid(source.lastIndexOf('/') + 1);
  const qsizetype dot = name.lastIndexOf('.');
  // A dot at the very start marks a hidden name, not an extension, so ".profile" stays whole. For
  // "shot.png" the parts are "shot" and ".png".
  const QByteArray base = dot > 0 ? name.left(dot) : name;
  const QByteArray extension = dot > 0 ? name.mid(dot) : QByteArray();
  // Percent-encoding turns a space into %20 and also covers line breaks and bytes that are no
  // text, so the path stays on one line; "/" is left as it is.
  const QByteArray record = QByteArrayLiteral("[Trash Info]\nPath=") + source.toPercentEncoding("/") +
                            QByteArrayLiteral("\nDeletionDate=") +
                            QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddThh:mm:ss")).toUtf8() +
                            '\n';

  // The first attempt uses the name itself and later ones count from 2: "shot.png", "shot.2.png",
  // "shot.3.png". After attempt 9999 the search ends with an error.
  for (int attempt = 1; attempt < 10000; ++attempt) {
    const QByteArray entry = attempt == 1 ? name : base + '.' + QByteArray::number(attempt) + extension;
    const QByteArray infoPath = encoded(info) + '/' + entry + ".trashinfo";
    // The info file claims the name first, as freedesktop.org Trash requires.
    const int fd = ::open(infoPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      // Another trashed entry holds this name, so the next number is tried.
      if (errno == EEXIST) continue;
      return failure(Code::trashFailed, QStringLiteral("Can't move to the Trash"), source, errno);
    }
    const bool written = writeAll(fd, record.constData(), static_cast<size_t>(record.size()));
    const int writeError = errno;
    ::close(fd);
    const QByteArray trashed = encoded(files) + '/' + entry;
    if (!written) {
      ::unlink(infoPath.constData());
      return failure(Code::trashFailed, QStringLiteral("Can't move to the Trash"), source, writeError);
    }
    if (renameFirst) {
      const int renameError = renameNoReplace(source, trashed, isFolder);
      if (renameError == 0) return std::nullopt;
      // "files" can hold an entry that has no info file. The claim just made is given up and the
      // next name tried.
      if (renameError == EEXIST || renameError == ENOTEMPTY) {
        ::unlink(infoPath.constData());
        continue;
      }
      // EXDEV alone falls through to the copy below, since the home Trash may lie on another file
      // system than the source.
      if (renameError != EXDEV) {
        ::unlink(infoPath.constData());
        return failure(Code::trashFailed, QStringLiteral("Can't move to the Trash"), source, renameError);
      }
    }
    if (auto error = copyNative(source, trashed)) {
      ::unlink(infoPath.constData());
      // copyNative() refuses a taken name just as the rename does, so this too moves on to the
      // next number.
      if (error->code == Code::fileExists) continue;
      return ScreenCaptureStoreError(Code::trashFailed, error->message, error->path, error->systemError);
    }
    if (!removeEntry(source)) {
      // Saved before the cleanup below, whose own calls may change errno.
      const int removeError = errno;
      // A file that could not be removed is whole: take its copy back out of
      // the Trash. A folder may be partly removed, so its full copy stays.
      if (!isFolder) {
        removeEntry(trashed);
        ::unlink(infoPath.constData());
      }
      return ScreenCaptureStoreError(Code::trashFailed,
                                     QStringLiteral("Can't move \"%1\" to the Trash: %2")
                                         .arg(shown(source), systemMessage(removeError)),
                                     shown(source), removeError);
    }
    return std::nullopt;
  }
  return ScreenCaptureStoreError(Code::trashFailed,
                                 QStringLiteral("Can't move \"%1\" to the Trash: no free name").arg(shown(source)),
                                 shown(source));
}

// Deletes for good, without the Trash, and takes a folder's whole content with it; a link is
// removed without touching its target.
std::optional<ScreenCaptureStoreError> CaptureFiles::remove(const QByteArray& nativePath) {
  if (removeEntry(nativePath)) return std::nullopt;
  return failure(Code::removeFailed, QStringLiteral("Can't remove"), nativePath, errno);
}

}  // namespace kelvo
