#pragma once

#include "core/draggable.h"

#include <QImage>
#include <QPointF>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

namespace kelvo {

enum class WebcamViewLayoutType { circular, roundedCorners };

// The on-screen webcam: its own frameless window above the capture's
// windows, shaped to a circle or a rounded rectangle, so the screen grab
// films it over the desktop without a compositor. It paints the newest
// camera picture filling its shape, spins while the camera starts and turns
// the mouse into drag steps, "movement completed" and a double click. Where
// it goes and how big it is the webcam scene decides. Main thread.
class WebcamView final : public QWidget {
  Q_OBJECT

 public:
  static constexpr double roundedCornerRadius = 5;

  WebcamView();
  ~WebcamView() override;

  // Moves and sizes the window in desktop pixels, shaped at once (also
  // while hidden).
  void setFrame(const QRect& frame);

  WebcamViewLayoutType layoutType() const { return layoutType_; }
  void setLayoutType(WebcamViewLayoutType type);
  // Half the height for a circle, 5 for the rounded rectangle.
  double cornerRadius() const;

  bool isLoading() const { return isLoading_; }
  void setLoading(bool loading);

  // The camera picture, scaled to fill the shape; a null image clears it.
  void showFrame(const QImage& frame);
  const QImage& frame() const { return frame_; }

  // Mouse-down and mouse-up points in the view (y up); drag steps in
  // desktop pixels with y up.
  std::function<void(const DraggableEvent&)> draggableEventClosure;
  std::function<void()> movementCompletedClosure;
  std::function<void()> doubleClickPerformed;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void reshape();
  QPointF upwards(const QPointF& local) const { return {local.x(), height() - local.y()}; }

  WebcamViewLayoutType layoutType_ = WebcamViewLayoutType::circular;
  bool isLoading_ = false;
  QImage frame_;
  std::optional<QPointF> lastMouseLocation_;
  QTimer spinner_;
  int spinnerAngle_ = 0;
};

}  // namespace kelvo
