#include "core/screen_capture.h"

#include "core/file_hash_cache.h"
#include "core/humanized.h"
#include "platform/dispatch/dispatch_queue.h"
#include "platform/thumbnails/video_frame_reader.h"

#include <QFileInfo>

#include <cmath>

namespace kelvo {

namespace {

QString localPath(const QUrl& fileURL) {
  return fileURL.isLocalFile() ? fileURL.toLocalFile() : fileURL.path();
}

// Recordings are opened one at a time, off the caller's thread.
DispatchQueue& durationQueue() {
  static DispatchQueue queue(QStringLiteral("com.kelvo.ScreencastDurationQueue"), QoS::utility);
  return queue;
}

}  // namespace

std::optional<QDateTime> ScreenCapture::modificationDate() const {
  if (!fileURL_.isLocalFile()) {
    return std::nullopt;
  }
  const QFileInfo info(fileURL_.toLocalFile());
  if (!info.exists()) {
    return std::nullopt;
  }
  const QDateTime date = info.lastModified();
  if (!date.isValid()) {
    return std::nullopt;
  }
  return date;
}

std::optional<QString> ScreenCapture::hash() const { return FileHashCache::shared().hash(fileURL_); }

QString ScreenCapture::displayName() const { return humanized(typeName()); }

QString ScreenCapture::fileExtension() const {
  QString path = fileURL_.path();
  while (path.size() > 1 && path.endsWith(u'/')) {
    path.chop(1);
  }
  const QString name = path.mid(path.lastIndexOf(u'/') + 1);
  const qsizetype dot = name.lastIndexOf(u'.');
  return dot < 0 ? QString() : name.mid(dot + 1);
}

qint64 Screencast::duration(const QUrl& fileURL) {
  const QString path = localPath(fileURL);
  if (path.isEmpty() || !QFileInfo(path).isFile()) {
    return 0;
  }
  QString error;
  const std::unique_ptr<VideoFrameReader> reader = VideoFrameReader::open(path, &error);
  if (!reader) {
    return 0;
  }
  const std::optional<MediaTime> length = reader->duration();
  const double seconds = length ? length->seconds() : 0.0;
  if (!std::isfinite(seconds) || seconds <= 0 || seconds > 1e15) {
    return 0;
  }
  return static_cast<qint64>(std::trunc(seconds));
}

void Screencast::loadDuration(std::function<void(qint64 seconds)> completion) const {
  durationQueue().async([url = fileURL(), completion = std::move(completion)] {
    completion(duration(url));
  });
}

std::optional<qint64> Screencast::thumbnailFileSize() const {
  if (!thumbnailFileURL_) {
    return std::nullopt;
  }
  const QFileInfo info(localPath(*thumbnailFileURL_));
  if (!info.isFile()) {
    return std::nullopt;
  }
  return info.size();
}

}  // namespace kelvo
