#pragma once

#include "core/input_settings.h"

#include <QRectF>

#include <chrono>
#include <functional>
#include <optional>

namespace kelvo {

enum class WebcamSceneMode { sticky, duet };

// What the webcam overlay tells the capture session: the camera was closed
// from the overlay (no device, `video`).
class WebcamSceneDelegate {
 public:
  virtual ~WebcamSceneDelegate() = default;
  virtual void selectCaptureDevice(const std::optional<CaptureDevice>& device, CaptureDeviceType type) = 0;
};

// The webcam overlay inside a capture session's selection, as the session
// drives it. Rectangles are in the selection window's coordinates.
class WebcamScene {
 public:
  virtual ~WebcamScene();

  virtual WebcamSceneMode mode() const = 0;
  // Re-lays the webcam over a new source rectangle: by its own layout in
  // sticky mode, at `frame` in duet mode; moving there with an ease-in
  // animation of `animation` when it is not zero.
  virtual void updateWebcamFrame(const QRectF& frame, std::chrono::milliseconds animation = {}) = 0;
  // Removes the webcam view and its knobs and stops the camera.
  virtual void removeWebcam(std::function<void()> completion = {}) = 0;
  // Removes the webcam's resize knobs only.
  virtual void removeKnobs() = 0;
  // Shows the camera over the selection; nothing when it is shown already.
  virtual void presentWebcam(const CaptureDevice& device) { (void)device; }
  // Held weakly: the session owns the overlay.
  virtual void setDelegate(WebcamSceneDelegate* delegate) { (void)delegate; }
  // While a recording runs the webcam shows no knob.
  virtual void setRecordingActive(bool active) { (void)active; }
};

}  // namespace kelvo
