#include "controls/dropdown_button.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMouseEvent>

#include "controls/image_helpers.h"
#include "controls/main_thread_check.h"

namespace kelvo {
namespace {

// The image sits this far left of the control's centre.
constexpr int imageCentreOffsetX = -2;

}  // namespace

DropdownButton::DropdownButton(const QIcon& image, const QRect& frame, QWidget* parent)
    : QAbstractButton(parent), image_(image), imageView_(new QLabel) {
  checkMainThread("DropdownButton");
  setGeometry(frame);
  setFocusPolicy(Qt::NoFocus);
  setupViews();
}

void DropdownButton::setupViews() {
  setAttribute(Qt::WA_NoSystemBackground);
  imageView_->setParent(this);
  imageView_->setAttribute(Qt::WA_TransparentForMouseEvents);
  const QSize size = imageSize(image_);
  imageView_->setPixmap(image_.pixmap(size, devicePixelRatioF()));
  imageView_->resize(size);
  imageOpacity_ = new QGraphicsOpacityEffect(imageView_);
  imageView_->setGraphicsEffect(imageOpacity_);
  setImageAlpha(1.0);
  placeImageView();
}

qreal DropdownButton::imageAlpha() const { return imageOpacity_ ? imageOpacity_->opacity() : 1.0; }

QSize DropdownButton::sizeHint() const { return imageSize(image_); }

void DropdownButton::paintEvent(QPaintEvent*) {
  // Clear: only the image view shows.
}

void DropdownButton::resizeEvent(QResizeEvent* event) {
  QAbstractButton::resizeEvent(event);
  placeImageView();
}

void DropdownButton::placeImageView() {
  const QSize size = imageView_->size();
  const QPoint centre(width() / 2 + imageCentreOffsetX, height() / 2);
  imageView_->move(centre - QPoint(size.width() / 2, size.height() / 2));
}

void DropdownButton::setImageAlpha(qreal alpha) {
  if (!imageOpacity_) return;
  imageOpacity_->setOpacity(alpha);
  // At full opacity the effect stays off: an opacity effect of 1 inside a
  // view that is itself partly transparent (a toolbar fading out) draws
  // nothing at all.
  imageOpacity_->setEnabled(alpha < 1.0);
}

void DropdownButton::mousePressEvent(QMouseEvent* event) {
  checkMainThread("DropdownButton::mousePressEvent");
  QAbstractButton::mousePressEvent(event);
  if (event->button() == Qt::LeftButton) setImageAlpha(0.5);
}

void DropdownButton::mouseReleaseEvent(QMouseEvent* event) {
  checkMainThread("DropdownButton::mouseReleaseEvent");
  // QAbstractButton emits clicked() only for a release inside the control.
  QAbstractButton::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton) setImageAlpha(1.0);
}

}  // namespace kelvo
