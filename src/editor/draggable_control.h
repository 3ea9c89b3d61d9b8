#pragma once

#include "core/draggable.h"

#include <QIcon>
#include <QWidget>

class QLabel;

namespace kelvo {

// A small handle the user drags by hand: it shows an image and reports each
// step of a drag (in window coordinates, y down) to its callback. The owner
// sizes it. Main thread.
class DraggableControl final : public QWidget, public Draggable {
  Q_OBJECT

 public:
  explicit DraggableControl(const QIcon& image, QWidget* parent = nullptr);

  QLabel* imageView() const { return imageView_; }
  // A round patch behind the image; none while invalid.
  void setBackgroundColor(const QColor& color) {
    background_ = color;
    update();
  }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QPointF windowLocation(const QMouseEvent* event) const;

  QLabel* imageView_;
  QIcon image_;
  QColor background_;
};

}  // namespace kelvo
