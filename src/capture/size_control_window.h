#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>

#include <chrono>

#include <QPropertyAnimation>

namespace kelvo {

// The size control's window. Its only difference from a plain tool window:
// every animated frame change lasts 3.0 seconds, whatever the new frame.
class SizeControlWindow final : public QWidget {
  Q_OBJECT

 public:
  explicit SizeControlWindow(QWidget* parent = nullptr);

  // How long an animated change to `frame` (X11 coordinates) lasts.
  std::chrono::milliseconds animationResizeTime(const QRect& frame) const;

  // Moves the window to `frame` (X11 coordinates), animated.
  void setGeometryAnimated(const QRect& frame);
  // The animated frame change under way; none when there is none.
  QPropertyAnimation* frameAnimation() const { return frameAnimation_; }

 private:
  QPointer<QPropertyAnimation> frameAnimation_;
};

}  // namespace kelvo
