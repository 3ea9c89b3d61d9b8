/*
 * Shows one picture centred in a framed canvas and passes a dropped file to the delegate. A new
 * picture or size reruns layoutImage, which stores the frame that paintEvent draws into and the
 * scale that callers can read. The dragging flag only switches the background colour.
 */
#include "editor/picture_decorator_canvas_view.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace kelvo {

ImageSocialEditorCanvasView::ImageSocialEditorCanvasView(QWidget* parent) : QWidget(parent) {
  setAcceptDrops(true);
  // Qt doesn't clear the widget with this set, so paintEvent has to fill the whole rectangle
  // first.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void ImageSocialEditorCanvasView::setImage(const QImage& image) {
  // A new picture starts with square corners, so set the radius after the image, not before.
  cornerRadius_ = 0;
  image_ = image;
  layoutImage();
  update();
}

void ImageSocialEditorCanvasView::setImageCornerRadius(double radius) {
  cornerRadius_ = std::max(0.0, radius);
  update();
}

void ImageSocialEditorCanvasView::layoutImage() {
  if (image_.isNull()) {
    imageFrame_ = {};
    layoutCoeff_ = 1.0;
    return;
  }
  // Sizes are in points: 2000 x 1000 pixels at a ratio of 2 count as 1000 x 500. In a 400 x 400
  // canvas that becomes 400 x 200, and layoutCoeff_ is 200 / 500 = 0.4.
  const double ratio = image_.devicePixelRatio() > 0 ? image_.devicePixelRatio() : 1.0;
  const QSizeF picture(image_.width() / ratio, image_.height() / ratio);
  QSizeF fitted = picture;
  if (picture.width() > width() || picture.height() > height()) {
    fitted = picture.scaled(QSizeF(size()), Qt::KeepAspectRatio);
  }
  const QPointF origin((width() - fitted.width()) / 2.0, (height() - fitted.height()) / 2.0);
  imageFrame_ = QRectF(origin, fitted).toRect();
  const double shorter = std::min(picture.width(), picture.height());
  layoutCoeff_ = shorter > 0 ? std::min(fitted.width(), fitted.height()) / shorter : 1.0;
}

void ImageSocialEditorCanvasView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), backgroundColor());
  if (!image_.isNull() && !imageFrame_.isEmpty()) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.save();
    if (cornerRadius_ > 0) {
      QPainterPath clip;
      clip.addRoundedRect(QRectF(imageFrame_), cornerRadius_, cornerRadius_);
      painter.setClipPath(clip);
    }
    painter.drawImage(QRectF(imageFrame_), image_);
    painter.restore();
  }
  // The frame.
  painter.setPen(QPen(palette().color(QPalette::WindowText), 1));
  painter.setBrush(Qt::NoBrush);
  // The outline reaches one pixel past the given size, so it is drawn one smaller.
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void ImageSocialEditorCanvasView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutImage();
}

void ImageSocialEditorCanvasView::setDragging(bool dragging) {
  if (dragging_ == dragging) return;
  dragging_ = dragging;
  update();
}

// Any drag is accepted here; what it carries is checked at the drop.
void ImageSocialEditorCanvasView::dragEnterEvent(QDragEnterEvent* event) {
  setDragging(true);
  event->setDropAction(Qt::CopyAction);
  event->accept();
}

void ImageSocialEditorCanvasView::dragLeaveEvent(QDragLeaveEvent* event) {
  setDragging(false);
  event->accept();
}

void ImageSocialEditorCanvasView::dropEvent(QDropEvent* event) {
  // A drop arrives instead of a leave event, so the highlight is cleared here too.
  setDragging(false);
  const QList<QUrl> urls = event->mimeData() ? event->mimeData()->urls() : QList<QUrl>();
  // The delegate is asked last, and only about a single local file.
  const bool taken = delegate_ && urls.size() == 1 && urls.first().isLocalFile() &&
                     delegate_->canvasViewDidReceiveFile(urls.first());
  if (taken) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
  } else {
    event->ignore();
  }
}

}  // namespace kelvo
