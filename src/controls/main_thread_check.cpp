/*
 * Asks the main queue whether the caller is on the main thread and logs a fault if not.
 */
#include "controls/main_thread_check.h"

#include "platform/dispatch/main_queue.h"
#include "platform/logging/log.h"

namespace kelvo {

void checkMainThread(const char* operation) {
  if (MainQueue::isMainThread()) return;
  Log::fault(QStringLiteral("%1 must run on the main thread").arg(QLatin1String(operation)));
}

}  // namespace kelvo
