#pragma once

#include <QRectF>
#include <QSizeF>
#include <QWidget>

namespace kelvo {

// A small white square on one corner of the selection: 0 bottom left,
// 1 bottom right, 2 top right, 3 top left. It shows the crosshair cursor
// while the pointer is over it; its mouse events go on to the selection view
// beneath, which does the resizing. Main thread.
class RectangleKnob final : public QWidget {
  Q_OBJECT

 public:
  RectangleKnob(int positionIndex, QSizeF size, double zPosition, QWidget* parent = nullptr);

  int positionIndex() const { return positionIndex_; }
  // The knob's frame in its view's y-up coordinates.
  const QRectF& frame() const { return frame_; }
  void setFrame(const QRectF& frame);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  int positionIndex_;
  QRectF frame_;
};

}  // namespace kelvo
