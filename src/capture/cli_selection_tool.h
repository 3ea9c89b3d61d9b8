#pragma once

#include "core/selection_tool_service.h"

#include <memory>

namespace kelvo {

// The selection tool the program runs: the service face of the program's own
// overlay and window picker (a CustomSelectionTool, or any other tool given).
// It passes requests and flags through unchanged and turns every error of the
// tool into a SelectionToolError with selectionToolError(): a cancellation
// stays userCancelled, any other failure becomes captureError with that
// failure's description.
class CLISelectionTool final : public SelectionToolService {
 public:
  explicit CLISelectionTool(std::shared_ptr<SelectionToolService> screenshotCLI);

  void requestNeededPermissions() override;
  void captureScreenshot(const SelectionScreenshotInfo& info, bool soundEnabled,
                         CaptureCompletion<SelectionScreenshotResult> completion) override;
  void captureWindow(bool soundEnabled, bool windowShadowEnabled, CaptureCompletion<QImage> completion) override;

  const std::shared_ptr<SelectionToolService>& screenshotCLI() const { return screenshotCLI_; }

 private:
  std::shared_ptr<SelectionToolService> screenshotCLI_;
};

}  // namespace kelvo
