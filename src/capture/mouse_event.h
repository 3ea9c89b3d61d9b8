#pragma once

#include <QPointF>
#include <QPointer>
#include <QWidget>

namespace kelvo {

enum class MouseEventType {
  leftMouseDown,
  leftMouseDragged,
  leftMouseUp,
  rightMouseDown,
  rightMouseDragged,
  rightMouseUp,
  mouseMoved,
};

// One mouse event of this program or of any other.
struct MouseEvent {
  // Where it happened, in global coordinates (origin bottom left of the main
  // screen, y up), for every event: those of this program's windows are
  // converted from their window.
  QPointF locationInWindow;
  // The window of this program the event went to; none for other programs.
  QPointer<QWidget> window;
  MouseEventType type = MouseEventType::mouseMoved;
  // The server's time of the event, in seconds.
  double timestamp = 0;
};

}  // namespace kelvo
