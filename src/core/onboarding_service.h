#pragma once

#include <QRectF>

#include <optional>

class QWidget;

namespace kelvo {

// The onboarding cards. Container key `onboardingService`.
class OnboardingService {
 public:
  virtual ~OnboardingService() = default;

  // Shows the screen-recording permission card when that access is missing.
  virtual void showScreenRecordingPermissionCardIfNeeded() = 0;
  // The window of the first card (select a capture area), made on first use.
  virtual QWidget* initialWindow() = 0;
  // The card window shown last, or none.
  virtual QWidget* currentWindow() const = 0;
  // Records the onboarding event and shows the capture-modes card near the
  // top centre of the main screen; `rect` is the area just captured.
  virtual void showCaptureModesCard(const std::optional<QRectF>& rect) = 0;
};

}  // namespace kelvo
