#pragma once

#include "core/capture_result.h"
#include "core/input_settings.h"

#include <QByteArray>
#include <QImage>
#include <QSizeF>
#include <QString>
#include <QUrl>

namespace kelvo {

// How a screenshot is written.
struct ImageWriteOptions {
  ImageFormat format = ImageFormat::png;
  // 0...1; JPEG only, written as round(quality × 100).
  double jpegQuality = 0.5;
  // Dots per inch (horizontal, vertical), stored in the file as dots per
  // metre; none when empty.
  QSizeF dpi;
};

// Writes screenshot files. A new file reaches its folder whole (written
// under a hidden temporary name, synced, renamed) and never replaces another
// file: a taken name gets the capture library's "_(n)" counter. Blocking;
// any thread.
class ImageFileWriter {
 public:
  ImageFileWriter() = delete;

  // The file's bytes: "png" through libpng with fast settings (8-bit RGB,
  // or RGBA for images with an alpha channel), "jpeg" through QImageWriter.
  // An image the encoder refuses fails with
  // ScreenshotError::errorCGImageDestination.
  static CaptureResult<QByteArray> encode(const QImage& image, const ImageWriteOptions& options);

  // Encodes the image and puts it into `folder` (created with its parents
  // when missing) under `fileName`, or under the first free name after it.
  // Returns the file's URL. Nothing is left behind on failure: an encoding
  // failure is errorCGImageDestination, a file-system failure the capture
  // library's ScreenCaptureStoreError with its reason.
  static CaptureResult<QUrl> writeNewFile(const QImage& image, const QString& folder, const QString& fileName,
                                          const ImageWriteOptions& options);


  // Removes every regular, visible file of `folder` except `keep`. Links,
  // folders and hidden entries (files still being written) stay; a link is
  // never followed. Failures are logged; returns whether all went.
  static bool removeOtherFiles(const QString& folder, const QString& keep);
};

}  // namespace kelvo
