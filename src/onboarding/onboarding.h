#pragma once

#include "core/onboarding_service.h"
#include "core/open_windows.h"
#include "core/optional_injected.h"
#include "onboarding/card_window.h"
#include "platform/container/container.h"
#include "platform/reactive/cancellable.h"

#include <QPointer>

#include <memory>

namespace kelvo {

class AnalyticsService;
class HotKeySettingsService;
class InputSettingsService;
class PermissionsHelperService;
class PrivacyAccess;
class PrivacySettingsPresenter;
class ScreenProvider;
class UserAccountStoreService;
class UserDefaults;

// The first-use cards: after a capture in screencast or GIF mode a capture
// card, then the output format, then the closing card whose button ends the
// onboarding ("finishedTutorial"). It also shows the permission cards of
// screen recording, microphone and camera. Escape during a selection closes
// the current card. Main thread.
class Onboarding final : public OnboardingService {
 public:
  // What the cards use of the desktop; each left empty is the system's.
  struct Environment {
    std::shared_ptr<ScreenProvider> screens;
    std::shared_ptr<PrivacyAccess> privacyAccess;
    std::shared_ptr<PrivacySettingsPresenter> privacySettings;
    // Holds "hasRequestedScreenRecordingPermission"; the standard defaults
    // when none.
    UserDefaults* standardDefaults = nullptr;
  };

  explicit Onboarding(Container& container = Container::shared());
  Onboarding(Container& container, Environment environment);
  ~Onboarding() override;

  void showScreenRecordingPermissionCardIfNeeded() override;
  QWidget* initialWindow() override;
  QWidget* initialWindowIfMade() const override;
  QWidget* currentWindow() const override;
  void showCaptureModesCard(const std::optional<QRectF>& rect) override;
  void showScreenRecordingCard(bool rejected, CardAction action) override;
  void showMicrophoneCard(bool rejected, CardAction action) override;
  void showCameraCard(bool rejected, CardAction action) override;

  // The card shown last, none once it has closed.
  CardWindow* currentCard() const { return currentWindow_; }

  // Where a card stands without a captured area: centred at the top of the
  // main screen's usable area (global coordinates, the card's origin).
  QPointF cardOriginWithoutArea() const;

 private:
  struct Anchor {
    std::optional<QRectF> area;
    QPointF origin;
  };

  OnboardingState captureState() const;
  CardWindow* showSequenceCard(const QPointF& origin, const std::optional<QRectF>& area, OnboardingState state);
  void showFormatCard(const Anchor& anchor);
  void showFinishCard(const Anchor& anchor);
  void finishOnboarding();
  void showPermissionCard(const QString& title, const QString& description, CardAction action);
  // Keeps a card made here: its window goes when it is closed, or with this.
  CardWindow* kept(CardWindow* card);

  Container& container_;
  Environment environment_;
  OptionalInjected<UserAccountStoreService> userStore_;
  OptionalInjected<HotKeySettingsService> hotKeySettings_;
  OptionalInjected<AnalyticsService> analyticsService_;
  OptionalInjected<InputSettingsService> inputSettings_;
  OptionalInjected<PermissionsHelperService> permissionsHelper_;
  QPointer<CardWindow> currentWindow_;
  QPointer<CardWindow> initialWindow_;
  Cancellable escapeObservation_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  // The cards' windows not deleted yet: those still there go with this.
  OpenWindows cardWindows_;
};

}  // namespace kelvo
