#pragma once

#include <QRectF>

#include <functional>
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
  // That window when it has been made and is still open, else none: asking
  // makes no window.
  virtual QWidget* initialWindowIfMade() const = 0;
  // The card window shown last, or none.
  virtual QWidget* currentWindow() const = 0;
  // Records the onboarding event and shows the capture-modes card near the
  // top centre of the main screen; `rect` is the area just captured.
  virtual void showCaptureModesCard(const std::optional<QRectF>& rect) = 0;

  // The permission cards, centred on the main screen: the first-time text,
  // or with `rejected` the text for access asked for before and still
  // missing. `action` runs after the card's bottom button has closed it.
  using CardAction = std::function<void()>;
  virtual void showScreenRecordingCard(bool rejected, CardAction action) = 0;
  virtual void showMicrophoneCard(bool rejected, CardAction action) = 0;
  virtual void showCameraCard(bool rejected, CardAction action) = 0;
};

}  // namespace kelvo
