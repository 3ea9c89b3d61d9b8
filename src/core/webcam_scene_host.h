#pragma once

#include <QRectF>

#include <memory>
#include <optional>

class QWidget;

namespace kelvo {

class WebcamScene;
class WebcamSceneErrorsPresenter;

// The corner of the webcam that carries its one resize knob.
enum class WebcamKnobCorner { leftTop, leftBottom, rightTop, rightBottom };

// Told about the drags of the webcam's knob. Frames are in the selection's
// coordinates (origin at the bottom left, y up).
class WebcamKnobDelegate {
 public:
  virtual ~WebcamKnobDelegate() = default;
  // The knob is being dragged: the webcam's proposed new frame.
  virtual void resizeWebcam(const QRectF& proposed) = 0;
  // The knob was released.
  virtual void resizeEnded() = 0;
};

// What the webcam overlay needs of the selection window of a capture: the
// selection rectangle, the conversion of its coordinates (origin at the
// bottom left of the selection view, y up) into global desktop pixels, and
// the resize knob. Main thread.
class WebcamSceneHost {
 public:
  virtual ~WebcamSceneHost() = default;

  // None once the selection window has gone.
  virtual std::optional<QRectF> selectionRect() const = 0;
  virtual QRectF toGlobal(const QRectF& frame) const = 0;
  virtual QRectF fromGlobal(const QRectF& frame) const = 0;
  // One knob at `corner` of the top-level window `view`; it replaces any
  // knob shown before. The delegate is held weakly by its owner.
  virtual void setUpKnob(QWidget* view, WebcamKnobCorner corner, WebcamKnobDelegate* delegate) = 0;
  // Moves the knob back onto its corner of the view.
  virtual void layoutKnobs() = 0;
  virtual void removeKnobs() = 0;
};

// Makes the webcam overlay of one capture.
class WebcamSceneMakerService {
 public:
  virtual ~WebcamSceneMakerService() = default;
  virtual std::unique_ptr<WebcamScene> makeWebcamScene(std::shared_ptr<WebcamSceneHost> host,
                                                       std::shared_ptr<WebcamSceneErrorsPresenter> errorPresenter) = 0;
};

}  // namespace kelvo
