/*
 * Draws a white selection handle and places it in its parent from a rectangle given in y-up
 * coordinates. The unrounded rectangle is kept for frame(), while the widget itself gets
 * whole-number geometry derived from it.
 */
#include "capture/rectangle_knob.h"

#include "controls/main_thread_check.h"

#include <QPainter>

#include <cmath>

namespace kelvo {

RectangleKnob::RectangleKnob(int positionIndex, QSizeF size, double zPosition, QWidget* parent)
    : QWidget(parent), positionIndex_(positionIndex), frame_(QPointF(0, 0), size) {
  checkMainThread("RectangleKnob::RectangleKnob");
  // Stored as a dynamic property only; setting it does not restack the widget.
  setProperty("zPosition", zPosition);
  setAttribute(Qt::WA_NoSystemBackground);
  setCursor(Qt::CrossCursor);
  resize(static_cast<int>(std::lround(size.width())), static_cast<int>(std::lround(size.height())));
}

void RectangleKnob::setFrame(const QRectF& frame) {
  checkMainThread("RectangleKnob::setFrame");
  frame_ = frame;
  const QWidget* view = parentWidget();
  // The flip uses the parent's height at this moment, so a resized parent needs another
  // setFrame(). In a parent 100 high, a frame with y 20 and height 10 lands at top 70.
  const double viewHeight = view ? view->height() : 0;
  // The view is y-up; Qt places children from the top.
  const QRectF qt(frame.x(), viewHeight - frame.y() - frame.height(), frame.width(), frame.height());
  setGeometry(QRect(static_cast<int>(std::lround(qt.x())), static_cast<int>(std::lround(qt.y())),
                    static_cast<int>(std::lround(qt.width())), static_cast<int>(std::lround(qt.height()))));
}

void RectangleKnob::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
}

void RectangleKnob::enterEvent(QEnterEvent* event) {
  setCursor(Qt::CrossCursor);
  QWidget::enterEvent(event);
}

void RectangleKnob::leaveEvent(QEvent* event) {
  setCursor(Qt::ArrowCursor);
  QWidget::leaveEvent(event);
}

}  // namespace kelvo
