#pragma once

#include "core/file_digest_store.h"
#include "core/spin_lock.h"

#include <QHash>
#include <QString>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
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
// read. A file asked for while another thread reads it (the same file,
// unchanged) is not read a second time: the asker waits for that digest,
// unless the reading thread runs at a lower priority than its own (a
// background scan must not slow a click down), and reads it itself when
// that reader gives up or the file changed under it.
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
  // read gets its hash but no entry. While it waits for another thread's
  // digest of the file, the caller's own HashGenerator::StopScope and
  // queue cancellation still end the wait, with none.
  std::optional<QString> hash(const QUrl& fileURL);

  // How many callers wait for a digest another thread is making now.
  int waitingCount() const { return waiting_.load(); }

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
  // A digest being made: its file's identity when it was opened, how
  // favoured the reading thread is, and once it is done, the digest (none
  // when the reader gave up or the file changed while it was read).
  struct Reading {
    FileIdentity identity;
    int favour = 0;
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::optional<QString> digest;
  };

  void loadStoreIfAttached();
  // The digest `reading` ends with; none as soon as the caller's work is
  // asked to stop.
  std::optional<QString> awaitReading(Reading& reading);

  SpinLock lock_;
  QHash<QByteArray, std::shared_ptr<Reading>> readings_;
  std::atomic<int> waiting_{0};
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
