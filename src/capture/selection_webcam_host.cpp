/*
 * Gives the webcam its resize knob in a separate top-level window laid over the selection window,
 * and converts rectangles between the view's y-up coordinates and the desktop. The first
 * setUpKnob() creates that window and later calls reuse it; after each set-up or layout its mask
 * is cut again from the knobs' geometry. Drag steps come back from the knobs manager as desktop
 * frames and are passed on in view coordinates.
 */
#include "capture/selection_webcam_host.h"

#include "capture/selection_view.h"

#include <QRegion>

namespace kelvo {

namespace {

ResizeSide sideOf(WebcamKnobCorner corner) {
  switch (corner) {
    case WebcamKnobCorner::leftTop: return ResizeSide::leftTop;
    case WebcamKnobCorner::leftBottom: return ResizeSide::leftBottom;
    case WebcamKnobCorner::rightTop: return ResizeSide::rightTop;
    case WebcamKnobCorner::rightBottom: return ResizeSide::rightBottom;
  }
  return ResizeSide::rightTop;
}

}  // namespace

SelectionWebcamHost::SelectionWebcamHost(SelectionView* view)
    : view_(view), knobs_({KnobsManagerMode::square, KnobsPositions::floating, true}) {
  knobs_.setDelegate(this);
}

SelectionWebcamHost::~SelectionWebcamHost() {
  // Detached first, so that nothing done while the knobs are removed can call back into a host
  // being destroyed.
  knobs_.setDelegate(nullptr);
  knobs_.removeKnobs();
}

std::optional<QRectF> SelectionWebcamHost::selectionRect() const {
  if (!view_) return std::nullopt;
  return view_->selectionRect();
}

QRectF SelectionWebcamHost::toGlobal(const QRectF& frame) const {
  if (!view_) return frame;
  // Flipping first makes topLeft() the visual top-left corner that Qt maps. In a view 600 high,
  // the frame (10, 20, 100, 50) becomes y = 600 - 20 - 50 = 530, so (10, 530) is mapped and the
  // size is kept.
  const QRectF qt = view_->toQt(frame);
  return {QPointF(view_->mapToGlobal(qt.topLeft())), qt.size()};
}

QRectF SelectionWebcamHost::fromGlobal(const QRectF& frame) const {
  if (!view_) return frame;
  return view_->fromQt(QRectF(QPointF(view_->mapFromGlobal(frame.topLeft())), frame.size()));
}

void SelectionWebcamHost::setUpKnob(QWidget* view, WebcamKnobCorner corner, WebcamKnobDelegate* delegate) {
  if (!view_ || !view) return;
  delegate_ = delegate;
  knobs_.setWebcamView(view);
  if (!knobWindow_) {
    knobWindow_ = std::make_unique<QWidget>(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                                         Qt::X11BypassWindowManagerHint |
                                                         Qt::WindowDoesNotAcceptFocus);
    knobWindow_->setAttribute(Qt::WA_ShowWithoutActivating);
    knobWindow_->setObjectName(QStringLiteral("webcamKnobWindow"));
  }
  // Over the whole selection window, so the knob's drag steps are measured
  // in a window that stays put.
  const QWidget* selectionWindow = view_->window();
  knobWindow_->setGeometry(QRect(selectionWindow->mapToGlobal(QPoint(0, 0)), selectionWindow->size()));
  knobs_.setupKnobs(knobWindow_.get(), {sideOf(corner)}, true);
  // Masked before show(), so the window never appears covering the whole selection window.
  reshapeKnobWindow();
  knobWindow_->show();
  knobWindow_->raise();
}

void SelectionWebcamHost::layoutKnobs() {
  knobs_.layoutKnobs();
  reshapeKnobWindow();
  if (knobWindow_ && knobWindow_->isVisible()) knobWindow_->raise();
}

void SelectionWebcamHost::removeKnobs() {
  knobs_.removeKnobs();
  if (knobWindow_) knobWindow_->hide();
}

void SelectionWebcamHost::reshapeKnobWindow() {
  if (!knobWindow_) return;
  QRegion shape;
  if (const auto& knobs = knobs_.knobs()) {
    for (const auto& [side, knob] : knobs->knobs) {
      if (knob) shape += knob->geometry();
    }
  }
  // Setting an empty mask would leave the window unshaped, and it would then cover the whole
  // selection window; one corner pixel stays instead.
  if (shape.isEmpty()) shape = QRegion(0, 0, 1, 1);
  knobWindow_->setMask(shape);
}

void SelectionWebcamHost::knobsManagerDidBeginDrag(WebcamKnobsManager*, ResizeSide, QPointF) {}

void SelectionWebcamHost::knobsManagerDidDrag(WebcamKnobsManager*, ResizeSide, QRectF frame, QPointF) {
  // The webcam is a window of its own: its frames are desktop pixels.
  if (delegate_) delegate_->resizeWebcam(fromGlobal(frame));
}

void SelectionWebcamHost::knobsManagerDidEndDrag(WebcamKnobsManager*, ResizeSide, QPointF) {
  if (delegate_) delegate_->resizeEnded();
}

}  // namespace kelvo
