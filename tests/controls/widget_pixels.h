#pragma once

// Pixel checks of rendered widgets for the controls' gui tests.

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QTest>
#include <QWidget>
#include <cstdlib>

namespace kelvo::testing {

// The widget's own painting (and its children's) over a transparent
// background.
inline QImage rendered(QWidget* widget) {
  const qreal ratio = widget->devicePixelRatioF();
  QImage image(widget->size() * ratio, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::transparent);
  widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

// The colour at a point given in the widget's own coordinates.
inline QColor colourAt(const QImage& image, QPointF point) {
  const qreal ratio = image.devicePixelRatio();
  return image.pixelColor((point * ratio).toPoint());
}

inline QColor colourAt(QWidget* widget, QPointF point) { return colourAt(rendered(widget), point); }

inline bool sameColour(const QColor& a, const QColor& b, int tolerance = 3) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

// Waits (for animations) until the widget shows `expected` at `point`.
inline bool showsColour(QWidget* widget, QPointF point, const QColor& expected,
                        int timeoutMs = 5000) {
  return QTest::qWaitFor([&] { return sameColour(colourAt(widget, point), expected); }, timeoutMs);
}

}  // namespace kelvo::testing
