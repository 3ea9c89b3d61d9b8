/*
 * Checks ImageFileWriter by a round trip: a generated picture is encoded in memory or written to a
 * temporary folder, read back through QImage and compared with its source pixel by pixel. The
 * picture comes from a fixed seed, so a failure can be repeated. Further checks cover the
 * resolution kept in the PNG and the error given for an image without pixels.
 */
#include "capture/image_file_writer.h"
#include "core/screenshot_errors.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace kelvo {
namespace {

// A screenshot-like picture: flat areas, a gradient, fine lines and noise, so that
// every filter and run of the encoder gets used.
QImage pictureOf(QSize size, QImage::Format format) {
  // Drawn in 32 bits with alpha whatever format is asked for; the conversion at the end drops the
  // alpha or colour that format cannot hold.
  QImage image(size, QImage::Format_ARGB32);
  image.fill(QColor(236, 238, 241));
  QPainter painter(&image);
  QLinearGradient gradient(0, 0, size.width(), 0);
  gradient.setColorAt(0, QColor(20, 60, 200));
  gradient.setColorAt(1, QColor(240, 120, 10));
  painter.fillRect(QRect(0, 0, size.width(), size.height() / 3), gradient);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(30, 30, 30, 200), 1.5));
  for (int x = 0; x < size.width(); x += 7) painter.drawLine(x, size.height() / 3, x + 5, size.height() * 2 / 3);
  painter.end();
  std::mt19937 random(41);
  // Noise with random alpha fills the bottom third. At 1 by 1 the first row is 1 * 2 / 3 = 0, so
  // the single pixel is noise too.
  for (int y = size.height() * 2 / 3; y < size.height(); ++y) {
    for (int x = 0; x < size.width(); ++x) {
      image.setPixel(x, y, qRgba(random() % 256, random() % 256, random() % 256, random() % 256));
    }
  }
  return image.convertToFormat(format);
}

TEST(ImageFileWriterTest, PngDecodesToExactlyTheGivenPixels) {
  // A line of 101 RGB888 pixels takes 303 bytes, which QImage pads to 304; a padding byte taken
  // for pixel data would show as a difference.
  const struct {
    QImage::Format format;
    QSize size;
    // The pixels the file must hold: the picture in this format.
    QImage::Format expected;
  } cases[] = {
      {QImage::Format_RGB32, QSize(1920, 1080), QImage::Format_RGB32},
      {QImage::Format_RGB32, QSize(1, 1), QImage::Format_RGB32},
      {QImage::Format_RGB32, QSize(333, 7), QImage::Format_RGB32},
      {QImage::Format_ARGB32, QSize(257, 130), QImage::Format_ARGB32},
      {QImage::Format_ARGB32_Premultiplied, QSize(200, 90), QImage::Format_ARGB32},
      {QImage::Format_RGB888, QSize(101, 60), QImage::Format_RGB32},
      {QImage::Format_Grayscale8, QSize(64, 64), QImage::Format_RGB32},
  };
  for (const auto& c : cases) {
    const QImage image = pictureOf(c.size, c.format);
    const auto data = ImageFileWriter::encode(image, {ImageFormat::png, 0.5, QSizeF()});
    ASSERT_TRUE(data) << c.format;
    QImage decoded;
    ASSERT_TRUE(decoded.loadFromData(data.value(), "PNG")) << c.format;
    EXPECT_EQ(decoded.size(), c.size) << c.format;
    EXPECT_EQ(decoded.hasAlphaChannel(), c.expected == QImage::Format_ARGB32) << c.format;
    // Both sides are converted because the reader chooses the format of the decoded image itself.
    EXPECT_TRUE(decoded.convertToFormat(c.expected) == image.convertToFormat(c.expected)) << c.format;
  }
}

TEST(ImageFileWriterTest, PngKeepsTheResolutionAndANewFileReadsBack) {
  const QImage image = pictureOf(QSize(120, 80), QImage::Format_RGB32);
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const auto written =
      ImageFileWriter::writeNewFile(image, folder.path(), QStringLiteral("shot.png"), {ImageFormat::png, 0.5, QSizeF(144, 72)});
  ASSERT_TRUE(written);
  const QImage decoded(written.value().toLocalFile());
  ASSERT_FALSE(decoded.isNull());
  // The two values differ so that swapped axes would show: 144 / 0.0254 rounds to 5669 dots per
  // metre, 72 / 0.0254 to 2835.
  EXPECT_EQ(decoded.dotsPerMeterX(), std::lround(144 / 0.0254));
  EXPECT_EQ(decoded.dotsPerMeterY(), std::lround(72 / 0.0254));
  EXPECT_TRUE(decoded.convertToFormat(QImage::Format_RGB32) == image);

  const auto none = ImageFileWriter::encode(image, {ImageFormat::png, 0.5, QSizeF()});
  ASSERT_TRUE(none);
  // PNG chunk names stand in the file as plain bytes, so a search finds the resolution chunk if
  // there is one.
  EXPECT_FALSE(none.value().contains("pHYs"));
}

TEST(ImageFileWriterTest, AnImageWithoutPixelsFailsAsAnEncodingError) {
  for (const ImageFormat format : {ImageFormat::png, ImageFormat::jpeg}) {
    const auto data = ImageFileWriter::encode(QImage(), {format, 0.5, QSizeF()});
    ASSERT_FALSE(data);
    const auto* error = data.errorAs<ScreenshotError>();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->kind, ScreenshotError::Kind::errorCGImageDestination);
  }
}

}  // namespace
}  // namespace kelvo
