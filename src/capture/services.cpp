#include "capture/services.h"

#include "capture/capture_devices_manager.h"
#include "capture/capture_windows_manager.h"
#include "capture/cli_selection_tool.h"
#include "capture/custom_selection_tool.h"
#include "capture/desktop_hide_icons_manager.h"
#include "capture/previous_selection_manager.h"
#include "capture/screenshot_capturer.h"
#include "capture/screenshot_taker.h"
#include "capture/screenshot_writing_queue.h"
#include "capture/selection_presets_manager.h"
#include "core/service_keys.h"
#include "platform/container/container.h"

#include <memory>

namespace kelvo {

void registerCaptureServices(Container& container) {
  using namespace service_keys;
  // Screenshot capture and the selection tool: whole-display grabs, and the
  // program's own overlay and window picker behind the selection service.
  container.registerFactory<ScreenshotCaptureService>(screenshotCaptureService,
                                                      [] { return std::make_shared<ScreenshotCapturer>(); });
  container.registerFactory<ScreenshotWritingQueue>(screenshotWritingQueue,
                                                    [] { return std::make_shared<ScreenshotWritingQueue>(); });
  container.registerFactory<SelectionToolService>(selectionToolService, [] {
    return std::make_shared<CLISelectionTool>(std::make_shared<CustomSelectionTool>());
  });

  // Selection presets and the previous selection: the preset in force and
  // the last completed area selection, both process-wide.
  container.registerFactory<SelectionPresetService>(selectionPresetsService,
                                                    [] { return std::make_shared<SelectionPresetsManager>(); });
  container.registerFactory<PreviousSelectionService>(previousSelectionService,
                                                      [] { return std::make_shared<PreviousSelectionManager>(); });

  // Desktop icon cover and window capture: the covers laid over the desktop
  // before a capture, and the captured windows handed to the image editor.
  container.registerFactory<DesktopHideIconsService>(desktopHideIconsService,
                                                     [] { return std::make_shared<DesktopHideIconsManager>(); });
  container.registerFactory<CaptureWindowsService>(
      captureWindowsService, [&container] { return std::make_shared<CaptureWindowsManager>(container); });

  // Capture devices: the cameras and microphones offered as recording
  // inputs, listed on their own queue.
  container.registerFactory<CaptureDevicesService>(captureDevicesService,
                                                   [] { return std::make_shared<CaptureDevicesManager>(); });
}

std::function<void(CaptureCompletion<ScreenshotData>)> makeFullScreenshotTaker(Container& container) {
  auto taker = std::make_shared<ScreenshotTaker>(container);
  return [taker](CaptureCompletion<ScreenshotData> completion) { taker->takeFullScreenshot(std::move(completion)); };
}

}  // namespace kelvo
