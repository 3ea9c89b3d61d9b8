/*
 * Keeps a file under the first free name built from a base, by renaming it or by linking or
 * copying it. Both functions walk the same numbered candidates, and a name that turns out to be
 * taken moves them on to the next. Where the preferred system call is not available, moveAside()
 * falls back to a plain rename and copyAside() to a byte copy. An error that another name would
 * not cure ends the walk with its text.
 */
#include "platform/files/aside_file.h"

#include "platform/files/regular_file.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvo::AsideFile {

namespace {

constexpr int maximumAttempts = 10000;

QString systemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

QByteArray candidate(const QString& base, int attempt) {
  // Attempt 1 is the bare base and attempt 2 is `base-2`; there is no `base-1`.
  return QFile::encodeName(attempt == 1 ? base : base + QStringLiteral("-%1").arg(attempt));
}

bool nameIsTaken(const QByteArray& name) {
  struct stat info {};
  // lstat() looks at a link itself, not its target. Any error but ENOENT counts as taken, since
  // the name is not proven free.
  return ::lstat(name.constData(), &info) == 0 || errno != ENOENT;
}

// Copies the bytes of the regular file `from` into a new file `to`; EEXIST
// when `to` is there already.
int copyBytes(const QString& from, const QByteArray& to) {
  QFile source;
  // A value means failure; its text is dropped, so copyAside() reports the system's message for
  // EINVAL.
  if (RegularFile::openForReading(from, source)) return EINVAL;
  // O_EXCL refuses an existing name in the same step that creates the file, and only the owner may
  // read the copy.
  const int target = ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (target < 0) return errno;
  char buffer[64 * 1024];
  int failure = 0;
  for (;;) {
    const qint64 count = source.read(buffer, sizeof buffer);
    if (count < 0) {
      failure = EIO;
      break;
    }
    if (count == 0) break;
    // write() may take less than it was given: if 40000 of 65536 bytes go out, the next round
    // starts at offset 40000 with 25536 left.
    for (qint64 written = 0; written < count;) {
      const ssize_t step = ::write(target, buffer + written, size_t(count - written));
      if (step < 0 && errno == EINTR) continue;
      if (step < 0) {
        failure = errno;
        break;
      }
      written += step;
    }
    if (failure != 0) break;
  }
  if (failure == 0 && ::fsync(target) != 0) failure = errno;
  if (::close(target) != 0 && failure == 0) failure = errno;
  // Removes the incomplete copy. This point is reached only after the exclusive create succeeded,
  // so the name is this call's own.
  if (failure != 0) ::unlink(to.constData());
  return failure;
}

}  // namespace

Kept moveAside(const QString& path, const QString& base) {
  const QByteArray from = QFile::encodeName(path);
  for (int attempt = 1; attempt <= maximumAttempts; ++attempt) {
    const QByteArray to = candidate(base, attempt);
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) {
      return {QFile::decodeName(to), {}};
    }
    if (errno == EEXIST) continue;
    if (errno != EINVAL && errno != ENOSYS) return {{}, systemError(errno)};
    // A file system without the no-replace rename: look first.
    if (nameIsTaken(to)) continue;
    if (::rename(from.constData(), to.constData()) == 0) return {QFile::decodeName(to), {}};
    return {{}, systemError(errno)};
  }
  return {{}, QStringLiteral("every name from %1 to %1-%2 is taken").arg(base).arg(maximumAttempts)};
}

Kept copyAside(const QString& path, const QString& base) {
  const QByteArray from = QFile::encodeName(path);
  for (int attempt = 1; attempt <= maximumAttempts; ++attempt) {
    const QByteArray to = candidate(base, attempt);
    if (::link(from.constData(), to.constData()) == 0) return {QFile::decodeName(to), {}};
    if (errno == EEXIST) continue;
    // With the source gone, a copy would fail as well.
    if (errno == ENOENT) return {{}, systemError(errno)};
    // No second links here (another file system's rules, a limit): a copy.
    const int failure = copyBytes(path, to);
    if (failure == 0) return {QFile::decodeName(to), {}};
    // link() can fail for another reason although the name exists; the exclusive create is then
    // what finds it taken.
    if (failure == EEXIST) continue;
    return {{}, systemError(failure)};
  }
  return {{}, QStringLiteral("every name from %1 to %1-%2 is taken").arg(base).arg(maximumAttempts)};
}

}  // namespace kelvo::AsideFile
