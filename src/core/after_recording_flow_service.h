#pragma once

#include <QRectF>
#include <QUrl>

#include <optional>

namespace kelvo {

// Where a finished recording goes on from: converted into a GIF when that is
// the chosen format; with `trim` opened in the trimming editor first (and
// then saved without the after-recording actions); otherwise moved into the
// capture library with the stored after-recording actions run in their
// order. Container key `afterRecordingFlowService`. Main thread.
class AfterRecordingFlowService {
 public:
  virtual ~AfterRecordingFlowService() = default;

  // `captureFrame` is the recorded area in global coordinates, which a GIF
  // conversion takes along.
  virtual void recordingDidFinish(const QUrl& movieURL, bool trim, std::optional<QRectF> captureFrame) = 0;
};

}  // namespace kelvo
