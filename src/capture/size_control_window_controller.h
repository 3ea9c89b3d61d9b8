#pragma once

#include "capture/size_control_view_controller.h"
#include "capture/size_control_window.h"
#include "capture/tool_window_controller.h"

namespace kelvo {

// The size control's window: a SizeControlWindow whose content is a
// SizeControlViewController.
class SizeControlWindowController final : public ToolWindowController {
 public:
  explicit SizeControlWindowController(Container& container = Container::shared(),
                                       std::shared_ptr<ScreenProvider> screens = systemScreenProvider());

  SizeControlViewController* contentViewController() const { return content_; }
  SizeControlWindow* sizeControlWindow() const { return static_cast<SizeControlWindow*>(window()); }

  // Moves the window to the frame (global coordinates) with the window's
  // resize animation.
  void setFrameAnimated(const QRectF& frame);

 private:
  SizeControlWindowController(std::unique_ptr<SizeControlWindow> window, SizeControlViewController* content,
                              std::shared_ptr<ScreenProvider> screens);

  SizeControlViewController* content_;
};

}  // namespace kelvo
