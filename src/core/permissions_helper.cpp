/*
 * Asks the platform about screen recording on the main thread and carries the answer back, so a
 * caller on another thread waits for it. A reset request is only logged and answers false.
 */
#include "core/permissions_helper.h"

#include "platform/dispatch/main_queue.h"
#include "platform/logging/log.h"
#include "platform/permissions/capture_access.h"

namespace kelvo {

bool PermissionsHelper::hasScreenRecordingPermission() const {
  bool allowed = false;
  // Screens belong to the main thread.
  MainQueue::sync([&allowed] { allowed = CaptureAccess::screenRecordingAllowed(); });
  return allowed;
}

bool PermissionsHelper::resetPrivacyPermission(const QString& service) {
  Log::info(QStringLiteral("The desktop keeps no privacy consent to reset: nothing is done for %1").arg(service));
  return false;
}

}  // namespace kelvo
