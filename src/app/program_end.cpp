/*
 * Ends the program's services in a fixed order: the main queue closes first, the container then
 * lets its instances go, and what that left behind is delivered last.
 */
#include "app/program_end.h"

#include "platform/container/container.h"
#include "platform/dispatch/main_queue.h"

#include <QCoreApplication>
#include <QEvent>

namespace kelvo {

void releaseProgram(Container& container, const std::function<void(const QString& what)>& waitingFor) {
  MainQueue::close();
  container.releaseInstances(
      [&waitingFor](const QString& key) { waitingFor(QStringLiteral("the end of the service \"%1\"").arg(key)); });
  waitingFor(QStringLiteral("what the teardown left for the event loop"));
  // With no receiver named, this covers events posted to any object of the calling thread.
  QCoreApplication::sendPostedEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace kelvo
