#pragma once

#include <QPointF>

#include <functional>
#include <optional>

namespace kelvo {

// One step of a drag by hand, in window coordinates.
struct DraggableEvent {
  enum class Kind { mouseDown, mouseDragged, mouseUp };
  Kind kind;
  // mouseDown and mouseUp: where the button went down or up.
  // mouseDragged: the movement since the previous mouse-down or drag step.
  QPointF value;

  static DraggableEvent mouseDown(QPointF location) { return {Kind::mouseDown, location}; }
  static DraggableEvent mouseDragged(QPointF vector) { return {Kind::mouseDragged, vector}; }
  static DraggableEvent mouseUp(QPointF location) { return {Kind::mouseUp, location}; }

  friend bool operator==(const DraggableEvent&, const DraggableEvent&) = default;
};

// A view the user drags by hand: it remembers where the previous mouse event
// of the current drag was and reports each step to its callback.
class Draggable {
 public:
  virtual ~Draggable() = default;

  std::optional<QPointF> lastMouseLocation;
  std::function<void(const DraggableEvent&)> draggableEventClosure;
};

}  // namespace kelvo
