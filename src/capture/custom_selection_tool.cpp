/*
 * Captures a screen area or a window and answers with its pixels. A given rectangle or a picked
 * window is grabbed on the capture queue and answered on the main thread, while an area the user
 * selects comes from the overlay with its picture already taken. Area captures of both sorts end
 * in one shared closure that fixes the pixel ratio, plays the sound and then completes. At most
 * one pick is pending at a time, held in pickCompletion_.
 */
#include "capture/custom_selection_tool.h"

#include "capture/safe_capture.h"
#include "core/screenshot_errors.h"
#include "platform/dispatch/dispatch_queue.h"
#include "platform/dispatch/main_queue.h"
#include "platform/screen/window_list.h"

namespace kelvo {

namespace {

// The grab on `queue`, the answer on the main thread.
void captureAsync(DispatchQueue& queue, std::shared_ptr<ScreenGrabber> grabber, QRect rootPixels,
                  std::function<void(CaptureResult<QImage>)> completion) {
  queue.async([grabber = std::move(grabber), rootPixels, completion = std::move(completion)]() mutable {
    auto result = safeCaptureImage(rootPixels, *grabber);
    // The completion is moved on with the result and not called on the queue: it may play the
    // sound, and CaptureSound::play() checks for the main thread.
    MainQueue::async([completion = std::move(completion), result = std::move(result)]() mutable {
      completion(std::move(result));
    });
  });
}

}  // namespace

// The picker is given the member screens_, because the parameter has already been moved from. This
// needs screens_ to stay declared before windowPickerManager_.
CustomSelectionTool::CustomSelectionTool(std::shared_ptr<ScreenProvider> screens,
                                         std::shared_ptr<ScreenGrabber> grabber, CaptureSoundPlayer sound,
                                         std::function<void()> prepareSound)
    : screens_(std::move(screens)),
      grabber_(std::move(grabber)),
      sound_(std::move(sound)),
      prepareSound_(std::move(prepareSound)),
      windowPickerManager_(screens_) {}

CustomSelectionTool::~CustomSelectionTool() = default;

void CustomSelectionTool::requestNeededPermissions() {}

void CustomSelectionTool::captureScreenshot(const SelectionScreenshotInfo& info, bool soundEnabled,
                                            CaptureCompletion<SelectionScreenshotResult> completion) {
  if (soundEnabled && sound_ && prepareSound_) prepareSound_();
  // Holds copies of the sound and the completion and no pointer to the tool, since a queued grab
  // answers later. The rectangle is ignored on failure.
  auto finish = [sound = sound_, soundEnabled, completion = std::move(completion)](CaptureResult<QImage> image,
                                                                                    QRectF rect) {
    if (!image) return completion(CaptureResult<SelectionScreenshotResult>::failure(image.error()));
    QImage pixels = std::move(image.value());
    // One point per pixel: the image's size is its pixel size.
    pixels.setDevicePixelRatio(1.0);
    if (soundEnabled && sound) sound();
    completion(CaptureResult<SelectionScreenshotResult>::success({std::move(pixels), rect}));
  };

  if (info.rect) {
    const auto rootRect = rootPixelRect(*info.rect, *screens_);
    // A rectangle that has no root pixels fails at once: the completion runs before
    // captureScreenshot() returns and no grab is queued.
    if (!rootRect) return finish(CaptureResult<QImage>::failure(SafeCaptureError::nilImageReturned()), *info.rect);
    return captureAsync(captureQueue_, grabber_, *rootRect,
                        [finish, rect = *info.rect](CaptureResult<QImage> image) { finish(std::move(image), rect); });
  }

  // One overlay serves every selection: its windows and pictures are kept
  // between them. A selection still running ends first.
  if (overlay_) {
    overlay_->cancel();
  } else {
    overlay_ = std::make_unique<SelectionOverlayController>(screens_, grabber_);
  }
  overlay_->performSelection([finish](CaptureResult<SelectionOverlayController::Selection> selection) {
    if (!selection) return finish(CaptureResult<QImage>::failure(selection.error()), {});
    finish(CaptureResult<QImage>::success(std::move(selection.value().image)), selection.value().rect);
  });
}

void CustomSelectionTool::pickWindow(CaptureCompletion<PickedWindow> completion) {
  // The earlier pick is answered with userCancelled before its completion is replaced. As this
  // goes through cancel(), a running overlay selection ends as well.
  if (pickCompletion_) cancel();
  pickCompletion_ = std::move(completion);
  windowPickerManager_.startListening([this](std::optional<SystemWindow> window) {
    // Only the first answer counts.
    CaptureCompletion<PickedWindow> pending = std::move(pickCompletion_);
    // A moved-from std::function has no specified value, so it is emptied explicitly; the test
    // below relies on that to drop a second answer.
    pickCompletion_ = nullptr;
    if (!pending) return;
    // Listening stops before the completion is called, so a completion that starts a new pick does
    // not have that one stopped. cancel() keeps the same order.
    windowPickerManager_.stopListening();
    if (!window) return pending(CaptureResult<PickedWindow>::failure(SelectionToolError::userCancelled()));
    pending(CaptureResult<PickedWindow>::success({window->windowNumber, window->frame}));
  });
}

void CustomSelectionTool::cancel() {
  if (overlay_) overlay_->cancel();
  if (pickCompletion_) {
    CaptureCompletion<PickedWindow> pending = std::move(pickCompletion_);
    pickCompletion_ = nullptr;
    windowPickerManager_.stopListening();
    pending(CaptureResult<PickedWindow>::failure(SelectionToolError::userCancelled()));
  }
}

// The shadow flag has no effect here: the grab takes the window's frame as it is on the screen.
void CustomSelectionTool::captureWindow(bool soundEnabled, bool /*windowShadowEnabled*/,
                                        CaptureCompletion<QImage> completion) {
  if (soundEnabled && sound_ && prepareSound_) prepareSound_();
  pickWindow([this, soundEnabled, completion = std::move(completion)](CaptureResult<PickedWindow> picked) {
    if (!picked) return completion(CaptureResult<QImage>::failure(picked.error()));
    // The window as it is now; it may have closed since the click.
    const QList<X11Window> windows = WindowList::windows();
    // Matched by number and not by frame, so a window that has moved since the click is still
    // found.
    const auto found = std::find_if(windows.begin(), windows.end(), [&picked](const X11Window& window) {
      return window.id == picked.value().windowNumber;
    });
    if (found == windows.end()) {
      return completion(CaptureResult<QImage>::failure(
          SelectionToolError::captureError(QStringLiteral("Could not find the selected window"))));
    }
    // Uses the frame just read from the window list, which goes to the grab as root pixels; the
    // picked frame is in global coordinates and may be out of date.
    captureAsync(captureQueue_, grabber_, found->frame, [sound = sound_, soundEnabled, completion](CaptureResult<QImage> image) {
      if (!image) return completion(std::move(image));
      // With a ratio of 2, an image of 800 by 600 pixels would count as 400 by 300 points; at 1
      // both sizes agree, as for area captures.
      image.value().setDevicePixelRatio(1.0);
      if (soundEnabled && sound) sound();
      completion(std::move(image));
    });
  });
}

}  // namespace kelvo
