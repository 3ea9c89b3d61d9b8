#pragma once

#include <QMargins>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

class QLabel;

namespace kelvo {

// The size of the selection in pixels, in a small dark rounded box by the
// selection's lower right corner. Main thread.
class DimensionLabelView final : public QWidget {
  Q_OBJECT

 public:
  explicit DimensionLabelView(QWidget* parent = nullptr);

  // Shows "<width> × <height>" for a selection of that size in points, in
  // device pixels of the window (points × its device pixel ratio, truncated),
  // and takes the label's size plus its padding.
  void setSelectionSize(const QSizeF& points);
  QString text() const;
  QLabel* label() const { return label_; }

  // Where the label's top-left corner goes for a selection, both in the
  // overlay's coordinates (y down): right-aligned with the selection, below
  // it, or above it when there is no room below, and kept inside `bounds`.
  static QPointF origin(const QRectF& selection, const QSizeF& labelSize, const QRectF& bounds);

  // Top 4, left 8, bottom 4, right 8.
  static QMargins padding() { return {8, 4, 8, 4}; }
  static constexpr double offset = 8.0;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QLabel* label_;
};

}  // namespace kelvo
