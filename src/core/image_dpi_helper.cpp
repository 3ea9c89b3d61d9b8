/*
 * Finds the resolution in an image's header without decoding pixels. The first two bytes choose
 * the PNG or JPEG reader, which walks the chunks or segments until it meets the resolution, the
 * image data or a short read. Both readers move the device, and the public method puts it back.
 */
#include "core/image_dpi_helper.h"

#include <QFile>
#include <QtEndian>

#include <cmath>

namespace kelvo {

namespace {

constexpr double kInchesPerMetre = 1.0 / 0.0254;

// Divides dots per unit by inches per unit: 2835 dots per metre / 39.37 is 72.01, rounded to 72.
int toDPI(double dotsPerUnit, double inchesPerUnit) {
  return static_cast<int>(std::lround(dotsPerUnit / inchesPerUnit));
}

quint32 bigEndian32(const char* bytes) { return qFromBigEndian<quint32>(bytes); }
quint16 bigEndian16(const char* bytes) { return qFromBigEndian<quint16>(bytes); }

// PNG: chunks follow the signature; pHYs must come before the first IDAT.
std::optional<ImageDPI> pngDPI(QIODevice& source) {
  if (source.read(8) != QByteArray("\x89PNG\r\n\x1a\n", 8)) return std::nullopt;
  while (true) {
    const QByteArray header = source.read(8);
    if (header.size() != 8) return std::nullopt;
    // Counts the data alone, so passing over a chunk takes 4 more bytes for the CRC, summed in 64
    // bits because a length near the 32-bit limit would wrap.
    const quint32 length = bigEndian32(header.constData());
    const QByteArray type = header.mid(4, 4);
    if (type == "IDAT" || type == "IEND") return std::nullopt;
    if (type == "pHYs") {
      if (length != 9) return std::nullopt;
      const QByteArray data = source.read(9);
      if (data.size() != 9 || data.at(8) != 1) return std::nullopt;  // unit 1 = metre; 0 = aspect ratio only
      return ImageDPI{toDPI(bigEndian32(data.constData()), kInchesPerMetre),
                      toDPI(bigEndian32(data.constData() + 4), kInchesPerMetre)};
    }
    // Skip the data and the CRC.
    if (!source.skip(qint64(length) + 4)) return std::nullopt;
  }
}

// JPEG: the JFIF APP0 segment, which comes right after the start marker.
std::optional<ImageDPI> jpegDPI(QIODevice& source) {
  if (source.read(2) != QByteArray("\xff\xd8", 2)) return std::nullopt;
  while (true) {
    const QByteArray marker = source.read(4);
    if (marker.size() != 4 || static_cast<uchar>(marker.at(0)) != 0xff) return std::nullopt;
    const auto code = static_cast<uchar>(marker.at(1));
    // Start of scan or end of image: no header segments follow.
    if (code == 0xda || code == 0xd9) return std::nullopt;
    // The length includes its own two bytes: 16 means 14 bytes follow, and less than 2 would make
    // the read size negative.
    const quint16 length = bigEndian16(marker.constData() + 2);
    if (length < 2) return std::nullopt;
    const QByteArray segment = source.read(length - 2);
    if (segment.size() != length - 2) return std::nullopt;
    // The fields used end at byte 12: units at 7, horizontal density at 8, vertical at 10. Any
    // other segment is passed over, having been read whole.
    if (code == 0xe0 && segment.size() >= 12 && segment.startsWith(QByteArray("JFIF\0", 5))) {
      const int units = static_cast<uchar>(segment.at(7));
      const quint16 x = bigEndian16(segment.constData() + 8);
      const quint16 y = bigEndian16(segment.constData() + 10);
      if (units == 1) return ImageDPI{x, y};
      if (units == 2) return ImageDPI{toDPI(x, 1.0 / 2.54), toDPI(y, 1.0 / 2.54)};
      return std::nullopt;  // 0: aspect ratio only
    }
  }
}

}  // namespace

std::optional<ImageDPI> ImageDPIHelper::imageDPI(QIODevice& source) const {
  // A sequential device cannot seek back, so its position could not be restored.
  if (!source.isReadable() || source.isSequential()) return std::nullopt;
  const qint64 start = source.pos();
  // Peeking leaves the position alone, so the chosen reader can check the full signature from the
  // start.
  const QByteArray signature = source.peek(2);
  std::optional<ImageDPI> result;
  if (signature == QByteArray("\x89P", 2)) {
    result = pngDPI(source);
  } else if (signature == QByteArray("\xff\xd8", 2)) {
    result = jpegDPI(source);
  }
  source.seek(start);
  return result;
}

std::optional<ImageDPI> ImageDPIHelper::imageDPI(const QString& path) const {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  return imageDPI(file);
}

}  // namespace kelvo
