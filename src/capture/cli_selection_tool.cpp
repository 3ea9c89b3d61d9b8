/*
 * Wraps another selection tool so that callers meet a single error type. Requests go straight to
 * the wrapped tool, with the completion first put through mappingErrors(), which leaves successes
 * alone and converts failures. Two free functions read the sound and shadow settings.
 */
#include "capture/cli_selection_tool.h"

#include "core/settings.h"

namespace kelvo {

namespace {

template <class T>
CaptureCompletion<T> mappingErrors(CaptureCompletion<T> completion) {
  // The closure owns the completion and does not refer to the CLISelectionTool, so an answer needs
  // nothing from it.
  return [completion = std::move(completion)](CaptureResult<T> result) {
    if (result) return completion(std::move(result));
    completion(CaptureResult<T>::failure(selectionToolError(result.error())));
  };
}

}  // namespace

SelectionToolError selectionToolError(const CaptureErrorPtr& error) {
  // An error already of this type is copied out unchanged, which keeps a cancellation a
  // cancellation. A null error fails the cast too and becomes a captureError with an empty
  // description.
  if (const auto* own = dynamic_cast<const SelectionToolError*>(error.get())) return *own;
  return SelectionToolError::captureError(error ? error->localizedDescription() : QString());
}

// Without a stored value the sound is on; a stored false still turns it off.
bool selectionSoundEnabled(const SettingsService& settings) { return settings.enableScreenshotSound().value_or(true); }

bool selectionWindowShadowEnabled(const SettingsService& settings) {
  return settings.captureWindowsShadows().value_or(true);
}

CLISelectionTool::CLISelectionTool(std::shared_ptr<SelectionToolService> screenshotCLI)
    : screenshotCLI_(std::move(screenshotCLI)) {}

void CLISelectionTool::requestNeededPermissions() { screenshotCLI_->requestNeededPermissions(); }

void CLISelectionTool::captureScreenshot(const SelectionScreenshotInfo& info, bool soundEnabled,
                                         CaptureCompletion<SelectionScreenshotResult> completion) {
  screenshotCLI_->captureScreenshot(info, soundEnabled, mappingErrors(std::move(completion)));
}

void CLISelectionTool::captureWindow(bool soundEnabled, bool windowShadowEnabled, CaptureCompletion<QImage> completion) {
  screenshotCLI_->captureWindow(soundEnabled, windowShadowEnabled, mappingErrors(std::move(completion)));
}

}  // namespace kelvo
