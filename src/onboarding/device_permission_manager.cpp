/*
 * Settles requests for camera and microphone access, from the current authorization status where
 * that decides and by asking the authorization otherwise. Both entry points read the status first;
 * denied and authorized end there, while notDetermined and restricted go on to a real request. The
 * delegate route and the handler route differ only in who hears the outcome and in how the notice
 * before asking is given.
 */
#include "onboarding/device_permission_manager.h"

#include "platform/dispatch/main_queue.h"

namespace kelvo {

DevicePermissionManager::DevicePermissionManager(std::shared_ptr<DeviceAuthorization> authorization)
    : authorization_(std::move(authorization)) {}

CaptureMediaType DevicePermissionManager::mediaType(CaptureDeviceType type) {
  return type == CaptureDeviceType::video ? CaptureMediaType::video : CaptureMediaType::audio;
}

void DevicePermissionManager::postResult(DevicePermissionServiceDelegate* delegate, CaptureDeviceType type,
                                         bool granted) {
  // The delegate is not owned, so it must be cleared through setDelegate before it is destroyed;
  // otherwise the comparison would still match.
  MainQueue::async([self = shared_from_this(), delegate, type, granted] {
    if (delegate && self->delegate_ == delegate) delegate->handleDevicePermissionResult(type, granted);
  });
}

bool DevicePermissionManager::requestAccess(CaptureDeviceType type) {
  const CaptureMediaType media = mediaType(type);
  const DeviceAuthorizationStatus status = authorization_->authorizationStatus(media);
  DevicePermissionServiceDelegate* const delegate = delegate_;

  switch (status) {
    case DeviceAuthorizationStatus::denied:
      if (delegate) postResult(delegate, type, false);
      return false;
    case DeviceAuthorizationStatus::authorized:
      if (delegate) postResult(delegate, type, true);
      return true;
    case DeviceAuthorizationStatus::notDetermined:
    case DeviceAuthorizationStatus::restricted:
      break;
  }

  // Queued before the authorization is asked, so the notice runs ahead of the answer's block even
  // if the answer comes at once.
  if (delegate) {
    MainQueue::async([self = shared_from_this(), delegate] {
      if (self->delegate_ == delegate) delegate->devicePermissionRequestWillStart();
    });
  }
  // The answer may come on any thread. The delegate is read again on the
  // main thread, so a delegate set while the user was being asked gets it.
  authorization_->requestAccess(media, [self = shared_from_this(), type](bool granted) {
    MainQueue::async([self, type, granted] {
      Q_ASSERT(MainQueue::isMainThread());
      if (DevicePermissionServiceDelegate* const current = self->delegate_) self->postResult(current, type, granted);
    });
  });
  // True here says only that asking has begun; the answer may still be a refusal.
  return true;
}

void DevicePermissionManager::requestAccessWithHandlers(CaptureDeviceType type, WillRequest willRequest,
                                                        Completion completion) {
  const CaptureMediaType media = mediaType(type);
  const DeviceAuthorizationStatus status = authorization_->authorizationStatus(media);
  const auto deliver = [self = shared_from_this(), type, completion = std::move(completion)](bool granted) {
    MainQueue::async([self, type, completion, granted] {
      if (completion) completion(*self, type, granted);
    });
  };

  switch (status) {
    case DeviceAuthorizationStatus::denied:
      deliver(false);
      return;
    case DeviceAuthorizationStatus::authorized:
      deliver(true);
      return;
    case DeviceAuthorizationStatus::notDetermined:
    case DeviceAuthorizationStatus::restricted:
      break;
  }

  // Called directly rather than through the queue, so it has finished before the request is made.
  if (willRequest) willRequest(*this);
  authorization_->requestAccess(media, deliver);
}

}  // namespace kelvo
