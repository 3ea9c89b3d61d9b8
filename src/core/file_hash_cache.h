#pragma once

#include "core/file_digest_store.h"
#include "core/spin_lock.h"

#include <QHash>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>

namespace kelvo {

// The MD5 text of each file hashed so far, handed back without reading the
// file again while it stays the same file with the same size and
// modification time (permissions, owner and access time don't count). With
// a store attached the digests outlive the process: a later run reads only
// the files that are new or changed. At most FileDigestStore::maximumCount
// files are remembered; the oldest go first. Callable from any thread; the
// lock is held only around the look-up and the store, never while a file is
// read, so two threads asking for the same file at once may both hash it.
class FileHashCache {
 public:
  using FileDate = std::chrono::sys_time<std::chrono::nanoseconds>;
  using Hasher = std::function<std::optional<QString>(const QUrl&)>;

  struct Entry {
    // The file's modification date and size when it was hashed.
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
  // computed (nothing is cached then, so the next call tries again). The
  // type is checked on the opened file; a file that changed while it was
  // read gets its hash but no entry.
  std::optional<QString> hash(const QUrl& fileURL);

  // The entry kept for a file path, if any.
  std::optional<Entry> entry(const QString& path);

  // Keeps the digests in the store at `storePath` from now on. Its digests
  // are read at the next look-up, not here (any thread); what was hashed
  // before is kept too. Unsaved digests go to the store attached before.
  void attachStore(const QString& storePath);
  // Whether digests were added since the store was last written.
  bool hasUnsavedDigests();
  // Writes the digests to the attached store when some are unsaved. Blocks
  // on the disk: call it on a queue of its own.
  void save();

  // HashGenerator::md5ForFile written as hex.
  static Hasher defaultHasher();

 private:
  void loadStoreIfAttached();

  SpinLock lock_;
  FileDigestStore::Digests digests_;
  quint64 sequence_ = 0;
  bool unsaved_ = false;
  QString storePath_;
  bool storeLoaded_ = true;
  // Held while the store is read or written, never with lock_ waited for.
  std::mutex storeMutex_;
  const Hasher hasher_;
};

}  // namespace kelvo
