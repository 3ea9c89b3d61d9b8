#pragma once

#include "platform/screen/screen_provider.h"

#include <QRectF>
#include <QWidget>

#include <memory>

namespace kelvo {

// The red outline over the window under the pointer: a border-only window
// (shaped to its 2-point frame with rounded corners of 4 points, so
// everything inside shows through and clicks pass) above every other
// window, outside the window manager. Half transparent where a compositor
// runs. Main thread.
class HighlightWindowController final : public QWidget {
  Q_OBJECT

 public:
  static constexpr int borderWidth = 2;
  static constexpr double cornerRadius = 4.0;

  explicit HighlightWindowController(std::shared_ptr<ScreenProvider> screens);

  // Places the outline around a rectangle in global coordinates.
  void setFrame(const QRectF& frame);
  // The rectangle last given to setFrame().
  QRectF frame() const { return frame_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  std::shared_ptr<ScreenProvider> screens_;
  QRectF frame_;
};

// Makes highlight windows.
class HighlightControllerAssembler {
 public:
  HighlightControllerAssembler() = delete;
  static std::unique_ptr<HighlightWindowController> assemble(
      std::shared_ptr<ScreenProvider> screens = systemScreenProvider());
};

}  // namespace kelvo
