#pragma once

#include "core/capture_windows_service.h"
#include "core/image_editor_service.h"
#include "core/optional_injected.h"
#include "platform/screen/screen_provider.h"

#include <memory>

namespace kelvo {

// Hands captured windows to the image editor. Container key
// `captureWindowsService`. Main thread.
class CaptureWindowsManager final : public CaptureWindowsService {
 public:
  explicit CaptureWindowsManager(Container& container = Container::shared(),
                                 std::shared_ptr<ScreenProvider> screens = systemScreenProvider());

  // Opens the image in a new editor window, mode `capturedWindow` with
  // default options, on the screen that holds the mouse pointer (the main
  // screen when the pointer is on none). Without an editor in this build, or
  // without screens, the failure is logged.
  void openCapturedWindow(const QImage& image) override;

 private:
  OptionalInjected<ImageEditorService> imageEditorService_;
  std::shared_ptr<ScreenProvider> screens_;
};

}  // namespace kelvo
