#pragma once

#include "capture/webcam_knobs_manager.h"
#include "core/webcam_scene_host.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace kelvo {

class SelectionView;

// The selection window of a capture as the webcam overlay's host: the
// selection rectangle, its coordinates on the desktop and the webcam's resize
// knob. The knob lives in a window of its own over the selection window,
// shaped to the knob, since the selection window is cut open over the
// selection. Main thread.
class SelectionWebcamHost final : public WebcamSceneHost, public WebcamKnobsManagerDelegate {
 public:
  explicit SelectionWebcamHost(SelectionView* view);
  ~SelectionWebcamHost() override;

  std::optional<QRectF> selectionRect() const override;
  QRectF toGlobal(const QRectF& frame) const override;
  QRectF fromGlobal(const QRectF& frame) const override;
  void setUpKnob(QWidget* view, WebcamKnobCorner corner, WebcamKnobDelegate* delegate) override;
  void layoutKnobs() override;
  void removeKnobs() override;

  WebcamKnobsManager& knobsManager() { return knobs_; }
  QWidget* knobWindow() const { return knobWindow_.get(); }

  // WebcamKnobsManagerDelegate
  void knobsManagerDidBeginDrag(WebcamKnobsManager* manager, ResizeSide side, QPointF point) override;
  void knobsManagerDidDrag(WebcamKnobsManager* manager, ResizeSide side, QRectF frame, QPointF vector) override;
  void knobsManagerDidEndDrag(WebcamKnobsManager* manager, ResizeSide side, QPointF point) override;

 private:
  void reshapeKnobWindow();

  QPointer<SelectionView> view_;
  WebcamKnobsManager knobs_;
  std::unique_ptr<QWidget> knobWindow_;
  WebcamKnobDelegate* delegate_ = nullptr;
};

}  // namespace kelvo
