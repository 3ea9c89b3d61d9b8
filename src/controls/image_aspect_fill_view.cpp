/*
 * Draws one image either covering the widget or centred at its own size. Setting an image or
 * resizing the widget makes chooseGravity() decide again; imageFrame() turns that decision into a
 * rectangle, and paintEvent() draws the image there, clipped to rounded corners if a radius is
 * set.
 */
#include "controls/image_aspect_fill_view.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "controls/main_thread_check.h"

namespace kelvo {

ImageAspectFillView::ImageAspectFillView(QWidget* parent) : QWidget(parent) {
  checkMainThread("ImageAspectFillView");
}

void ImageAspectFillView::setImage(std::optional<QImage> image) {
  checkMainThread("ImageAspectFillView::setImage");
  // A null image is stored as no image, so the rest of the class has a single empty case to test.
  if (image && image->isNull()) image.reset();
  image_ = std::move(image);
  updateImageLayer();
}

void ImageAspectFillView::updateImageLayer() {
  chooseGravity();
  update();
}

void ImageAspectFillView::chooseGravity() {
  // Only widths are compared, in device-independent pixels: a 400 pixel wide image with a ratio of
  // 2 counts as 200. Equal widths fill.
  const bool narrower = image_ && image_->deviceIndependentSize().width() < width();
  contentsGravity_ = narrower ? ContentsGravity::center : ContentsGravity::resizeAspectFill;
}

QRectF ImageAspectFillView::imageFrame() const {
  if (!image_) return {};
  const QSizeF own = image_->deviceIndependentSize();
  if (own.isEmpty()) return {};
  const QRectF bounds(rect());
  QSizeF drawn = own;
  if (contentsGravity_ == ContentsGravity::resizeAspectFill) {
    // The larger ratio covers both directions. A 200x100 image in a 100x100 view has ratios 0.5
    // and 1, so it is drawn at 200x100 from x = -50, losing 50 at either side.
    const qreal scale = std::max(bounds.width() / own.width(), bounds.height() / own.height());
    drawn = own * scale;
  }
  return QRectF(bounds.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn);
}

void ImageAspectFillView::setCornerRadius(qreal radius) {
  cornerRadius_ = std::max<qreal>(0, radius);
  update();
}

void ImageAspectFillView::paintEvent(QPaintEvent*) {
  const QRectF frame = imageFrame();
  // The frame is empty without an image, so this also guards the dereference of image_ below.
  if (frame.isEmpty()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  if (cornerRadius_ > 0) {
    QPainterPath corners;
    corners.addRoundedRect(QRectF(rect()), cornerRadius_, cornerRadius_);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipPath(corners);
  }
  painter.drawImage(frame, *image_);
}

void ImageAspectFillView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  chooseGravity();
}

}  // namespace kelvo
