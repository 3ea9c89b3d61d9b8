/*
 * Turns an image into PNG or JPEG bytes in memory and places them in a folder under a name that no
 * other file holds. Encoding comes first, so an image that can't be encoded touches no folder. PNG
 * goes straight to libpng, whose errors jump back into writePng and come out as a message; the
 * other path uses QImageWriter. Placing a file tries one name after another, reusing the same
 * bytes. Clearing a folder stands apart and works on the directory entries themselves.
 */
#include "capture/image_file_writer.h"

#include "core/capture_files.h"
#include "core/screenshot_errors.h"
#include "platform/logging/log.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageWriter>

#include <png.h>
#include <zlib.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace kelvo {

namespace {

// Dots per inch divided by this give dots per metre: 72 / 0.0254 = 2834.6, stored as 2835.
constexpr double kMetresPerInch = 0.0254;
// Enough for any burst of captures within one second.
constexpr int kPlacementAttempts = 1000;

// Fast PNG settings. Screenshots are mostly flat areas and repeated rows:
// the "sub" filter alone with deflate's fastest level gives files within a
// few per cent of the adaptive filters at the default level, in about a
// quarter of the time (run-length deflate is no faster and, on gradients,
// far bigger).
constexpr int kPngCompressionLevel = 1;
constexpr int kPngCompressionStrategy = Z_DEFAULT_STRATEGY;
constexpr int kPngFilters = PNG_FILTER_SUB;

// libpng's output callback. The I/O pointer is the QByteArray handed to png_set_write_fn, so the
// file grows in memory.
void appendPngBytes(png_structp png, png_bytep bytes, png_size_t length) {
  static_cast<QByteArray*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(bytes),
                                                       static_cast<qsizetype>(length));
}

// Memory needs no flushing, but a null callback would make libpng use its own, which takes the I/O
// pointer for a FILE*.
void flushPngBytes(png_structp) {}

// libpng's error callback, which must not return. The message goes into the caller's QString,
// which outlives the jump to the setjmp in writePng.
[[noreturn]] void failPng(png_structp png, png_const_charp message) {
  *static_cast<QString*>(png_get_error_ptr(png)) = QString::fromUtf8(message);
  // The temporary string above is already destroyed here, so the jump skips no destructor in this
  // function.
  png_longjmp(png, 1);
}

void ignorePngWarning(png_structp, png_const_charp) {}

// The image as 8-bit RGB (RGB32 in, the unused byte dropped) or RGBA
// (ARGB32, not premultiplied). Only plain data lives across the encoder's
// error jump.
bool writePng(const QImage& pixels, int dotsPerMetreX, int dotsPerMetreY, QByteArray* data, QString* error) {
  // encodePng passes ARGB32 or RGB32 only, so whatever isn't ARGB32 is RGB32.
  const bool alpha = pixels.format() == QImage::Format_ARGB32;
  const auto width = static_cast<png_uint_32>(pixels.width());
  const auto height = static_cast<png_uint_32>(pixels.height());
  // Built before setjmp, so the vector is intact after an error jump and the plain return frees
  // it. The rows point into the image's own pixels, which must stay alive until the image is
  // written.
  std::vector<png_const_bytep> rows(height);
  for (png_uint_32 y = 0; y < height; ++y) rows[y] = pixels.constScanLine(static_cast<int>(y));

  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, error, failPng, ignorePngWarning);
  if (!png) {
    *error = QStringLiteral("Out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    *error = QStringLiteral("Out of memory");
    return false;
  }
  // Zero on the first pass; failPng returns here with 1 from the libpng calls below. png and info
  // don't change after this point, so both still hold good values for the clean-up. Bytes already
  // in data are left for the caller to drop.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, data, appendPngBytes, flushPngBytes);
  png_set_compression_level(png, kPngCompressionLevel);
  png_set_compression_strategy(png, kPngCompressionStrategy);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, kPngFilters);
  // Without alpha the header promises three bytes per pixel while the rows hold four; the filler
  // setting below bridges the difference.
  png_set_IHDR(png, info, width, height, 8, alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  if (dotsPerMetreX > 0 && dotsPerMetreY > 0) {
    png_set_pHYs(png, info, static_cast<png_uint_32>(dotsPerMetreX), static_cast<png_uint_32>(dotsPerMetreY),
                 PNG_RESOLUTION_METER);
  }
  png_write_info(png, info);
  // QImage keeps 32-bit pixels as native-endian 0xAARRGGBB words.
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
  png_set_bgr(png);
  // The word 0xFF112233 lies in memory as 33 22 11 FF. The BGR setting turns the colours into 11
  // 22 33, and the filler setting drops the FF; with alpha it stays as the fourth channel.
  if (!alpha) png_set_filler(png, 0, PNG_FILLER_AFTER);
#else
  // Here the same word lies as FF 11 22 33, so the first byte is moved to the end as alpha or
  // dropped.
  if (alpha) png_set_swap_alpha(png);
  else png_set_filler(png, 0, PNG_FILLER_BEFORE);
#endif
  png_write_image(png, const_cast<png_bytepp>(rows.data()));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

CaptureResult<QByteArray> encodePng(const QImage& image, const ImageWriteOptions& options) {
  QString error;
  QByteArray data;
  if (!image.isNull()) {
    // Reduces any source format to the two layouts writePng knows. Premultiplied colours are
    // converted back, as PNG stores them unmultiplied.
    const QImage pixels = image.hasAlphaChannel() ? image.convertToFormat(QImage::Format_ARGB32)
                                                  : image.convertToFormat(QImage::Format_RGB32);
    int dotsPerMetreX = 0;
    int dotsPerMetreY = 0;
    if (options.dpi.width() > 0 && options.dpi.height() > 0) {
      dotsPerMetreX = static_cast<int>(std::lround(options.dpi.width() / kMetresPerInch));
      dotsPerMetreY = static_cast<int>(std::lround(options.dpi.height() / kMetresPerInch));
    }
    // Room for a typical screenshot up front: fewer copies while it grows.
    data.reserve(static_cast<qsizetype>(pixels.width()) * pixels.height() / 2);
    if (!pixels.isNull() && writePng(pixels, dotsPerMetreX, dotsPerMetreY, &data, &error)) {
      return CaptureResult<QByteArray>::success(std::move(data));
    }
  }
  // No message from libpng means that the image was null or its conversion gave none.
  if (error.isEmpty()) error = QStringLiteral("The image has no pixels");
  Log::error(QStringLiteral("Can't encode the screenshot as %1. %2")
                 .arg(image_format::fileExtension(ImageFormat::png), errorSuffix(error)));
  return CaptureResult<QByteArray>::failure(ScreenshotError(ScreenshotError::Kind::errorCGImageDestination));
}

}  // namespace

CaptureResult<QByteArray> ImageFileWriter::encode(const QImage& image, const ImageWriteOptions& options) {
  if (options.format == ImageFormat::png) return encodePng(image, options);
  // Copies of a QImage share pixels until one is changed, so the resolution set here doesn't reach
  // the caller's image.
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
  // The clamp keeps the value within 0 to 100: 0.5 gives 50 and 1.7 gives 100. A negative number
  // would select the writer's default quality.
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
  // The exclusive write itself finds out whether a name is taken. A file that appears under the
  // candidate name in the meantime therefore only costs another round.
  for (int attempt = 0; attempt < kPlacementAttempts; ++attempt, candidate = CaptureFiles::nextFreeName(candidate)) {
    const QString path = dir.filePath(candidate);
    const auto error = CaptureFiles::writeExclusive(data.value(), path);
    if (!error) return CaptureResult<QUrl>::success(QUrl::fromLocalFile(path));
    // Only a taken name is worth another try; other errors end the search at once.
    if (error->code != ScreenCaptureStoreError::Code::fileExists) {
      Log::error(QStringLiteral("Can't write the screenshot %1. %2").arg(path, errorSuffix(error->message)));
      return CaptureResult<QUrl>::failure(*error);
    }
  }
  return CaptureResult<QUrl>::failure(ScreenCaptureStoreError(
      ScreenCaptureStoreError::Code::fileExists, QStringLiteral("No free name for \"%1\"").arg(fileName), folder));
}

bool ImageFileWriter::removeOtherFiles(const QString& folder, const QString& keep) {
  // Only the last part of `keep` is compared, so it may be a full path or a bare name.
  const QFileInfo kept(keep);
  bool allRemoved = true;
  const QStringList names = QDir(folder).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
  for (const QString& name : names) {
    if (name.startsWith(u'.') || name == kept.fileName()) continue;
    const QByteArray path = QFile::encodeName(QDir(folder).filePath(name));
    struct stat info {};
    // lstat: a link is an entry of its own, never its target.
    if (::lstat(path.constData(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    // A failed removal doesn't end the loop: the remaining files still go, and the result turns
    // false.
    if (::unlink(path.constData()) != 0) {
      Log::error(QStringLiteral("Failed to delete files in directory. Error: %1")
                     .arg(QString::fromLocal8Bit(std::strerror(errno))));
      allRemoved = false;
    }
  }
  return allRemoved;
}

}  // namespace kelvo
