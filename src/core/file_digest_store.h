#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

#include <sys/types.h>

namespace kelvo {

// What tells one content of a file on disk from another without reading
// it: the file it is (device and inode), its size and its modification time
// to the nanosecond. A change of permissions, owner or access time leaves it
// as it is.
struct FileIdentity {
  quint64 device = 0;
  quint64 inode = 0;
  qint64 size = 0;
  qint64 modificationNanoseconds = 0;  // since the epoch
  bool operator==(const FileIdentity&) const = default;

  // The identity of what `path` names (links followed); none when it is no
  // regular file or can't be looked at.
  static std::optional<FileIdentity> ofPath(const QByteArray& path);
  // The identity of an open descriptor; none when it is no regular file.
  static std::optional<FileIdentity> ofDescriptor(int fd);
};

// The file of known digests: one line per file with its MD5 (32 lower-case
// hex characters), its identity when it was hashed and its path (the file
// system's bytes, percent-encoded), oldest first. Written whole and
// atomically, readable by the user only. Not thread-safe.
class FileDigestStore {
 public:
  struct Digest {
    FileIdentity identity;
    QString hash;
    // Order of arrival: the oldest go first when the store is full.
    quint64 sequence = 0;
  };
  using Digests = QHash<QByteArray, Digest>;

  static constexpr const char* fileName = "file_digests";
  // At most this many files are remembered.
  static constexpr int maximumCount = 50000;
  // A store larger than this is no store of ours; it is kept aside.
  static constexpr qint64 maximumFileSize = qint64(16) * 1024 * 1024;

  // The digests kept at `path`; none kept when it is missing. A file that is
  // no store (a line it can't read, not a regular file, too large) is moved
  // aside as "<path>.corrupt-<date>" and the store starts empty.
  static Digests load(const QString& path);
  // Writes `digests` atomically; a failure is logged and false.
  static bool save(const QString& path, const Digests& digests);

  // Drops the oldest digests until at most `maximumCount` are left.
  static void trim(Digests& digests);
};

}  // namespace kelvo
