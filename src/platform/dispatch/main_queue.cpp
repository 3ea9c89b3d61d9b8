#include "platform/dispatch/main_queue.h"

#include "platform/dispatch/dispatch_queue.h"
#include "platform/dispatch/operation_queue.h"

#include "platform/logging/log.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>

namespace kelvo {
namespace {

std::atomic<bool> closed{false};

void run(const MainQueue::Block& block) {
  try {
    block();
  } catch (const std::exception& exception) {
    Log::error(QStringLiteral("Main queue: a block threw: %1").arg(QString::fromUtf8(exception.what())));
  } catch (...) {
    Log::error(QStringLiteral("Main queue: a block threw an unknown exception"));
  }
}

// A block that was posted.
void perform(const MainQueue::Block& block) {
  if (closed.load()) {
    Log::debug(QStringLiteral("Main queue: the program ends; block dropped"));
    return;
  }
  run(block);
}

QCoreApplication* application(const char* what) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) Log::debug(QStringLiteral("Main queue: no application; %1 dropped").arg(QLatin1String(what)));
  return app;
}

// Starts the timer; runs on the main thread. Precise timers are not
// coalesced, so timers with the same delay fire in the order started.
void startTimer(QCoreApplication* app, std::chrono::milliseconds delay, MainQueue::Block block) {
  QTimer::singleShot(delay, Qt::PreciseTimer, app, [block = std::move(block)] { perform(block); });
}

// Deferred deletion waits for the loop it was asked in, unlike a posted
// block or a zero timer, which any loop delivers.
class DeferredRelease final : public QObject {
 public:
  explicit DeferredRelease(std::shared_ptr<void> kept) : kept_(std::move(kept)) { deleteLater(); }

 private:
  std::shared_ptr<void> kept_;
};

}  // namespace

void MainQueue::releaseLater(std::shared_ptr<void> kept) {
  // Without an application there is no loop to wait for: it goes now.
  if (!kept || !QCoreApplication::instance()) return;
  new DeferredRelease(std::move(kept));
}

void MainQueue::close() { closed = true; }

bool MainQueue::isClosed() { return closed.load(); }

void MainQueue::reopenForTesting() { closed = false; }

bool MainQueue::isMainThread() {
  const QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

void MainQueue::async(Block block) {
  if (!block) return;
  QCoreApplication* app = application("block");
  if (!app) return;
  QMetaObject::invokeMethod(app, [block = std::move(block)] { perform(block); }, Qt::QueuedConnection);
}

void MainQueue::asyncAfter(std::chrono::milliseconds delay, Block block) {
  if (!block) return;
  QCoreApplication* app = application("delayed block");
  if (!app) return;
  if (isMainThread()) {
    startTimer(app, delay, std::move(block));
    return;
  }
  // Timers belong to the thread that starts them: start it on the main thread.
  QMetaObject::invokeMethod(
      app, [app, delay, block = std::move(block)]() mutable { startTimer(app, delay, std::move(block)); },
      Qt::QueuedConnection);
}

void MainQueue::sync(const Block& block) {
  if (!block) return;
  if (isMainThread()) {
    run(block);
    return;
  }
  if (closed.load()) {
    Log::debug(QStringLiteral("Main queue: the program ends; synchronous block dropped"));
    return;
  }
  QCoreApplication* app = application("synchronous block");
  if (!app) return;
  struct Waiter {
    std::mutex mutex;
    std::condition_variable released;
    bool done = false;
  };
  auto waiter = std::make_shared<Waiter>();
  // The caller is released when the posted functor is destroyed: after it
  // ran, or when Qt drops it with the application's pending events.
  std::shared_ptr<void> release(nullptr, [waiter](void*) {
    std::lock_guard lock(waiter->mutex);
    waiter->done = true;
    waiter->released.notify_all();
  });
  QMetaObject::invokeMethod(app, [&block, release = std::move(release)] { perform(block); }, Qt::QueuedConnection);
  std::unique_lock lock(waiter->mutex);
  waiter->released.wait(lock, [&] { return waiter->done; });
}

namespace {

template <class Queue>
void letGoOf(std::unique_ptr<Queue> queue) {
  if (!queue || !queue->isCurrent()) return;
  MainQueue::async([queue = std::shared_ptr<Queue>(std::move(queue))] {});
}

}  // namespace

void letGoOfQueue(std::unique_ptr<DispatchQueue> queue) { letGoOf(std::move(queue)); }
void letGoOfQueue(std::unique_ptr<OperationQueue> queue) { letGoOf(std::move(queue)); }

}  // namespace kelvo
