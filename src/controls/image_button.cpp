/*
 * Draws an image button and the background and border helpers it shares with other self-drawn
 * controls. The setters store a value and request a repaint; paintEvent() then has paintContent()
 * lay down background, image and border in that order, either straight onto the widget or, when
 * the button is partly transparent, into an off-screen layer. imageFrame() decides where the image
 * lands, starting from the overridable imageRect().
 */
#include "controls/image_button.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "controls/image_helpers.h"
#include "controls/main_thread_check.h"

namespace kelvo {
namespace {

// How much a held button darkens its image.
const QColor pressedShade(0, 0, 0, 90);

// Limits the radius to half the shorter side: 15 on a 40x20 rectangle becomes 10, and a negative
// radius becomes 0. The inner max keeps the upper bound from falling below the lower one, which
// std::clamp requires.
QPainterPath roundedPath(const QRectF& rect, qreal radius) {
  QPainterPath path;
  const qreal limit = std::min(rect.width(), rect.height()) / 2;
  const qreal r = std::clamp(radius, 0.0, std::max(limit, 0.0));
  path.addRoundedRect(rect, r, r);
  return path;
}

}  // namespace

void paintLayerBackground(QPainter& painter, const QRectF& rect, const QColor& color,
                          qreal radius) {
  if (color.alpha() == 0 || rect.isEmpty()) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, radius > 0);
  painter.fillPath(roundedPath(rect, radius), color);
  painter.restore();
}

void paintLayerBorder(QPainter& painter, const QRectF& rect, const QColor& color, qreal width,
                      qreal radius) {
  if (width <= 0 || color.alpha() == 0 || rect.isEmpty()) return;
  // The border lies inside the bounds and follows the corners.
  QPainterPath outer = roundedPath(rect, radius);
  // The inner edge shrinks by the border width and so does its radius, keeping the band even
  // around the corners: a 20x20 rectangle with width 3 and radius 8 gets a 14x14 hole of radius 5.
  // If the border is too thick to leave a hole, the whole rectangle is filled.
  const QRectF innerRect = rect.adjusted(width, width, -width, -width);
  QPainterPath inner;
  if (!innerRect.isEmpty()) inner = roundedPath(innerRect, std::max(radius - width, 0.0));
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, radius > 0);
  painter.fillPath(outer.subtracted(inner), color);
  painter.restore();
}

ImageButton::ImageButton(QWidget* parent) : QAbstractButton(parent) {
  checkMainThread("ImageButton");
  setFocusPolicy(Qt::NoFocus);
}

void ImageButton::setImage(const QIcon& image) {
  checkMainThread("ImageButton::setImage");
  setIcon(image);
  const QSize size = imageSize(image);
  // An image that reports no size leaves the previous icon size in place.
  if (!size.isEmpty()) setIconSize(size);
  updateGeometry();
  update();
}

void ImageButton::setBackgroundColor(const QColor& color) {
  checkMainThread("ImageButton::setBackgroundColor");
  backgroundColor_ = color;
  update();
}

void ImageButton::setCornerRadius(qreal radius) {
  checkMainThread("ImageButton::setCornerRadius");
  cornerRadius_ = radius;
  update();
}

void ImageButton::setBorderColor(const QColor& color) {
  checkMainThread("ImageButton::setBorderColor");
  borderColor_ = color;
  update();
}

void ImageButton::setBorderWidth(qreal width) {
  checkMainThread("ImageButton::setBorderWidth");
  borderWidth_ = width;
  update();
}

void ImageButton::setAlphaValue(qreal alpha) {
  checkMainThread("ImageButton::setAlphaValue");
  alphaValue_ = std::clamp(alpha, 0.0, 1.0);
  update();
}

QSize ImageButton::sizeHint() const { return icon().isNull() ? QSize(0, 0) : iconSize(); }

// An override moves or shrinks only the image; background and border still use the whole widget
// rectangle.
QRectF ImageButton::imageRect() const { return QRectF(rect()); }

QRectF ImageButton::imageFrame() const {
  const QRectF area = imageRect();
  const QSizeF size = icon().isNull() ? QSizeF() : QSizeF(iconSize());
  if (size.isEmpty() || area.isEmpty()) return {};
  // The 1.0 in the minimum prevents enlarging. A 32x16 icon in a 16x16 area gets scale 0.5 and is
  // drawn at 16x8, 4 pixels from the top.
  const qreal scale = std::min({1.0, area.width() / size.width(), area.height() / size.height()});
  const QSizeF scaled = size * scale;
  return QRectF(area.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled);
}

void ImageButton::paintContent(QPainter& painter) {
  const QRectF bounds(rect());
  paintLayerBackground(painter, bounds, backgroundColor_, cornerRadius_);
  const QRectF frame = imageFrame();
  if (!frame.isEmpty()) {
    const qreal ratio = devicePixelRatioF();
    const QIcon::Mode mode = isEnabled() ? QIcon::Normal : QIcon::Disabled;
    QPixmap pixmap = icon().pixmap(frame.size().toSize(), ratio, mode);
    if (isDown() && !pixmap.isNull()) {
      QPainter shade(&pixmap);
      // Source-atop keeps the pixmap's own alpha, so the shade darkens the image and leaves its
      // transparent surroundings clear.
      shade.setCompositionMode(QPainter::CompositionMode_SourceAtop);
      shade.fillRect(QRectF(QPointF(0, 0), pixmap.deviceIndependentSize()), pressedShade);
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The source rectangle is in the pixmap's real pixels, whereas the shade above was filled in
    // device-independent units; on a screen with a ratio of 2 the two differ by that factor.
    painter.drawPixmap(frame, pixmap, QRectF(QPointF(0, 0), pixmap.size()));
  }
  paintLayerBorder(painter, bounds, borderColor_, borderWidth_, cornerRadius_);
}

void ImageButton::paintEvent(QPaintEvent*) {
  if (alphaValue_ <= 0) return;
  QPainter painter(this);
  if (alphaValue_ >= 1.0) {
    paintContent(painter);
    return;
  }
  // Group opacity: the button is composed first, then faded as one.
  const qreal ratio = devicePixelRatioF();
  // The layer has the screen's pixel density so the faded button stays sharp: 100x30 at a ratio of
  // 2 gives 200x60 pixels.
  QImage layer(size() * ratio, QImage::Format_ARGB32_Premultiplied);
  layer.setDevicePixelRatio(ratio);
  layer.fill(Qt::transparent);
  {
    // The inner scope ends this painter before the layer is drawn as an image.
    QPainter layerPainter(&layer);
    paintContent(layerPainter);
  }
  painter.setOpacity(alphaValue_);
  painter.drawImage(QPointF(0, 0), layer);
}

}  // namespace kelvo
