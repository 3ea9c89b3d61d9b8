/*
 * Looks up facts about a capture's file when asked; the item itself holds only URLs. A failed
 * lookup gives none or, for a duration, 0. The duration has a blocking form that opens the video,
 * and a second form that runs the first on the caller's queue.
 */
#include "core/screen_capture.h"

#include "core/file_hash_cache.h"
#include "core/humanized.h"
#include "platform/dispatch/dispatch_queue.h"
#include "platform/files/native_path.h"
#include "platform/thumbnails/video_frame_reader.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <cmath>

namespace kelvo {

namespace {

QString localPath(const QUrl& fileURL) {
  return fileURL.isLocalFile() ? fileURL.toLocalFile() : fileURL.path();
}

// The file system's bytes of the path: a name that is no text keeps them.
QByteArray nativePath(const QUrl& fileURL) {
  return fileURL.isLocalFile() ? NativePath::fromURL(fileURL) : QFile::encodeName(fileURL.path());
}

}  // namespace

std::optional<QDateTime> ScreenCapture::modificationDate() const {
  if (!fileURL_.isLocalFile()) {
    return std::nullopt;
  }
  struct stat info {};
  if (::stat(NativePath::fromURL(fileURL_).constData(), &info) != 0) {
    return std::nullopt;
  }
  // The nanoseconds are cut to whole milliseconds: 5 s and 1,999,999 ns give 5001.
  const QDateTime date =
      QDateTime::fromMSecsSinceEpoch(qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1'000'000);
  if (!date.isValid()) {
    return std::nullopt;
  }
  return date;
}

std::optional<QString> ScreenCapture::hash() const { return FileHashCache::shared().hash(fileURL_); }

QString ScreenCapture::displayName() const { return humanized(typeName()); }

QString ScreenCapture::fileExtension() const {
  QString path = fileURL_.path();
  // Trailing slashes go first, or the name after the last slash would be empty: "/a/b.mp4/" still
  // gives "mp4".
  while (path.size() > 1 && path.endsWith(u'/')) {
    path.chop(1);
  }
  const QString name = path.mid(path.lastIndexOf(u'/') + 1);
  // The last dot decides: "a.tar.gz" gives "gz", ".png" gives "png" and "clip." an empty text.
  const qsizetype dot = name.lastIndexOf(u'.');
  return dot < 0 ? QString() : name.mid(dot + 1);
}

qint64 Screencast::duration(const QUrl& fileURL) {
  const QByteArray path = nativePath(fileURL);
  struct stat info {};
  // Only an existing regular file reaches the reader; a folder or a pipe gives 0 here.
  if (path.isEmpty() || ::stat(path.constData(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return 0;
  }
  QString error;
  const std::unique_ptr<VideoFrameReader> reader = VideoFrameReader::open(path, &error);
  if (!reader) {
    return 0;
  }
  const std::optional<MediaTime> length = reader->duration();
  const double seconds = length ? length->seconds() : 0.0;
  // The upper bound keeps the cast in range. A length of 12.9 gives 12, and 0.9 gives 0, the same
  // answer as for a file that can't be opened.
  if (!std::isfinite(seconds) || seconds <= 0 || seconds > 1e15) {
    return 0;
  }
  return static_cast<qint64>(std::trunc(seconds));
}

void Screencast::loadDuration(DispatchQueue& queue, std::function<void(qint64 seconds)> completion) const {
  // The block holds a copy of the URL and not the item, so the item may be gone before the block
  // runs.
  queue.async([url = fileURL(), completion = std::move(completion)] {
    completion(duration(url));
  });
}

std::optional<qint64> Screencast::thumbnailFileSize() const {
  if (!thumbnailFileURL_) {
    return std::nullopt;
  }
  // A folder or a missing file gives none, while an empty file gives 0.
  const QFileInfo info(localPath(*thumbnailFileURL_));
  if (!info.isFile()) {
    return std::nullopt;
  }
  return info.size();
}

}  // namespace kelvo
