#pragma once

#include "capture/any_toolbar_view_controller.h"

class QVBoxLayout;

namespace kelvo {

// The vertical capture toolbar at the screen's edge beside the selection:
// inputs and modes at the top, the shutter and pause below them, the
// annotation tools under those; the colour picker opens to the tools' left.
class EmbeddedToolbarViewController : public AnyToolbarViewController {
  Q_OBJECT

 public:
  static constexpr double recordingHeight = 550;

  explicit EmbeddedToolbarViewController(Container& container = Container::shared(),
                                         std::shared_ptr<ScreenProvider> screens = systemScreenProvider(),
                                         QWidget* parent = nullptr);

  QRectF colorsPickerFrame() const override;
  void showRecordingState() override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void setupLayout();
  void layoutControls();

  QWidget* buttonStack_ = nullptr;
  QWidget* selectorStack_ = nullptr;
};

}  // namespace kelvo
