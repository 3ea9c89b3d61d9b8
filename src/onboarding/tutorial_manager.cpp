/*
 * Decides whether the tutorial is offered, records that it is finished, and leads the user through
 * microphone and camera access before it starts. requestDevicePermission is the shared step: it
 * looks at the current status and runs its continuation, shows a card or stops; didTapGreat and
 * finishTutorial chain two such steps, audio first. State changes go out through
 * tutorialStateChange_. Callbacks hold only weak pointers, so the manager must be owned by a
 * shared_ptr, and an answer that arrives after it is gone does nothing.
 */
#include "onboarding/tutorial_manager.h"

#include "core/device_permission_service.h"
#include "core/onboarding_service.h"
#include "core/screen_capture_store_service.h"
#include "core/service_keys.h"
#include "core/user_account_store_service.h"
#include "onboarding/privacy_settings_presenter.h"
#include "platform/defaults/user_defaults.h"
#include "platform/logging/log.h"
#include "platform/permissions/device_authorization.h"

namespace kelvo {
namespace {

const QString finishedTutorialKey = QStringLiteral("finishedTutorial");

CaptureMediaType mediaType(CaptureDeviceType type) {
  return type == CaptureDeviceType::video ? CaptureMediaType::video : CaptureMediaType::audio;
}

// A key without a factory gives nullptr, so each user of the result checks for null and the
// manager works with only part of the services registered.
template <class Service>
std::shared_ptr<Service> resolveIfBuilt(Container& container, const QString& key) {
  return container.hasFactory(key) ? container.resolve<Service>(key) : nullptr;
}

}  // namespace

// The store, account and device permission services are looked up once, here, so a factory
// registered later is not noticed. The onboarding service is looked up anew at each permission
// step.
TutorialManager::TutorialManager(Container& container, std::shared_ptr<DeviceAuthorization> authorization,
                                 std::shared_ptr<PrivacySettingsPresenter> privacySettings)
    : container_(container),
      store_(resolveIfBuilt<ScreenCaptureStoreService>(container, service_keys::screenCaptureStoreService)),
      userAccount_(resolveIfBuilt<UserAccountStoreService>(container, service_keys::userAccountStoreService)),
      devicePermissionService_(
          resolveIfBuilt<DevicePermissionService>(container, service_keys::devicePermissionService)),
      authorization_(authorization ? std::move(authorization) : std::make_shared<SystemDeviceAuthorization>()),
      privacySettings_(privacySettings ? std::move(privacySettings) : PrivacySettingsPresenter::system()) {}

// Without a store the library counts as empty, so a missing service does not hold back the
// tutorial.
bool TutorialManager::isStoreEmpty() const { return !store_ || store_->isEmpty(); }

bool TutorialManager::finishedTutorial() const {
  return userAccount_ && userAccount_->storage().boolForKey(finishedTutorialKey).value_or(false);
}

bool TutorialManager::shouldShowTutorial() const {
  if (!isStoreEmpty()) return false;
  if (finishedTutorial()) return false;
  return authorization_->authorizationStatus(CaptureMediaType::video) == DeviceAuthorizationStatus::authorized;
}

void TutorialManager::finishTutorial() {
  if (userAccount_) userAccount_->storage().setBool(finishedTutorialKey, true);
  // The walk is skipped when the camera is already authorized, whatever the microphone's status.
  // Otherwise the camera step follows only once audio is granted, and `finished` below is sent
  // without waiting for an answer.
  if (authorization_->authorizationStatus(CaptureMediaType::video) != DeviceAuthorizationStatus::authorized) {
    std::weak_ptr<TutorialManager> weak = weak_from_this();
    requestDevicePermission(CaptureDeviceType::audio, [weak] {
      if (auto self = weak.lock()) self->requestDevicePermission(CaptureDeviceType::video);
    });
  }
  Log::info(QStringLiteral("The tutorial has finished"));
  tutorialStateChange_.send(TutorialStateChange::finished);
}

void TutorialManager::didTapGreat() {
  std::weak_ptr<TutorialManager> weak = weak_from_this();
  // With the microphone authorized and the camera not yet asked, the first step continues at once,
  // the second shows the camera card, and `started` is sent after the grant. A refusal in either
  // step ends the walk without `started`.
  requestDevicePermission(CaptureDeviceType::audio, [weak] {
    auto self = weak.lock();
    if (!self) return;
    self->requestDevicePermission(CaptureDeviceType::video, [weak] {
      auto again = weak.lock();
      if (!again) return;
      Log::info(QStringLiteral("The tutorial has started"));
      again->tutorialStateChange_.send(TutorialStateChange::started);
    });
  });
}

void TutorialManager::showCard(OnboardingService& onboarding, CaptureDeviceType type, bool rejected,
                               std::function<void()> action) {
  if (type == CaptureDeviceType::video) {
    onboarding.showCameraCard(rejected, std::move(action));
  } else {
    onboarding.showMicrophoneCard(rejected, std::move(action));
  }
}

void TutorialManager::requestDevicePermission(CaptureDeviceType type, std::function<void()> continuation) {
  const auto onboarding = resolveIfBuilt<OnboardingService>(container_, service_keys::onboardingService);
  std::weak_ptr<TutorialManager> weak = weak_from_this();
  const auto openSettings = [weak, type] {
    if (auto self = weak.lock()) self->openDeviceSettings(type);
  };
  switch (authorization_->authorizationStatus(mediaType(type))) {
    case DeviceAuthorizationStatus::notDetermined: {
      // Asking starts from the card's button, so without an onboarding service the step ends and
      // the continuation is not run.
      if (!onboarding) return;
      showCard(*onboarding, type, false, [weak, type, continuation, openSettings] {
        auto self = weak.lock();
        if (!self || !self->devicePermissionService_) return;
        self->devicePermissionService_->requestAccessWithHandlers(
            type, {},
            [weak, type, continuation, openSettings](DevicePermissionService&, CaptureDeviceType, bool granted) {
              auto manager = weak.lock();
              if (!manager) return;
              if (granted) {
                if (continuation) continuation();
                return;
              }
              const auto again = resolveIfBuilt<OnboardingService>(manager->container_, service_keys::onboardingService);
              // A refusal brings up the refused card, whose button opens the explanation; the
              // continuation is not run.
              if (again) manager->showCard(*again, type, true, openSettings);
            });
      });
      return;
    }
    case DeviceAuthorizationStatus::denied:
      if (onboarding) showCard(*onboarding, type, true, openSettings);
      return;
    case DeviceAuthorizationStatus::authorized:
      if (continuation) continuation();
      return;
    case DeviceAuthorizationStatus::restricted:
      return;
  }
}

void TutorialManager::openDeviceSettings(CaptureDeviceType type) {
  // These names must match the anchors privacyExplanation compares with; another spelling would
  // give the combined text.
  privacySettings_->openPrivacySettings(type == CaptureDeviceType::video ? QStringLiteral("Camera")
                                                                         : QStringLiteral("Microphone"));
}

}  // namespace kelvo
