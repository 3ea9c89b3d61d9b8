#pragma once

#include "core/capture_result.h"
#include "core/localized_error.h"

#include <QImage>
#include <QRectF>
#include <QString>

#include <optional>

namespace kelvo {

class SettingsService;

// The request for an area.
struct SelectionScreenshotInfo {
  // The area to capture, in the display space (display_space.h); none lets
  // the user select it.
  std::optional<QRectF> rect;
};

// The answer for an area.
struct SelectionScreenshotResult {
  QImage image;
  // The captured area in the display space.
  std::optional<QRectF> rect;
};

// The only error of the selection tool service.
struct SelectionToolError final : LocalizedError {
  enum class Kind { captureError, userCancelled };

  static SelectionToolError captureError(QString message) { return {Kind::captureError, std::move(message)}; }
  static SelectionToolError userCancelled() { return {Kind::userCancelled, {}}; }

  // The message itself, or "User cancelled taking screenshot".
  QString localizedDescription() const override {
    return kind == Kind::userCancelled ? QStringLiteral("User cancelled taking screenshot") : message;
  }

  Kind kind;
  QString message;

 private:
  SelectionToolError(Kind k, QString text) : kind(k), message(std::move(text)) {}
};

// Any error of the selection machinery as the service reports it: a
// SelectionToolError stays as it is (so a cancellation stays
// userCancelled), every other error becomes captureError with its own
// description.
SelectionToolError selectionToolError(const CaptureErrorPtr& error);

// Lets the user pick what to capture before a capture session starts: an
// area of the screen or a window. Container key `selectionToolService`.
// Main thread; completions are called once, on the main thread, and their
// errors are always SelectionToolError.
class SelectionToolService {
 public:
  virtual ~SelectionToolService() = default;

  // Nothing to ask for on X11: the session may read the screen.
  virtual void requestNeededPermissions() = 0;
  virtual void captureScreenshot(const SelectionScreenshotInfo& info, bool soundEnabled,
                                 CaptureCompletion<SelectionScreenshotResult> completion) = 0;
  // `windowShadowEnabled` is accepted and ignored: X11 windows have no shadow
  // of their own.
  virtual void captureWindow(bool soundEnabled, bool windowShadowEnabled, CaptureCompletion<QImage> completion) = 0;
};

// The caller's settings for a request, read at each request:
// "enableScreenshotSound" and "captureWindowsShadows", true when nothing is
// stored.
bool selectionSoundEnabled(const SettingsService& settings);
bool selectionWindowShadowEnabled(const SettingsService& settings);

}  // namespace kelvo
