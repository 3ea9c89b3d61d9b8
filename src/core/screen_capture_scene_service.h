#pragma once

#include "core/analytics_service.h"
#include "platform/screen/screen.h"

#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

namespace kelvo {

// The states of the capture session.
enum class ScreenCaptureState { hidden, selection, recording, paused };

// What a capture session starts from: a captured image and where it was.
struct AnnotatingState {
  QImage image;
  std::optional<QRectF> rect;
  // The description of the error that came with the image, if any.
  std::optional<QString> error;
  int retries = 0;
  ScreenshotTrigger trigger = ScreenshotTrigger::CLI;
};

// The capture session as the start-up service drives it: one for the life of
// the process, made on first use. Main thread.
class ScreenCaptureSceneService {
 public:
  virtual ~ScreenCaptureSceneService() = default;

  virtual ScreenCaptureState state() const = 0;
  // Sets the state without its side effects; stateDidChange() performs them.
  virtual void setState(ScreenCaptureState state) = 0;
  // Performs the side effects of entering the current state, coming from
  // `previous`.
  virtual void stateDidChange(ScreenCaptureState previous) = 0;
  // Whether a selection window exists.
  virtual bool hasSelectionController() const = 0;

  // Starts a session for a captured image.
  virtual void start(const AnnotatingState& state) = 0;
  // Shows the selection window with its toolbars on `screen` around `rect`
  // (global coordinates).
  virtual void showSelection(const Screen& screen, const QRectF& rect) = 0;
  // Starts a selection on the screen under the pointer at the latest
  // selection, else at a rectangle of `size` centred on the pointer.
  virtual void startSelectionAroundMouse(const QSizeF& size) = 0;
  // Records the stop event and stops the running recording.
  virtual void stopScreencast() = 0;
};

}  // namespace kelvo
