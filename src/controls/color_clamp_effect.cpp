/*
 * Recolours a widget's rendered pixels through their alpha before they reach the screen.
 */
#include "controls/color_clamp_effect.h"

#include <QPainter>
#include <QPixmap>

namespace kelvo {

// The colour is rebuilt without its alpha because SourceIn multiplies the two alphas: a
// half-transparent colour would fade the widget.
ColorClampEffect::ColorClampEffect(const QColor& color, QObject* parent)
    : QGraphicsEffect(parent), color_(QColor(color.red(), color.green(), color.blue())) {}

void ColorClampEffect::draw(QPainter* painter) {
  QPoint offset;
  QPixmap pixmap =
      sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::PadToEffectiveBoundingRect);
  if (pixmap.isNull()) return;
  {
    QPainter recolour(&pixmap);
    recolour.setCompositionMode(QPainter::CompositionMode_SourceIn);
    // The painter works in device-independent units, so the fill uses that size at any pixel
    // ratio.
    recolour.fillRect(QRectF(QPointF(0, 0), pixmap.deviceIndependentSize()), color_);
  }
  painter->drawPixmap(offset, pixmap);
}

}  // namespace kelvo
