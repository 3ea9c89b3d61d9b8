/*
 * Draws the row of indicators and turns left-button input into a selection. Drawing and hit
 * testing both take their squares from indicatorFrame, so the visible row and the clickable one
 * stay the same. Press and drag move the mark through selectPage without a signal; the release
 * takes the same path and then emits triggered, by which time selectedPage already holds the new
 * choice.
 */
#include "onboarding/page_control.h"

#include "controls/asset_catalogue.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace kelvo {

PageControl::PageControl(QWidget* parent)
    : QWidget(parent), unselectedColor_(AssetCatalogue::color(QStringLiteral("page_control_unselected_color"))) {
  setObjectName(QStringLiteral("PageControl"));
  setAttribute(Qt::WA_TranslucentBackground);
}

void PageControl::setNeedsRedraw() {
  needsToRedrawIndicators_ = true;
  update();
}

void PageControl::setColor(const QColor& color) {
  color_ = color;
  setNeedsRedraw();
}

void PageControl::setIndicatorSize(qreal size) {
  indicatorSize_ = size;
  setNeedsRedraw();
}

void PageControl::setStyle(Style style) {
  style_ = style;
  setNeedsRedraw();
}

void PageControl::setNumberOfPages(int count) {
  numberOfPages_ = qMax(0, count);
  setNeedsRedraw();
}

// With a page outside the row no indicator is marked as selected.
void PageControl::setSelectedPage(int page) {
  selectedPage_ = page;
  setNeedsRedraw();
}

// An odd count puts the middle indicator on the centre, an even count puts the centre in the gap
// between the two middle ones. With size 7 and a width of 100, three pages start at 32.5, 46.5 and
// 60.5, two at 39.5 and 53.5.
QRectF PageControl::indicatorFrame(int index) const {
  const qreal s = indicatorSize_;
  const int n = numberOfPages_;
  const QRectF bounds = rect();
  const qreal x0 = n % 2 == 1 ? bounds.center().x() - s * 0.5 : bounds.center().x() + s * 0.5;
  const qreal left = x0 - 2.0 * (n / 2 - index) * s;
  return {left, bounds.center().y() - s * 0.5, s, s};
}

void PageControl::resizeEvent(QResizeEvent* event) {
  needsToRedrawIndicators_ = true;
  QWidget::resizeEvent(event);
}

void PageControl::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  drawIndicators(painter);
}

void PageControl::drawIndicators(QPainter& painter) {
  // A widget keeps nothing of its last drawing, so every paint draws the
  // whole row, whatever caused it.
  painter.setRenderHint(QPainter::Antialiasing);
  const int n = numberOfPages_;
  if (n > 1) {
    for (int i = 0; i < n; ++i) {
      const QRectF r = indicatorFrame(i);
      if (i == selectedPage_ || style_ == Style::dot) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(i == selectedPage_ ? color_ : unselectedColor_);
        painter.drawEllipse(r);
      } else {
        painter.setPen(QPen(color_, 1));
        painter.setBrush(Qt::NoBrush);
        // The pen is centred on its path, so the half-pixel inset keeps the outline inside the
        // indicator's square.
        painter.drawEllipse(r.adjusted(0.5, 0.5, -0.5, -0.5));
      }
    }
  }
  needsToRedrawIndicators_ = false;
}

void PageControl::selectPage(const QPointF& point, bool sendAction) {
  // Without pages even a release sends no action.
  if (numberOfPages_ == 0) return;
  int chosen = selectedPage_;
  for (int i = 0; i < numberOfPages_; ++i) {
    if (indicatorFrame(i).contains(point)) {
      chosen = i;
      break;
    }
  }
  if (chosen != selectedPage_) setSelectedPage(chosen);
  if (sendAction) emit triggered();
}

void PageControl::mousePressEvent(QMouseEvent* event) {
  if (isEnabled() && event->button() == Qt::LeftButton) selectPage(event->position(), false);
  event->accept();
}

void PageControl::mouseMoveEvent(QMouseEvent* event) {
  if (isEnabled() && (event->buttons() & Qt::LeftButton)) selectPage(event->position(), false);
  event->accept();
}

void PageControl::mouseReleaseEvent(QMouseEvent* event) {
  if (isEnabled() && event->button() == Qt::LeftButton) selectPage(event->position(), true);
  event->accept();
}

}  // namespace kelvo
