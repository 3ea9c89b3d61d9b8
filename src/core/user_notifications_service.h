#pragma once

#include "core/notification_type.h"
#include "core/screen_capture.h"

namespace kelvo {

// Every user notification of the program goes through send. Container key
// `userNotificationsService`.
class UserNotificationsService {
 public:
  virtual ~UserNotificationsService() = default;

  // Returns at once; the notification is built and posted later on the main
  // thread. With an item it carries the item's thumbnail and a click on it
  // performs the type's follow-up action on the item. Any thread.
  virtual void send(NotificationType type, ScreenCapturePtr item = nullptr) = 0;
};

}  // namespace kelvo
