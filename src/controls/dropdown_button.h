#pragma once

#include <QAbstractButton>
#include <QIcon>

class QGraphicsOpacityEffect;
class QLabel;

namespace kelvo {

// An image-only control that opens a drop-down: it shows its image 2 pixels
// left of its centre, dims the image while held, and emits clicked() when the
// press ends inside the control.
class DropdownButton : public QAbstractButton {
  Q_OBJECT

 public:
  DropdownButton(const QIcon& image, const QRect& frame, QWidget* parent = nullptr);

  QLabel* imageView() const { return imageView_; }
  // The image view's opacity: 0.5 while held, 1 otherwise.
  qreal imageAlpha() const;

  QSize sizeHint() const override;

 protected:
  // Lays the image view out in the control.
  virtual void setupViews();

  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void placeImageView();
  void setImageAlpha(qreal alpha);

  QIcon image_;
  QLabel* imageView_;
  QGraphicsOpacityEffect* imageOpacity_ = nullptr;
};

}  // namespace kelvo
