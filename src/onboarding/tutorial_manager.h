#pragma once

#include "core/input_settings.h"
#include "core/tutorial_service.h"
#include "platform/container/container.h"
#include "platform/reactive/passthrough_subject.h"

#include <functional>
#include <memory>

namespace kelvo {

class DeviceAuthorization;
class DevicePermissionService;
class OnboardingService;
class PrivacySettingsPresenter;
class ScreenCaptureStoreService;
class UserAccountStoreService;

// The popover tutorial: offered while the capture library is empty and the
// tutorial is not finished. Accepting it walks through the microphone and
// the camera (a card for each whose access is not there yet) and then sends
// `started`; declining it, or leaving the first-capture prompt, finishes it
// for good ("finishedTutorial" in the account store's defaults). Main
// thread.
class TutorialManager final : public TutorialService, public std::enable_shared_from_this<TutorialManager> {
 public:
  // `authorization`: the statuses of the devices, the session's when none;
  // `privacySettings`: where a refused device sends the user.
  explicit TutorialManager(Container& container = Container::shared(),
                           std::shared_ptr<DeviceAuthorization> authorization = nullptr,
                           std::shared_ptr<PrivacySettingsPresenter> privacySettings = nullptr);

  bool shouldShowTutorial() const override;
  bool isStoreEmpty() const override;
  bool finishedTutorial() const override;
  void finishTutorial() override;
  AnyPublisher<TutorialStateChange> tutorialStateChange() const override { return tutorialStateChange_; }

  void didTapNoThanks() override { finishTutorial(); }
  void didTapGreat() override;
  void didTapExitTutorial() override { finishTutorial(); }

  // One permission step: `continuation` runs once the device may be used.
  // Not asked yet: its card, whose button asks; refused: the card in its
  // refused version, whose button tells where access comes from;
  // restricted (no such device): the walk stops here.
  void requestDevicePermission(CaptureDeviceType type, std::function<void()> continuation = {});
  void openDeviceSettings(CaptureDeviceType type);

 private:
  void showCard(OnboardingService& onboarding, CaptureDeviceType type, bool rejected, std::function<void()> action);

  Container& container_;
  std::shared_ptr<ScreenCaptureStoreService> store_;
  std::shared_ptr<UserAccountStoreService> userAccount_;
  std::shared_ptr<DevicePermissionService> devicePermissionService_;
  std::shared_ptr<DeviceAuthorization> authorization_;
  std::shared_ptr<PrivacySettingsPresenter> privacySettings_;
  PassthroughSubject<TutorialStateChange> tutorialStateChange_;
};

}  // namespace kelvo
