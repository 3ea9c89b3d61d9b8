/*
 * Declares a tool window fixed to one kind of content, which it creates itself and exposes under
 * its concrete type.
 */
#pragma once

#include "capture/selection_header_view_controller.h"
#include "capture/tool_window_controller.h"

namespace kelvo {

// The selection header's window: a plain tool window whose content is a
// SelectionHeaderViewController.
class SelectionHeaderWindowController final : public ToolWindowController {
 public:
  explicit SelectionHeaderWindowController(Container& container = Container::shared(),
                                           std::shared_ptr<ScreenProvider> screens = systemScreenProvider());

  SelectionHeaderViewController* contentViewController() const { return content_; }

 private:
  // The public constructor delegates here so that one content pointer can serve the base, the
  // shape callback and content_.
  SelectionHeaderWindowController(std::unique_ptr<QWidget> window, SelectionHeaderViewController* content,
                                  std::shared_ptr<ScreenProvider> screens);

  SelectionHeaderViewController* content_;
};

}  // namespace kelvo
