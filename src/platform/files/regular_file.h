#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <optional>
#include <variant>

namespace kelvo {

// Opens files that must be plain files of the disk: the program's own stored
// files and the captures in the library. The type is checked on the opened
// descriptor, so a FIFO, a device or a link to one (/dev/zero) can neither
// block the open nor feed endless bytes, and nothing can swap the file
// between the check and the read.
namespace RegularFile {

// Opens `path` for reading into `file` (which must be closed). Returns the
// reason when it is not a regular file or can't be opened; `file` is then
// left closed. Links are followed: the type of what they point at counts.
std::optional<QString> openForReading(const QString& path, QFile& file);

// The same for a path given as the file system's own bytes (names that are
// not valid in the locale's encoding).
std::optional<QString> openForReading(const QByteArray& nativePath, QFile& file);

// An open descriptor of a regular file, for libraries that only take a path
// (libavformat): path() names the descriptor itself under /proc/self/fd, so
// they read the very file whose type was checked. Closed with the object.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Descriptor& operator=(Descriptor&& other) noexcept;
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor();

  int fd() const { return fd_; }
  QByteArray path() const;

 private:
  int fd_ = -1;
};

// Opens a regular file at `nativePath` (the file system's bytes); the reason
// when it is none or can't be opened.
std::variant<Descriptor, QString> openDescriptor(const QByteArray& nativePath);

struct ReadError {
  enum class Kind { notFound, notRegular, tooLarge, failed };
  Kind kind = Kind::failed;
  QString reason;
};

// Reads the whole of a regular file of at most `maximumBytes`. A file that
// grows past the limit while it is read is refused too: no more than
// `maximumBytes` + 1 bytes are ever held.
std::variant<QByteArray, ReadError> readAll(const QString& path, qint64 maximumBytes);

}  // namespace RegularFile

}  // namespace kelvo
