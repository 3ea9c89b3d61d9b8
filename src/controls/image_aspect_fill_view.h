#pragma once

#include <QImage>
#include <QWidget>
#include <optional>

namespace kelvo {

// Shows one image. An image at least as wide as the view is scaled, keeping
// its proportions, until it covers the whole view (centred, the overflow cut
// off); a narrower image is shown centred at its own size. The choice is
// made again for every image and whenever the view's width changes, so a
// reused view goes back to filling.
class ImageAspectFillView : public QWidget {
  Q_OBJECT

 public:
  enum class ContentsGravity { resizeAspectFill, center };

  explicit ImageAspectFillView(QWidget* parent = nullptr);

  const std::optional<QImage>& image() const { return image_; }
  void setImage(std::optional<QImage> image);

  ContentsGravity contentsGravity() const { return contentsGravity_; }
  // The image is cut to the view's rectangle rounded by this radius; 0, the
  // default, keeps square corners.
  qreal cornerRadius() const { return cornerRadius_; }
  void setCornerRadius(qreal radius);
  // Where the image is drawn, in the view's coordinates; empty without one.
  QRectF imageFrame() const;

 protected:
  // Shows the image and chooses how it is placed.
  virtual void updateImageLayer();

  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void chooseGravity();

  std::optional<QImage> image_;
  ContentsGravity contentsGravity_ = ContentsGravity::resizeAspectFill;
  qreal cornerRadius_ = 0;
};

}  // namespace kelvo
