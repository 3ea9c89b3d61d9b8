#pragma once

#include "core/localized_error.h"
#include "platform/screen/screen_grabber.h"

#include <QString>

namespace kelvo {

// Failures of the whole-display capture service.
struct ScreenshotCapturerError final : LocalizedError {
  enum class Kind { displayNotFound, cantCaptureImage };

  static ScreenshotCapturerError displayNotFound(DisplayID id) { return {Kind::displayNotFound, id}; }
  static ScreenshotCapturerError cantCaptureImage() { return {Kind::cantCaptureImage, 0}; }

  // "Display with id "7" not found" / "Can't capture screen image".
  QString localizedDescription() const override {
    if (kind == Kind::displayNotFound) return QStringLiteral("Display with id \"%1\" not found").arg(displayID);
    return QStringLiteral("Can't capture screen image");
  }

  Kind kind;
  DisplayID displayID;

 private:
  ScreenshotCapturerError(Kind k, DisplayID id) : kind(k), displayID(id) {}
};

// A grab of the screen that gave no pixels; `reason` says what failed when
// the grabber knows it.
struct SafeCaptureError final : LocalizedError {
  enum class Kind { nilImageReturned };

  static SafeCaptureError nilImageReturned(QString reason = {}) {
    SafeCaptureError error;
    error.reason = std::move(reason);
    return error;
  }

  // Linux has no screen-recording permission to blame: the text names the
  // grabber's reason instead.
  QString localizedDescription() const override {
    if (!reason.isEmpty()) return QStringLiteral("Screen capture returned no image: %1").arg(reason);
    return QStringLiteral("Screen capture returned no image. The captured content is no longer available.");
  }

  QString reason;
  Kind kind = Kind::nilImageReturned;
};

// Failures of taking and writing a screenshot.
struct ScreenshotError final : LocalizedError {
  enum class Kind { screensNotFound, currentScreenNotFound, errorResizingCapturedImage, errorCGImageDestination };

  explicit ScreenshotError(Kind k) : kind(k) {}

  QString localizedDescription() const override {
    switch (kind) {
      case Kind::screensNotFound:
        return QStringLiteral("No screens found");
      case Kind::currentScreenNotFound:
        return QStringLiteral("Current screen not found");
      case Kind::errorResizingCapturedImage:
        return QStringLiteral("Error resizing capture image");
      case Kind::errorCGImageDestination:
        break;
    }
    return QStringLiteral("Can't create a destination to save image");
  }

  Kind kind;
};

}  // namespace kelvo
