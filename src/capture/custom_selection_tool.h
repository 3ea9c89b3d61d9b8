#pragma once

#include "capture/capture_sound.h"
#include "capture/selection_overlay_controller.h"
#include "capture/window_picker_manager.h"
#include "core/selection_tool_service.h"
#include "platform/dispatch/dispatch_queue.h"
#include "platform/screen/screen_grabber.h"
#include "platform/screen/screen_provider.h"

#include <QRectF>

#include <memory>

namespace kelvo {

// The program's own selection tool: an area through the selection overlay,
// a window through the window picker, pixels from root grabs. Its errors
// are SelectionToolError for cancellations and its own failures, and the
// grab's errors as they are; CLISelectionTool turns them all into
// SelectionToolError. Main thread.
class CustomSelectionTool final : public SelectionToolService {
 public:
  struct PickedWindow {
    qint64 windowNumber = 0;
    // Global coordinates.
    QRectF frame;
  };

  explicit CustomSelectionTool(std::shared_ptr<ScreenProvider> screens = systemScreenProvider(),
                               std::shared_ptr<ScreenGrabber> grabber = ScreenGrabber::system(),
                               CaptureSoundPlayer sound = CaptureSound::player(),
                               std::function<void()> prepareSound = &CaptureSound::prepare);
  ~CustomSelectionTool() override;

  // Nothing to ask for.
  void requestNeededPermissions() override;
  // With a rectangle, its pixels now; without one, the overlay's selection
  // with the pixels of the frozen picture the user selected them on. The
  // image is one pixel per device pixel; the sound plays on success when
  // asked (and starts loading at once).
  void captureScreenshot(const SelectionScreenshotInfo& info, bool soundEnabled,
                         CaptureCompletion<SelectionScreenshotResult> completion) override;
  // The picked window's frame as the screen shows it (a root grab of the
  // window with its decorations). "Could not find the selected window" when
  // it closed before the capture.
  void captureWindow(bool soundEnabled, bool windowShadowEnabled, CaptureCompletion<QImage> completion) override;
  // The picker's first answer: the window, or userCancelled.
  void pickWindow(CaptureCompletion<PickedWindow> completion);
  // Ends a running selection or pick with userCancelled.
  void cancel();

  WindowPickerManager& windowPickerManager() { return windowPickerManager_; }
  // The overlay of the area selections, from the first one on.
  SelectionOverlayController* overlay() const { return overlay_.get(); }

 private:
  std::shared_ptr<ScreenProvider> screens_;
  std::shared_ptr<ScreenGrabber> grabber_;
  CaptureSoundPlayer sound_;
  // Loads the sound when a capture that plays it begins, so that it is
  // ready when the capture ends.
  std::function<void()> prepareSound_;
  WindowPickerManager windowPickerManager_;
  std::unique_ptr<SelectionOverlayController> overlay_;
  CaptureCompletion<PickedWindow> pickCompletion_;
  // Grabs of a given rectangle or window run here, off the main thread; a
  // grab asked for is done before the tool goes (its answer is dropped).
  DispatchQueue captureQueue_{QStringLiteral("com.kelvo.CustomSelectionTool"), QoS::userInitiated};
};

}  // namespace kelvo
