#pragma once

#include <QColor>
#include <QRectF>
#include <QWidget>

namespace kelvo {

// A row of page indicators, one per page, the selected one marked. A press
// or drag over an indicator selects it at once; the release sends the
// control's action (triggered()), also when the selection did not change or
// the release lies between two indicators. A disabled control takes no
// mouse input. Main thread only.
class PageControl final : public QWidget {
  Q_OBJECT

 public:
  enum class Style { dot = 0, circle = 1 };

  explicit PageControl(QWidget* parent = nullptr);

  // Set by every change that affects the drawing, cleared by each drawing.
  bool needsToRedrawIndicators() const { return needsToRedrawIndicators_; }

  // Fill of the unselected dots in the dot style. Setting it does not
  // repaint: the new colour shows with the next repaint of any other cause.
  QColor unselectedColor() const { return unselectedColor_; }
  void setUnselectedColor(const QColor& color) { unselectedColor_ = color; }

  // The selected indicator, and the outline of the others in the circle
  // style.
  QColor color() const { return color_; }
  void setColor(const QColor& color);

  // Diameter of one indicator, which is also the gap between two.
  qreal indicatorSize() const { return indicatorSize_; }
  void setIndicatorSize(qreal size);

  Style style() const { return style_; }
  void setStyle(Style style);

  int numberOfPages() const { return numberOfPages_; }
  void setNumberOfPages(int count);

  // Not limited to numberOfPages().
  int selectedPage() const { return selectedPage_; }
  void setSelectedPage(int page);

  // The square the indicator of `index` is drawn in: one centred row,
  // neighbouring centres 2 × indicatorSize() apart.
  QRectF indicatorFrame(int index) const;

  // Selects the first indicator under `point` (the current one when none is),
  // then sends the action when `sendAction`.
  void selectPage(const QPointF& point, bool sendAction);

 signals:
  // The action, sent once per click at mouse release.
  void triggered();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void setNeedsRedraw();
  void drawIndicators(QPainter& painter);

  bool needsToRedrawIndicators_ = false;
  QColor unselectedColor_;
  QColor color_{Qt::black};
  qreal indicatorSize_ = 7;
  Style style_ = Style::dot;
  int numberOfPages_ = 0;
  int selectedPage_ = 0;
};

}  // namespace kelvo
