#pragma once

#include "capture/knob_drag_geometry.h"
#include "capture/resize_side.h"
#include "capture/round_knob.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <map>
#include <optional>
#include <vector>

namespace kelvo {

class WebcamKnobsManager;

struct KnobsManagerOptions {
  KnobsManagerMode mode = KnobsManagerMode::rectangle;
  KnobsPositions knobsPositions = KnobsPositions::eightEdges;
  // Every knob shows a resize cursor while the pointer is over it.
  bool updateCursorOnMouseEnter = false;
};

// The knobs by side.
template <class K>
struct Knobs {
  std::map<ResizeSide, QPointer<K>> knobs;
};

// Told about the drags of the knobs; it decides what becomes of the resized
// view. Points and vectors are in the knob window's coordinates (Qt's, y
// down); frames in the coordinates of the resized view's parent, ready for
// QWidget::setGeometry.
class WebcamKnobsManagerDelegate {
 public:
  virtual ~WebcamKnobsManagerDelegate() = default;
  virtual void knobsManagerDidBeginDrag(WebcamKnobsManager* manager, ResizeSide side, QPointF point) = 0;
  // `frame`: the resized view's proposed new frame after this step;
  // `vector`: the step's movement.
  virtual void knobsManagerDidDrag(WebcamKnobsManager* manager, ResizeSide side, QRectF frame, QPointF vector) = 0;
  virtual void knobsManagerDidEndDrag(WebcamKnobsManager* manager, ResizeSide side, QPointF point) = 0;
};

// Round knobs on chosen sides of a view (`webcamView`), centred on those
// points; each knob's drag becomes a proposed frame for the view (free, or
// kept square at the corners), handed to the delegate. The manager never
// moves the view itself: the delegate applies a frame and calls
// layoutKnobs(). Main thread.
class WebcamKnobsManager final : public QObject {
  Q_OBJECT

 public:
  explicit WebcamKnobsManager(KnobsManagerOptions options, QObject* parent = nullptr);
  ~WebcamKnobsManager() override;

  const KnobsManagerOptions& options() const { return options_; }
  QSizeF knobSize() const { return KnobDragGeometry::knobSize; }

  // The view the knobs resize; held weakly.
  QWidget* webcamView() const { return webcamView_; }
  void setWebcamView(QWidget* view) { webcamView_ = view; }
  // Not owned; the delegate clears itself before it goes.
  WebcamKnobsManagerDelegate* delegate() const { return delegate_; }
  void setDelegate(WebcamKnobsManagerDelegate* delegate) { delegate_ = delegate; }

  // Makes a knob for each side, in order, as a child of `container` (any
  // widget that holds the resized view or one of its ancestors), raised
  // above its siblings, then lays them out. A later duplicate side replaces
  // the earlier entry. Knobs of an earlier call stay where they are unless
  // `removeExisting`.
  void setupKnobs(QWidget* container, const std::vector<ResizeSide>& sides, bool removeExisting);
  // Centres every knob on its point of the resized view's current frame.
  void layoutKnobs();
  // Removes every knob from its container.
  void removeKnobs();

  // The current knobs; none when there are none.
  const std::optional<Knobs<RoundKnob>>& knobs() const { return knobs_; }

 private:
  void handle(ResizeSide side, const DraggableEvent& event);

  const KnobsManagerOptions options_;
  QPointer<QWidget> webcamView_;
  WebcamKnobsManagerDelegate* delegate_ = nullptr;
  std::optional<Knobs<RoundKnob>> knobs_;
};

}  // namespace kelvo
