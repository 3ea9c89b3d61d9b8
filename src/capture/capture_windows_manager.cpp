/*
 * Sends a captured image to the image editor, on the screen under the mouse. The editor and the
 * screens are checked at each call, and if either is absent the call logs an error and drops the
 * image.
 */
#include "capture/capture_windows_manager.h"

#include "core/service_keys.h"
#include "platform/logging/log.h"

namespace kelvo {

CaptureWindowsManager::CaptureWindowsManager(Container& container, std::shared_ptr<ScreenProvider> screens)
    : imageEditorService_(service_keys::imageEditorService, container), screens_(std::move(screens)) {}

void CaptureWindowsManager::openCapturedWindow(const QImage& image) {
  if (!imageEditorService_) {
    Log::error(QStringLiteral("Can't open the captured window: no image editor"));
    return;
  }
  const QList<Screen> screens = screens_->screens();
  if (screens.isEmpty()) {
    Log::error(QStringLiteral("Can't open the captured window: no screen"));
    return;
  }
  const QPointF mouse = screens_->mouseLocation();
  // The fallback; the loop replaces it with the first screen whose frame holds the pointer.
  Screen screen = screens.first();
  for (const Screen& candidate : screens) {
    if (mouseInRect(mouse, candidate.frame)) {
      screen = candidate;
      break;
    }
  }
  imageEditorService_->openEditor(image, std::nullopt, screen, ImageEditorMode::capturedWindow, ImageEditorOptions{});
}

}  // namespace kelvo
