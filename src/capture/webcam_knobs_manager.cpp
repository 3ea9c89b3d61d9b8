#include "capture/webcam_knobs_manager.h"

#include "controls/main_thread_check.h"

namespace kelvo {

namespace {

// Qt's frames have y down, the knob geometry y up. Mirroring about y = 0
// turns one into the other (both ways); lengths and x are kept.
QRectF mirrored(const QRectF& rect) { return {rect.x(), -(rect.y() + rect.height()), rect.width(), rect.height()}; }

// The view's frame in the coordinates of `container`.
QRect frameIn(QWidget* container, const QWidget& view) {
  if (view.parentWidget() == container) return view.geometry();
  if (container->isAncestorOf(&view)) return QRect(view.mapTo(container, QPoint(0, 0)), view.size());
  return QRect(container->mapFromGlobal(view.mapToGlobal(QPoint(0, 0))), view.size());
}

}  // namespace

WebcamKnobsManager::WebcamKnobsManager(KnobsManagerOptions options, QObject* parent)
    : QObject(parent), options_(options) {}

WebcamKnobsManager::~WebcamKnobsManager() = default;

void WebcamKnobsManager::setupKnobs(QWidget* container, const std::vector<ResizeSide>& sides, bool removeExisting) {
  checkMainThread("WebcamKnobsManager.setupKnobs");
  if (removeExisting) removeKnobs();
  knobs_ = Knobs<RoundKnob>{};
  for (const ResizeSide side : sides) {
    if (!container) break;
    auto* knob = new RoundKnob(side, container);
    if (options_.updateCursorOnMouseEnter) knob->setRoundKnobCursorType(KnobDragGeometry::cursorType(side));
    knob->draggableEventClosure = [manager = QPointer<WebcamKnobsManager>(this), knob = QPointer<RoundKnob>(knob),
                                   side](const DraggableEvent& event) {
      if (manager && knob) manager->handle(side, event);
    };
    // A duplicate side replaces the entry; its earlier knob stays where it is.
    knobs_->knobs[side] = knob;
    knob->show();
    knob->raise();
  }
  layoutKnobs();
}

void WebcamKnobsManager::layoutKnobs() {
  checkMainThread("WebcamKnobsManager.layoutKnobs");
  if (!webcamView_ || !knobs_) return;
  for (const auto& [side, knob] : knobs_->knobs) {
    if (!knob || !knob->parentWidget()) continue;
    const QRect viewInContainer = frameIn(knob->parentWidget(), *webcamView_);
    const QRectF frame = mirrored(KnobDragGeometry::knobFrame(side, mirrored(QRectF(viewInContainer))));
    knob->setGeometry(qRound(frame.x()), qRound(frame.y()), qRound(frame.width()), qRound(frame.height()));
  }
}

void WebcamKnobsManager::removeKnobs() {
  checkMainThread("WebcamKnobsManager.removeKnobs");
  if (knobs_) {
    for (const auto& [side, knob] : knobs_->knobs) {
      if (!knob) continue;
      // The knob may be handling the very event that removes it.
      knob->hide();
      knob->setParent(nullptr);
      knob->deleteLater();
    }
  }
  knobs_.reset();
}

void WebcamKnobsManager::handle(ResizeSide side, const DraggableEvent& event) {
  if (!webcamView_ || !delegate_) return;
  switch (event.kind) {
    case DraggableEvent::Kind::mouseDown:
      delegate_->knobsManagerDidBeginDrag(this, side, event.value);
      break;
    case DraggableEvent::Kind::mouseDragged: {
      // Upwards is negative y in the window, positive in the knob geometry.
      const QPointF upwards(event.value.x(), -event.value.y());
      const QRectF proposed = mirrored(KnobDragGeometry::proposedFrame(
          options_.mode, side, mirrored(QRectF(webcamView_->geometry())), upwards));
      delegate_->knobsManagerDidDrag(this, side, proposed, event.value);
      break;
    }
    case DraggableEvent::Kind::mouseUp:
      delegate_->knobsManagerDidEndDrag(this, side, event.value);
      break;
  }
}

}  // namespace kelvo
