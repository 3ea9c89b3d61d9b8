#include "capture/image_file_writer.h"

#include "core/capture_files.h"
#include "core/screenshot_errors.h"
#include "platform/logging/log.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageWriter>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

namespace kelvo {

namespace {

constexpr double kMetresPerInch = 0.0254;
// Enough for any burst of captures within one second.
constexpr int kPlacementAttempts = 1000;

}  // namespace

CaptureResult<QByteArray> ImageFileWriter::encode(const QImage& image, const ImageWriteOptions& options) {
  QImage stamped = image;
  if (options.dpi.width() > 0 && options.dpi.height() > 0) {
    stamped.setDotsPerMeterX(static_cast<int>(std::lround(options.dpi.width() / kMetresPerInch)));
    stamped.setDotsPerMeterY(static_cast<int>(std::lround(options.dpi.height() / kMetresPerInch)));
  }
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  const bool jpeg = options.format == ImageFormat::jpeg;
  QImageWriter writer(&buffer, jpeg ? QByteArrayLiteral("jpeg") : QByteArrayLiteral("png"));
  if (jpeg) writer.setQuality(static_cast<int>(std::lround(std::clamp(options.jpegQuality, 0.0, 1.0) * 100.0)));
  if (stamped.isNull() || !writer.write(stamped)) {
    Log::error(QStringLiteral("Can't encode the screenshot as %1. %2")
                   .arg(image_format::fileExtension(options.format), errorSuffix(writer.errorString())));
    return CaptureResult<QByteArray>::failure(ScreenshotError(ScreenshotError::Kind::errorCGImageDestination));
  }
  return CaptureResult<QByteArray>::success(std::move(data));
}

CaptureResult<QUrl> ImageFileWriter::writeNewFile(const QImage& image, const QString& folder, const QString& fileName,
                                                  const ImageWriteOptions& options) {
  const auto data = encode(image, options);
  if (!data) return CaptureResult<QUrl>::failure(data.error());
  if (auto error = CaptureFiles::makePath(folder)) return CaptureResult<QUrl>::failure(*error);
  const QDir dir(folder);
  QString candidate = fileName;
  for (int attempt = 0; attempt < kPlacementAttempts; ++attempt, candidate = CaptureFiles::nextFreeName(candidate)) {
    const QString path = dir.filePath(candidate);
    const auto error = CaptureFiles::writeExclusive(data.value(), path);
    if (!error) return CaptureResult<QUrl>::success(QUrl::fromLocalFile(path));
    if (error->code != ScreenCaptureStoreError::Code::fileExists) {
      Log::error(QStringLiteral("Can't write the screenshot %1. %2").arg(path, errorSuffix(error->message)));
      return CaptureResult<QUrl>::failure(*error);
    }
  }
  return CaptureResult<QUrl>::failure(ScreenCaptureStoreError(
      ScreenCaptureStoreError::Code::fileExists, QStringLiteral("No free name for \"%1\"").arg(fileName), folder));
}

bool ImageFileWriter::removeOtherFiles(const QString& folder, const QString& keep) {
  const QFileInfo kept(keep);
  bool allRemoved = true;
  const QStringList names = QDir(folder).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
  for (const QString& name : names) {
    if (name.startsWith(u'.') || name == kept.fileName()) continue;
    const QByteArray path = QFile::encodeName(QDir(folder).filePath(name));
    struct stat info {};
    // lstat: a link is an entry of its own, never its target.
    if (::lstat(path.constData(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    if (::unlink(path.constData()) != 0) {
      Log::error(QStringLiteral("Failed to delete files in directory. Error: %1")
                     .arg(QString::fromLocal8Bit(std::strerror(errno))));
      allRemoved = false;
    }
  }
  return allRemoved;
}

}  // namespace kelvo
