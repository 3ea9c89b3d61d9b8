#pragma once

#include <QIODevice>
#include <QString>

#include <optional>

namespace kelvo {

// The resolution stored in an image file, in dots per inch.
struct ImageDPI {
  int width = 0;
  int height = 0;

  friend bool operator==(const ImageDPI&, const ImageDPI&) = default;
};

// Reads the resolution an image file states about itself. Stateless; safe
// from any thread.
//
// Understood: PNG (the pHYs chunk in pixels per metre) and JPEG (the JFIF
// header in dots per inch or per centimetre), each rounded to whole dots per
// inch. A file of another format, one whose header states no resolution or
// only an aspect ratio, and one that cannot be read give none.
class ImageDPIHelper final {
 public:
  // Reads from the device's current position; the position is restored.
  std::optional<ImageDPI> imageDPI(QIODevice& source) const;
  std::optional<ImageDPI> imageDPI(const QString& path) const;
};

}  // namespace kelvo
