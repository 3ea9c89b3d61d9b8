#include "core/file_hash_cache.h"

#include "core/hash_generator.h"
#include "platform/files/native_path.h"

#include <QFile>

#include <mutex>

#include <sys/stat.h>

namespace kelvo {

namespace {

// The key of a file: its path, or for a name that is no text its file URL.
QString localPath(const QUrl& fileURL) {
  return fileURL.isLocalFile() ? NativePath::textKey(fileURL) : fileURL.path();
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

// Nanosecond modification times: two writes within one millisecond still
// count as a change.
FileHashCache::Attributes FileHashCache::readAttributes(const QString& path) {
  struct stat info {};
  const QByteArray native = path.startsWith(u'/') ? QFile::encodeName(path) : NativePath::fromURL(QUrl(path));
  if (native.isEmpty() || ::stat(native.constData(), &info) != 0) {
    return {};
  }
  const auto sinceEpoch = std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec);
  return {FileDate(sinceEpoch), static_cast<qint64>(info.st_size)};
}

std::optional<QString> FileHashCache::hash(const QUrl& fileURL) {
  const QString path = localPath(fileURL);
  const Attributes before = readAttributes(path);
  {
    std::lock_guard guard(lock_);
    const auto found = entries_.constFind(path);
    if (found != entries_.constEnd() && found->modificationDate == before.modificationDate &&
        found->fileSize == before.fileSize) {
      return found->hash;
    }
  }

  std::optional<QString> digest = hasher_(fileURL);
  if (!digest) {
    return std::nullopt;
  }

  if (readAttributes(path) == before) {
    std::lock_guard guard(lock_);
    entries_.insert(path, Entry{before.modificationDate, before.fileSize, *digest});
  }
  return digest;
}

std::optional<FileHashCache::Entry> FileHashCache::entry(const QString& path) {
  std::lock_guard guard(lock_);
  const auto found = entries_.constFind(path);
  if (found == entries_.constEnd()) {
    return std::nullopt;
  }
  return *found;
}

}  // namespace kelvo
