#pragma once

#include "capture/knob_drag_geometry.h"
#include "capture/resize_side.h"
#include "core/draggable.h"

#include <QCursor>
#include <QWidget>

#include <optional>

namespace kelvo {

// A handle of a resizable view: the caller's view grows or shrinks when the
// user drags it. A knob reports its drag steps and leaves the resizing to
// whoever listens.
class Knob : public Draggable {
 public:
  virtual ResizeSide resizeSide() const = 0;
};

// A round knob: 10 by 10 points, white with a 1-point black border. Each
// mouse event with the left button reaches `draggableEventClosure`, located
// in the knob's window's coordinates (Qt's: origin top left, y down):
// mouseDown and mouseUp with the location, mouseDragged with the movement
// since the previous step. With a cursor type the knob shows its resize
// cursor while the pointer is over it and the arrow when it leaves. Main
// thread.
class RoundKnob final : public QWidget, public Knob {
  Q_OBJECT

 public:
  RoundKnob(ResizeSide side, QWidget* parent = nullptr);

  ResizeSide resizeSide() const override { return resizeSide_; }

  const std::optional<RoundKnobCursorType>& roundKnobCursorType() const { return roundKnobCursorType_; }
  void setRoundKnobCursorType(std::optional<RoundKnobCursorType> type) { roundKnobCursorType_ = type; }

  // The hover cursor of a type: its image ("resize_view", or
  // "resize_view_inversed" for bottomToTop) with the hot spot (9, 9); none
  // when the image is missing.
  static std::optional<QCursor> hoverCursor(RoundKnobCursorType type);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void send(const DraggableEvent& event);

  const ResizeSide resizeSide_;
  std::optional<RoundKnobCursorType> roundKnobCursorType_;
};

}  // namespace kelvo
