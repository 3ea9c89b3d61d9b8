#pragma once

#include "capture/dimension_label_view.h"

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QVector>
#include <QWidget>

#include <functional>
#include <optional>

namespace kelvo {

// One screen's part of the selection overlay: the frozen picture of the
// screen, dimmed everywhere but the rectangle being dragged, which is drawn
// with a dashed white border and its size in pixels. Points are the view's
// own (Qt's, y down).
//
// Input comes from the overlay's pointer grab through mouseDown(),
// mouseDragged(), mouseUp() and keyDown(); Qt's own mouse and key events
// of the window lead to the same calls. A drag stays on the screen it
// started on: a pointer beyond the view's edges holds the rectangle at the
// edge, so what is shown is what is selected. Main thread.
class SelectionOverlayView final : public QWidget {
  Q_OBJECT

 public:
  explicit SelectionOverlayView(QImage screenPicture, QWidget* parent = nullptr);

  // The frozen picture shown; a new one is painted at the next paint.
  const QImage& screenPicture() const { return screenPicture_; }
  void setScreenPicture(QImage picture);
  // The picture handed over (the view shows none until it gets one back),
  // so that its memory can take the next picture.
  QImage takeScreenPicture();
  // Ready for a new selection: no rectangle, no size label.
  void reset();

  // Called with the selected rectangle when a drag ends with a rectangle
  // wider and higher than 1 point.
  std::function<void(QRectF)> onSelectionComplete;
  // Called when Escape is pressed.
  std::function<void()> onSelectionCancelled;

  void mouseDown(QPointF point);
  void mouseDragged(QPointF point);
  void mouseUp(QPointF point);
  void keyDown(int key);

  // The rectangle spanned by the drag so far; empty before a drag.
  QRectF selectionRect() const;
  const std::optional<QPointF>& selectionOrigin() const { return selectionOrigin_; }
  DimensionLabelView* dimensionLabel() const { return dimensionLabel_; }

  const QColor overlayColor{0, 0, 0, 64};
  const QColor borderColor{Qt::white};
  const double borderWidth = 1.5;
  const QVector<qreal> dashPattern{6, 3};

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // The point held inside the view.
  QPointF bounded(QPointF point) const;
  void updateLabel();

  QImage screenPicture_;
  std::optional<QPointF> selectionOrigin_;
  std::optional<QPointF> currentPoint_;
  DimensionLabelView* dimensionLabel_;
};

// "(x, y, width, height)" with one decimal, for the log.
QString describeRect(const QRectF& rect);

}  // namespace kelvo
