#pragma once

#include <QColor>
#include <QImage>
#include <QUrl>
#include <QWidget>

class QLabel;

namespace kelvo {

class ImageSocialEditorCanvasViewDelegate {
 public:
  virtual ~ImageSocialEditorCanvasViewDelegate() = default;
  // A picture file dropped on the canvas; answers whether it was opened.
  virtual bool canvasViewDidReceiveFile(const QUrl& fileURL) = 0;
};

// The framed canvas of the picture decorator and its preview: fits one
// picture into itself, scaled down only when it is larger, centred, and
// takes one dropped picture file when it has a delegate.
class ImageSocialEditorCanvasView final : public QWidget {
  Q_OBJECT

 public:
  explicit ImageSocialEditorCanvasView(QWidget* parent = nullptr);

  void setDelegate(ImageSocialEditorCanvasViewDelegate* delegate) { delegate_ = delegate; }
  ImageSocialEditorCanvasViewDelegate* delegate() const { return delegate_; }

  void setImage(const QImage& image);
  // The corner radius of the shown picture, in points of the canvas: a live
  // preview of the saved radius.
  void setImageCornerRadius(double radius);

  // The shown picture's scale against its own size.
  double layoutCoeff() const { return layoutCoeff_; }
  // Where the picture is shown, in the canvas's coordinates; empty before
  // any picture.
  QRect imageFrame() const { return imageFrame_; }
  const QImage& image() const { return image_; }
  double imageCornerRadius() const { return cornerRadius_; }
  QColor backgroundColor() const { return dragging_ ? draggingEnteredBackgroundColor : defaultBackgroundColor; }

  const QColor defaultBackgroundColor = QColor(170, 170, 170);
  const QColor draggingEnteredBackgroundColor = QColor(255, 149, 0);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void layoutImage();
  void setDragging(bool dragging);

  ImageSocialEditorCanvasViewDelegate* delegate_ = nullptr;
  QImage image_;
  QRect imageFrame_;
  double layoutCoeff_ = 1.0;
  double cornerRadius_ = 0;
  bool dragging_ = false;
};

}  // namespace kelvo
