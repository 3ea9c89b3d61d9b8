#include "platform/thumbnails/thumbnail_generator.h"

#include "platform/files/regular_file.h"
#include "platform/thumbnails/first_video_frame.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QImageReader>
#include <QMimeDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QRunnable>

namespace kelvo {

namespace {

constexpr int kCacheEntries = 256;

QImage scaledToFit(const QImage& image, QSize pixelSize) {
  if (image.isNull() || pixelSize.isEmpty()) return image;
  if (image.width() <= pixelSize.width() && image.height() <= pixelSize.height()) return image;
  return image.scaled(pixelSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QString cacheKey(const QFileInfo& info, QSize pixelSize) {
  return QStringLiteral("%1|%2|%3|%4x%5")
      .arg(info.absoluteFilePath())
      .arg(info.lastModified().toMSecsSinceEpoch())
      .arg(info.size())
      .arg(pixelSize.width())
      .arg(pixelSize.height());
}

ThumbnailGeneratorResult failure(ThumbnailGeneratorFailure kind, QString message) {
  return {QImage(), kind, std::move(message)};
}

bool isPaletteFormat(QImage::Format format) {
  return format == QImage::Format_Mono || format == QImage::Format_MonoLSB || format == QImage::Format_Indexed8;
}

// A picture of palette entries is scaled only in the display format: scaled
// in its own format it is dithered into the default black and white.
QImage inDisplayFormat(QImage image, QSize pixelSize) {
  if (!isPaletteFormat(image.format())) return image;
  // Nearest neighbours first, down to twice the size wanted: that keeps the
  // palette's colours exactly and the converted copy small.
  const QSize twice = pixelSize * 2;
  if (!pixelSize.isEmpty() && (image.width() > twice.width() || image.height() > twice.height())) {
    image = image.scaled(image.size().scaled(twice, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)),
                         Qt::IgnoreAspectRatio, Qt::FastTransformation);
  }
  return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
}

ThumbnailGeneratorResult imageThumbnail(const QString& path, QSize pixelSize) {
  // Only a regular file: a FIFO of that name would block the open.
  QFile file;
  if (const auto reason = RegularFile::openForReading(path, file)) {
    return failure(ThumbnailGeneratorFailure::failed, *reason);
  }
  QImageReader reader(&file);
  reader.setAutoTransform(true);
  if (!reader.canRead()) return failure(ThumbnailGeneratorFailure::failed, reader.errorString());
  const QSize full = reader.size();
  if (full.isValid() && !pixelSize.isEmpty() && !isPaletteFormat(reader.imageFormat()) &&
      (full.width() > pixelSize.width() || full.height() > pixelSize.height())) {
    reader.setScaledSize(full.scaled(pixelSize, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
  }
  QImage image = reader.read();
  if (image.isNull()) return failure(ThumbnailGeneratorFailure::failed, reader.errorString());
  return {scaledToFit(inDisplayFormat(std::move(image), pixelSize), pixelSize), std::nullopt, {}};
}

QImage genericDocumentIcon(QSize size) {
  QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  const qreal w = image.width(), h = image.height();
  const qreal left = w * 0.18, right = w * 0.82, top = h * 0.08, bottom = h * 0.92;
  const qreal fold = (right - left) * 0.3;
  QPainterPath page;
  page.moveTo(left, top);
  page.lineTo(right - fold, top);
  page.lineTo(right, top + fold);
  page.lineTo(right, bottom);
  page.lineTo(left, bottom);
  page.closeSubpath();
  painter.setPen(QPen(QColor(0x8a, 0x8a, 0x8a), qMax<qreal>(1.0, w / 32.0)));
  painter.setBrush(QColor(0xf4, 0xf4, 0xf4));
  painter.drawPath(page);
  QPainterPath corner;
  corner.moveTo(right - fold, top);
  corner.lineTo(right - fold, top + fold);
  corner.lineTo(right, top + fold);
  painter.setBrush(QColor(0xd8, 0xd8, 0xd8));
  painter.drawPath(corner);
  return image;
}

}  // namespace

ThumbnailGenerator::ThumbnailGenerator(int maxThreads) : cache_(kCacheEntries) {
  pool_.setMaxThreadCount(qMax(1, maxThreads));
}

ThumbnailGenerator::~ThumbnailGenerator() { pool_.waitForDone(); }

ThumbnailGenerator& ThumbnailGenerator::shared() {
  static ThumbnailGenerator generator;
  return generator;
}

std::shared_ptr<ThumbnailGenerationRequest> ThumbnailGenerator::generate(const QString& path, QSize pixelSize,
                                                                         Completion completion) {
  auto request = std::make_shared<ThumbnailGenerationRequest>();
  pool_.start([this, request, path, pixelSize, completion = std::move(completion)] {
    if (request->isCancelled()) {
      completion(failure(ThumbnailGeneratorFailure::cancelled, {}));
      return;
    }
    const QFileInfo info(path);
    const QString key = cacheKey(info, pixelSize);
    QImage cached;
    {
      std::lock_guard lock(cacheMutex_);
      if (const QImage* hit = cache_.object(key)) cached = *hit;
    }
    ThumbnailGeneratorResult result = cached.isNull() ? makeThumbnail(path, pixelSize)
                                                      : ThumbnailGeneratorResult{cached, std::nullopt, {}};
    if (result.ok() && cached.isNull()) {
      std::lock_guard lock(cacheMutex_);
      cache_.insert(key, new QImage(result.image));
    }
    if (request->isCancelled()) result = failure(ThumbnailGeneratorFailure::cancelled, {});
    completion(std::move(result));
  });
  return request;
}

void ThumbnailGenerator::cancel(const std::shared_ptr<ThumbnailGenerationRequest>& request) {
  if (request) request->cancelled_.store(true);
}

ThumbnailGeneratorResult ThumbnailGenerator::makeThumbnail(const QString& path, QSize pixelSize) {
  const QFileInfo info(path);
  if (!info.isFile()) return failure(ThumbnailGeneratorFailure::failed, QStringLiteral("No such file"));
  const QMimeType type = QMimeDatabase().mimeTypeForFile(info);
  if (type.name().startsWith(QLatin1String("video/"))) {
    const VideoFrameResult frame = firstVideoFrame(path);
    if (!frame.ok()) return failure(ThumbnailGeneratorFailure::failed, frame.error);
    return {scaledToFit(frame.image, pixelSize), std::nullopt, {}};
  }
  if (type.name().startsWith(QLatin1String("image/"))) return imageThumbnail(path, pixelSize);
  return failure(ThumbnailGeneratorFailure::noImage, QStringLiteral("No picture for type %1").arg(type.name()));
}

QImage ThumbnailGenerator::fileIcon(const QString& path, QSize size) {
  const QSize target = size.expandedTo(QSize(1, 1));
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
    QIcon icon = QIcon::fromTheme(type.iconName());
    if (icon.isNull()) icon = QIcon::fromTheme(type.genericIconName());
    if (!icon.isNull()) {
      const QImage image = icon.pixmap(target).toImage();
      if (!image.isNull()) {
        return image.size() == target
                   ? image
                   : image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
      }
    }
  }
  return genericDocumentIcon(target);
}

}  // namespace kelvo
