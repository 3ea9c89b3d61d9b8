#pragma once

#include "core/spin_lock.h"

#include <QHash>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

namespace kelvo {

// The MD5 text of each file path hashed so far in this process, handed back
// without reading the file again while its modification date and size stay
// the same. Entries are never evicted. Callable from any thread; the lock is
// held only around the look-up and the store, never while a file is read,
// so two threads asking for the same file at once may both hash it.
class FileHashCache {
 public:
  using FileDate = std::chrono::sys_time<std::chrono::nanoseconds>;
  using Hasher = std::function<std::optional<QString>(const QUrl&)>;

  struct Entry {
    // The file's modification date and size when it was hashed; absent when
    // they could not be read.
    std::optional<FileDate> modificationDate;
    std::optional<qint64> fileSize;
    QString hash;
  };

  // The process-wide instance, created on first use, hashing with
  // HashGenerator (32 lower-case hex characters).
  static FileHashCache& shared();

  // A cache of its own; tests hand in a hasher that counts its calls.
  explicit FileHashCache(Hasher hasher = defaultHasher());

  FileHashCache(const FileHashCache&) = delete;
  FileHashCache& operator=(const FileHashCache&) = delete;

  // The file's MD5 as 32 lower-case hex characters; none when it cannot be
  // computed (nothing is cached then, so the next call tries again). A file
  // whose date or size changed while it was read gets its hash but no entry.
  std::optional<QString> hash(const QUrl& fileURL);

  // The entry kept for a file path, if any.
  std::optional<Entry> entry(const QString& path);

  // HashGenerator::md5ForFile written as hex.
  static Hasher defaultHasher();

 private:
  struct Attributes {
    std::optional<FileDate> modificationDate;
    std::optional<qint64> fileSize;
    bool operator==(const Attributes&) const = default;
  };
  static Attributes readAttributes(const QString& path);

  SpinLock lock_;
  QHash<QString, Entry> entries_;
  const Hasher hasher_;
};

}  // namespace kelvo
