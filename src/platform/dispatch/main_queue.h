#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace kelvo {

class DispatchQueue;
class OperationQueue;

// The queue of the main thread: blocks are posted into the Qt event loop of
// the QCoreApplication's thread and run there in the order they were posted.
// Callable from any thread.
//
// Without a QCoreApplication (before it is created, after it is gone) there
// is no main loop to run a block: it is dropped with a debug line. A block
// posted while the application is being destroyed is dropped by Qt with the
// rest of the pending events. A block that throws is logged as an error.
class MainQueue {
 public:
  using Block = std::function<void()>;

  MainQueue() = delete;

  static void async(Block block);
  // Runs the block on the main thread once `delay` has passed, counted from
  // when the main thread takes the block up (at once when called on it).
  // Blocks with the same delay posted from one thread run in that order.
  static void asyncAfter(std::chrono::milliseconds delay, Block block);
  // Runs the block on the main thread and returns when it has run; inline
  // when called on the main thread.
  static void sync(const Block& block);

  static bool isMainThread();

  // The program's end: from now on blocks are dropped, the ones already
  // posted included, and sync() returns without running its block when
  // called off the main thread. Whatever they would do is for a program
  // that goes on (a service already let go would be made anew); what must
  // not be lost is waited for by the services that do it. On the main
  // thread, sync() still runs its block inline.
  static void close();
  static bool isClosed();
  // Takes blocks again after close(). For tests only.
  static void reopenForTesting();

  // Holds `kept` until the event loop that runs when this is called takes
  // over again, then lets it go: for what the event being delivered still
  // uses (a window closed by its own key press or menu call). The loops of
  // modal alerts and menus opened meanwhile do not let it go. Called after
  // the main loop has ended, it goes when the program's end delivers what
  // was left for the loop (QEvent::DeferredDelete). On the main thread.
  static void releaseLater(std::shared_ptr<void> kept);
};

// Lets go of a queue as its owner ends: the queue ends here (what it holds
// runs, its thread is joined), or, when the owner ends inside one of the
// queue's own blocks (the block held the owner last), on the main thread
// once that block is over: a queue cannot join its own thread.
void letGoOfQueue(std::unique_ptr<DispatchQueue> queue);
// The same for an operation queue let go of inside one of its operations.
void letGoOfQueue(std::unique_ptr<OperationQueue> queue);

}  // namespace kelvo
