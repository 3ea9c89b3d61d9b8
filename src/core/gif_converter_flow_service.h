#pragma once

#include <QRectF>
#include <QUrl>
#include <QtGlobal>

#include <optional>

namespace kelvo {

// Converts movies into GIFs, meeting a maximum file size by further
// attempts, and brings each GIF into the capture library and uploads it.
// Container key `gifConverterFlowService`. Main thread.
class GIFConverterFlowService {
 public:
  virtual ~GIFConverterFlowService() = default;

  // From the capture list: `keepOriginal` true and no frame (the GIF is named
  // after the date of the start). After a recording: the stored GIF
  // settings, `keepOriginal` false and the recorded rectangle (the GIF is
  // named after the movie, which is removed once the GIF is stored).
  virtual void startConversion(const QUrl& videoURL, int fps, int downscale, std::optional<qint64> maxFileSizeBytes,
                               bool keepOriginal, std::optional<QRectF> captureFrame) = 0;
};

// Opens the "Convert to GIF" window for a movie of the capture library,
// starting from the stored GIF settings; its Convert button starts a
// conversion that keeps the movie. Container key
// `gifConversionSettingsService`. Main thread.
class GIFConversionSettingsService {
 public:
  virtual ~GIFConversionSettingsService() = default;
  virtual void showGIFConversionSettings(const QUrl& movieURL) = 0;
};

}  // namespace kelvo
