/*
 * Turns files into small pictures on a thread pool and hands each result to its request's
 * completion. generate() queues a job and starts one runNext() turn for it; the turn takes the
 * oldest job, and work() answers it from the cache or through makeThumbnail(). queueMutex_ guards
 * the queue and the ended flag, cacheMutex_ the cache. The two are not held together, and
 * completions run with neither held, so a completion may call generate() again.
 */
#include "platform/thumbnails/thumbnail_generator.h"

#include "platform/files/regular_file.h"
#include "platform/thumbnails/first_video_frame.h"

#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QImageReader>
#include <QMimeDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QRunnable>

#include <sys/stat.h>

namespace kelvo {

namespace {

// QCache counts a cost of 1 for an insert without a given cost, so this is a number of pictures.
constexpr int kCacheEntries = 256;

// Shrinks but does not enlarge: 4000x3000 for 200x200 becomes 200x150, while 50x40 stays as it is.
// An empty pixelSize means the full size.
QImage scaledToFit(const QImage& image, QSize pixelSize) {
  if (image.isNull() || pixelSize.isEmpty()) return image;
  if (image.width() <= pixelSize.width() && image.height() <= pixelSize.height()) return image;
  return image.scaled(pixelSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// The file by every byte of its name, with what tells its versions apart.
QString cacheKey(const QByteArray& nativePath, const struct stat& info, QSize pixelSize) {
  // Nanoseconds and file size are part of the key so that a file rewritten within the same second
  // can still get a new one.
  return QStringLiteral("%1|%2.%3|%4|%5x%6")
      .arg(QString::fromLatin1(nativePath.toPercentEncoding("/")))
      .arg(qint64(info.st_mtim.tv_sec))
      .arg(qint64(info.st_mtim.tv_nsec))
      .arg(qint64(info.st_size))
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
    // A 3000x1500 picture wanted at 100x100 first becomes 200x100. Very thin pictures would round
    // to a height or width of 0, which expandedTo raises to 1.
    image = image.scaled(image.size().scaled(twice, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)),
                         Qt::IgnoreAspectRatio, Qt::FastTransformation);
  }
  return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
}

ThumbnailGeneratorResult imageThumbnail(QFile& file, QSize pixelSize) {
  QImageReader reader(&file);
  reader.setAutoTransform(true);
  if (!reader.canRead()) return failure(ThumbnailGeneratorFailure::failed, reader.errorString());
  const QSize full = reader.size();
  // The size comes from the header, so the decoder can be told to reduce while it reads. Palette
  // pictures are read in full instead, since they must be converted before smooth scaling.
  if (full.isValid() && !pixelSize.isEmpty() && !isPaletteFormat(reader.imageFormat()) &&
      (full.width() > pixelSize.width() || full.height() > pixelSize.height())) {
    reader.setScaledSize(full.scaled(pixelSize, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
  }
  QImage image = reader.read();
  if (image.isNull()) return failure(ThumbnailGeneratorFailure::failed, reader.errorString());
  // The scaled size applies before the automatic turn, so a turned photo can still exceed the box:
  // 4000x3000 for 200x100 is read as 133x100, turned to 100x133 and reduced here to 75x100.
  return {scaledToFit(inDisplayFormat(std::move(image), pixelSize), pixelSize), std::nullopt, {}};
}

QImage genericDocumentIcon(QSize size) {
  QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  const qreal w = image.width(), h = image.height();
  // All measures are shares of the size: at 64 pixels the page runs from 11.52 to 52.48 across.
  const qreal left = w * 0.18, right = w * 0.82, top = h * 0.08, bottom = h * 0.92;
  const qreal fold = (right - left) * 0.3;
  QPainterPath page;
  page.moveTo(left, top);
  page.lineTo(right - fold, top);
  page.lineTo(right, top + fold);
  page.lineTo(right, bottom);
  page.lineTo(left, bottom);
  page.closeSubpath();
  // The outline is a 32nd of the width, 2 pixels at 64, but at least 1 so that it stays visible in
  // small icons.
  painter.setPen(QPen(QColor(0x8a, 0x8a, 0x8a), qMax<qreal>(1.0, w / 32.0)));
  painter.setBrush(QColor(0xf4, 0xf4, 0xf4));
  painter.drawPath(page);
  // Left open on purpose: the fill closes the triangle, while the pen draws just the two inner
  // edges, the slanted one being part of the page's outline.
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
  // At least one thread, or queued jobs would get no turn.
  pool_.setMaxThreadCount(qMax(1, maxThreads));
}

ThumbnailGenerator::~ThumbnailGenerator() { end(); }

void ThumbnailGenerator::end() {
  std::deque<Job> dropped;
  {
    // The flag is set and the queue emptied under one lock, so a concurrent generate() either has
    // its job in `dropped` or sees the flag and answers `cancelled` itself.
    std::lock_guard lock(queueMutex_);
    ended_ = true;
    dropped.swap(queue_);
  }
  // The pool's own queue holds only turns of runNext(), none of them needed now.
  pool_.clear();
  for (Job& job : dropped) job.completion(failure(ThumbnailGeneratorFailure::cancelled, {}));
  // Turns already running finish here, completions included; called from a pool thread, this would
  // wait for itself.
  pool_.waitForDone();
}

std::shared_ptr<ThumbnailGenerationRequest> ThumbnailGenerator::generate(const QString& path, QSize pixelSize,
                                                                         Completion completion) {
  return generate(QFile::encodeName(path), pixelSize, std::move(completion));
}

std::shared_ptr<ThumbnailGenerationRequest> ThumbnailGenerator::generate(const QByteArray& nativePath, QSize pixelSize,
                                                                         Completion completion) {
  auto request = std::make_shared<ThumbnailGenerationRequest>();
  {
    std::lock_guard lock(queueMutex_);
    if (!ended_) {
      queue_.push_back({request, nativePath, pixelSize, std::move(completion)});
      // Started under the lock that also covers the flag, so end() can't clear the pool and finish
      // waiting between the push and the start.
      pool_.start([this] { runNext(); });
      return request;
    }
  }
  // Reached only after the end. The completion has not been moved from on this path, and it runs
  // before the caller gets the request back.
  completion(failure(ThumbnailGeneratorFailure::cancelled, {}));
  return request;
}

void ThumbnailGenerator::runNext() {
  Job job;
  {
    std::lock_guard lock(queueMutex_);
    // Empty when end() took the jobs after this turn had been started.
    if (queue_.empty()) return;
    job = std::move(queue_.front());
    queue_.pop_front();
  }
  ThumbnailGeneratorResult result = work(job);
  // A cancel during the work still wins over the finished picture, which work() may already have
  // put in the cache for a later request.
  if (job.request->isCancelled()) result = failure(ThumbnailGeneratorFailure::cancelled, {});
  job.completion(std::move(result));
}

ThumbnailGeneratorResult ThumbnailGenerator::work(const Job& job) {
  if (job.request->isCancelled()) return failure(ThumbnailGeneratorFailure::cancelled, {});
  struct stat info {};
  // The key is taken before the file is read, so a file changed meanwhile leaves its picture under
  // the old key and the next request misses. When stat fails the key stays empty and the cache is
  // passed over; makeThumbnail() then reports the reason.
  const QString key =
      ::stat(job.nativePath.constData(), &info) == 0 ? cacheKey(job.nativePath, info, job.pixelSize) : QString();
  if (!key.isEmpty()) {
    std::lock_guard lock(cacheMutex_);
    // The lookup needs the lock too, as it changes the cache's order of use. The image is copied
    // out before unlocking, because another thread's insert may delete the cached object.
    if (const QImage* hit = cache_.object(key)) return {*hit, std::nullopt, {}};
  }
  // Made without a lock, so pool threads decode side by side. Of two simultaneous requests with
  // the same key, the later insert replaces the earlier.
  ThumbnailGeneratorResult result = makeThumbnail(job.nativePath, job.pixelSize);
  if (result.ok() && !key.isEmpty()) {
    std::lock_guard lock(cacheMutex_);
    // The cache takes ownership of the new image.
    cache_.insert(key, new QImage(result.image));
  }
  return result;
}

void ThumbnailGenerator::cancel(const std::shared_ptr<ThumbnailGenerationRequest>& request) {
  // Sets just the flag: a queued job keeps its place and is answered `cancelled` at its turn.
  if (request) request->cancelled_.store(true);
}

ThumbnailGeneratorResult ThumbnailGenerator::makeThumbnail(const QString& path, QSize pixelSize) {
  return makeThumbnail(QFile::encodeName(path), pixelSize);
}

ThumbnailGeneratorResult ThumbnailGenerator::makeThumbnail(const QByteArray& nativePath, QSize pixelSize) {
  // Only a regular file: a FIFO of that name would block the open.
  QFile file;
  if (const auto reason = RegularFile::openForReading(nativePath, file)) {
    return failure(ThumbnailGeneratorFailure::failed, *reason);
  }
  // The type by the name's extension and, where that says too little, by the content.
  const QMimeType type = QMimeDatabase().mimeTypeForFileNameAndData(QFile::decodeName(nativePath), &file);
  // The type lookup may have read from the file; the image reader has to start at the first byte.
  file.seek(0);
  if (type.name().startsWith(QLatin1String("video/"))) {
    file.close();
    const VideoFrameResult frame = firstVideoFrame(nativePath);
    if (!frame.ok()) return failure(ThumbnailGeneratorFailure::failed, frame.error);
    return {scaledToFit(frame.image, pixelSize), std::nullopt, {}};
  }
  if (type.name().startsWith(QLatin1String("image/"))) return imageThumbnail(file, pixelSize);
  return failure(ThumbnailGeneratorFailure::noImage, QStringLiteral("No picture for type %1").arg(type.name()));
}

QImage ThumbnailGenerator::fileIcon(const QString& path, QSize size) {
  const QSize target = size.expandedTo(QSize(1, 1));
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
    QIcon icon = QIcon::fromTheme(type.iconName());
    // A theme often lacks the exact icon but has the one for the whole family, such as
    // text-x-generic for text-plain.
    if (icon.isNull()) icon = QIcon::fromTheme(type.genericIconName());
    if (!icon.isNull()) {
      const QImage image = icon.pixmap(target).toImage();
      if (!image.isNull()) {
        // icon.pixmap() may give another size than asked for, so the picture is brought to exactly
        // `target`.
        return image.size() == target
                   ? image
                   : image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
      }
    }
  }
  return genericDocumentIcon(target);
}

}  // namespace kelvo
