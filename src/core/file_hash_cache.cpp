#include "core/file_hash_cache.h"

#include "core/hash_generator.h"
#include "platform/files/native_path.h"
#include "platform/files/regular_file.h"

#include <QFile>
#include <QScopeGuard>

#include <cerrno>
#include <variant>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace kelvo {

namespace {

// The path's own bytes: a name that is not UTF-8 does not survive a QString.
QByteArray nativePath(const QUrl& fileURL) {
  return fileURL.isLocalFile() ? NativePath::fromURL(fileURL) : QFile::encodeName(fileURL.path());
}

// How much CPU the calling thread is given next to others, larger for more:
// the idle scheduling class below every nice value, else the nice value
// turned round (threads on Linux each have their own).
int currentThreadFavour() {
  if (sched_getscheduler(0) == SCHED_IDLE) return -100;
  errno = 0;
  const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
  return errno == 0 ? -nice : 0;
}

}  // namespace

FileHashCache& FileHashCache::shared() {
  static FileHashCache instance;
  return instance;
}

FileHashCache::FileHashCache(Hasher hasher) : hasher_(std::move(hasher)) {}

FileHashCache::Hasher FileHashCache::defaultHasher() {
  return [](const QUrl& fileURL) -> std::optional<QString> {
    const auto digest = HashGenerator::md5ForFile(fileURL);
    if (!digest) {
      return std::nullopt;
    }
    return HashGenerator::hexString(*digest).join(QString());
  };
}

void FileHashCache::attachStore(const QString& storePath) {
  std::lock_guard guard(lock_);
  if (storePath == storePath_) return;
  storePath_ = storePath;
  storeLoaded_ = storePath.isEmpty();
  // What is known already belongs in the new store as well.
  unsaved_ = unsaved_ || !digests_.isEmpty();
}

void FileHashCache::loadStoreIfAttached() {
  {
    std::lock_guard guard(lock_);
    if (storeLoaded_) return;
  }
  std::lock_guard storeGuard(storeMutex_);
  QString path;
  {
    std::lock_guard guard(lock_);
    if (storeLoaded_) return;
    path = storePath_;
  }
  FileDigestStore::Digests loaded = FileDigestStore::load(path);
  std::lock_guard guard(lock_);
  if (storePath_ != path) return;  // attached elsewhere meanwhile: that one is read next
  storeLoaded_ = true;
  // The stored digests are older than those of this run.
  const quint64 stored = loaded.size();
  for (auto it = digests_.cbegin(); it != digests_.cend(); ++it) {
    FileDigestStore::Digest digest = it.value();
    digest.sequence += stored;
    if (const auto kept = loaded.constFind(it.key()); kept == loaded.constEnd() || kept->identity != digest.identity ||
                                                      kept->hash != digest.hash) {
      unsaved_ = true;
    }
    loaded.insert(it.key(), digest);
  }
  sequence_ += stored;
  digests_ = std::move(loaded);
  FileDigestStore::trim(digests_);
}

bool FileHashCache::hasUnsavedDigests() {
  std::lock_guard guard(lock_);
  return unsaved_ && !storePath_.isEmpty();
}

void FileHashCache::save() {
  // What the store holds is read first, so writing it keeps it.
  loadStoreIfAttached();
  std::lock_guard storeGuard(storeMutex_);
  FileDigestStore::Digests digests;
  QString path;
  {
    std::lock_guard guard(lock_);
    if (!unsaved_ || storePath_.isEmpty() || !storeLoaded_) return;
    digests = digests_;
    path = storePath_;
    unsaved_ = false;
  }
  if (!FileDigestStore::save(path, digests)) {
    std::lock_guard guard(lock_);
    unsaved_ = true;
  }
}

std::optional<QString> FileHashCache::hash(const QUrl& fileURL) {
  loadStoreIfAttached();
  const QByteArray path = nativePath(fileURL);
  if (const std::optional<FileIdentity> before = FileIdentity::ofPath(path)) {
    std::lock_guard guard(lock_);
    const auto found = digests_.constFind(path);
    if (found != digests_.constEnd() && found->identity == *before) {
      return found->hash;
    }
  }

  // The file that is read is the one whose identity is kept: it is opened
  // here, its type checked, and it must still be the same file, unchanged,
  // under the same path once it has been read.
  auto opened = RegularFile::openDescriptor(path);
  const auto* descriptor = std::get_if<RegularFile::Descriptor>(&opened);
  const std::optional<FileIdentity> identity =
      descriptor ? FileIdentity::ofDescriptor(descriptor->fd()) : std::nullopt;

  if (!identity) return hasher_(fileURL);

  // The same file being read by another thread: its digest, rather than a
  // second pass over a file that may be gigabytes.
  const int favour = currentThreadFavour();
  std::shared_ptr<Reading> awaited;
  std::shared_ptr<Reading> own;
  {
    std::lock_guard guard(lock_);
    const auto found = readings_.constFind(path);
    if (found == readings_.constEnd()) {
      own = std::make_shared<Reading>();
      own->identity = *identity;
      own->favour = favour;
      readings_.insert(path, own);
    } else if ((*found)->identity == *identity && (*found)->favour >= favour) {
      awaited = *found;
    }
  }
  if (awaited) {
    if (std::optional<QString> digest = awaitReading(*awaited)) return digest;
    if (HashGenerator::StopScope::stopRequested()) return std::nullopt;
  }

  // Those waiting for this reading hear how it ended, however it ends.
  std::optional<QString> published;
  const auto finish = qScopeGuard([&] {
    if (!own) return;
    {
      std::lock_guard guard(lock_);
      if (readings_.value(path) == own) readings_.remove(path);
    }
    {
      std::lock_guard guard(own->mutex);
      own->finished = true;
      own->digest = published;
    }
    own->done.notify_all();
  });

  std::optional<QString> digest = hasher_(fileURL);
  if (digest && FileIdentity::ofDescriptor(descriptor->fd()) == identity && FileIdentity::ofPath(path) == identity) {
    std::lock_guard guard(lock_);
    digests_.insert(path, FileDigestStore::Digest{*identity, *digest, ++sequence_});
    unsaved_ = true;
    if (digests_.size() > FileDigestStore::maximumCount + FileDigestStore::maximumCount / 10) {
      FileDigestStore::trim(digests_);
    }
    published = digest;
  }
  return digest;
}

std::optional<QString> FileHashCache::awaitReading(Reading& reading) {
  ++waiting_;
  std::unique_lock guard(reading.mutex);
  // The reader says when it is done; the caller's own stop has no one to
  // say so, and is asked a few times a second.
  while (!reading.finished && !HashGenerator::StopScope::stopRequested()) {
    reading.done.wait_for(guard, std::chrono::milliseconds(100));
  }
  --waiting_;
  return reading.finished ? reading.digest : std::nullopt;
}

std::optional<FileHashCache::Entry> FileHashCache::entry(const QString& path) {
  loadStoreIfAttached();
  std::lock_guard guard(lock_);
  const auto found = digests_.constFind(QFile::encodeName(path));
  if (found == digests_.constEnd()) {
    return std::nullopt;
  }
  return Entry{FileDate(std::chrono::nanoseconds(found->identity.modificationNanoseconds)), found->identity.size,
               found->hash};
}

}  // namespace kelvo
