#pragma once

#include "capture/ocr_toolbar_view_controller.h"
#include "capture/tool_window_controller.h"

namespace kelvo {

// The recognise-text button's window: a plain tool window whose content is
// an OCRToolbarViewController.
class OCRToolbarWindowController final : public ToolWindowController {
 public:
  explicit OCRToolbarWindowController(std::shared_ptr<ScreenProvider> screens = systemScreenProvider());

  OCRToolbarViewController* contentViewController() const { return content_; }

 private:
  OCRToolbarWindowController(std::unique_ptr<QWidget> window, OCRToolbarViewController* content,
                             std::shared_ptr<ScreenProvider> screens);

  OCRToolbarViewController* content_;
};

}  // namespace kelvo
