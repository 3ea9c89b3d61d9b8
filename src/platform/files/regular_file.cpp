/*
 * Opens paths that must lead to regular files and hands out the result as a Descriptor, a QFile or
 * the complete bytes. openRegular() is the common gate that checks the type and sorts failures
 * into kinds. Its callers then own the descriptor: openDescriptor() and openForReading() pass it
 * to an object that closes it, while readAll() closes it on each of its own returns.
 */
#include "platform/files/regular_file.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvo::RegularFile {

namespace {

QString systemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Opens without blocking (a FIFO with no writer would wait for one), checks
// the type on the descriptor, then makes reads blocking again.
int openRegular(const QByteArray& nativePath, QString& reason, ReadError::Kind& kind) {
  // O_CLOEXEC keeps the descriptor out of programs started later, and O_NOCTTY stops a terminal at
  // this path from becoming the controlling one.
  const int fd = ::open(nativePath.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    // A part of the path that is no folder: there is no such file either.
    kind = (errno == ENOENT || errno == ENOTDIR) ? ReadError::Kind::notFound : ReadError::Kind::failed;
    reason = systemError(errno);
    return -1;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    kind = ReadError::Kind::failed;
    // The text is made before close(), which may overwrite errno.
    reason = systemError(errno);
    ::close(fd);
    return -1;
  }
  if (!S_ISREG(info.st_mode)) {
    kind = ReadError::Kind::notRegular;
    reason = QStringLiteral("not a regular file");
    ::close(fd);
    return -1;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  // Clears only O_NONBLOCK and leaves the other status flags as they were.
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    kind = ReadError::Kind::failed;
    reason = systemError(errno);
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
  // Without this test a self-assignment would close the descriptor it is meant to keep.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

Descriptor::~Descriptor() {
  if (fd_ >= 0) ::close(fd_);
}

// Descriptor 7 gives "/proc/self/fd/7". The name holds only inside this process and only while the
// object is alive, so whoever opens it must keep the Descriptor.
QByteArray Descriptor::path() const { return "/proc/self/fd/" + QByteArray::number(fd_); }

std::variant<Descriptor, QString> openDescriptor(const QByteArray& nativePath) {
  QString reason;
  ReadError::Kind kind = ReadError::Kind::failed;
  const int fd = openRegular(nativePath, reason, kind);
  if (fd < 0) return reason;
  return Descriptor(fd);
}

std::optional<QString> openForReading(const QByteArray& nativePath, QFile& file) {
  QString reason;
  ReadError::Kind kind = ReadError::Kind::failed;
  const int fd = openRegular(nativePath, reason, kind);
  if (fd < 0) return reason;
  // On success `file` owns the descriptor and closes it; after a failure it still belongs to this
  // function.
  if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return file.errorString();
  }
  return std::nullopt;
}

std::optional<QString> openForReading(const QString& path, QFile& file) {
  return openForReading(QFile::encodeName(path), file);
}

std::variant<QByteArray, ReadError> readAll(const QString& path, qint64 maximumBytes) {
  QString reason;
  ReadError::Kind kind = ReadError::Kind::failed;
  const int fd = openRegular(QFile::encodeName(path), reason, kind);
  if (fd < 0) return ReadError{kind, reason};
  struct stat info {};
  // Refuses an oversized file before reading anything; the check in the loop covers one that grows
  // later.
  if (::fstat(fd, &info) == 0 && info.st_size > maximumBytes) {
    ::close(fd);
    return ReadError{ReadError::Kind::tooLarge,
                     QStringLiteral("it is %1 bytes long, more than %2").arg(qint64(info.st_size)).arg(maximumBytes)};
  }
  QByteArray bytes;
  // The size only guides the allocation. The loop reads until read() returns 0, whatever size was
  // reported.
  bytes.reserve(qsizetype(info.st_size) + 1);
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count < 0) {
      if (errno == EINTR) continue;
      // Saved because close() may change errno before the message is made.
      const int error = errno;
      ::close(fd);
      return ReadError{ReadError::Kind::failed, systemError(error)};
    }
    if (count == 0) break;
    // Checked before appending, so `bytes` never passes the limit. With a limit of 100000, a first
    // block of 65536 is kept and a second of 40000 is refused, as 105536 is too many; exactly
    // 100000 bytes are accepted.
    if (bytes.size() + count > maximumBytes) {
      ::close(fd);
      return ReadError{ReadError::Kind::tooLarge, QStringLiteral("it grew past %1 bytes while it was read").arg(maximumBytes)};
    }
    bytes.append(buffer, qsizetype(count));
  }
  ::close(fd);
  return bytes;
}

}  // namespace kelvo::RegularFile
