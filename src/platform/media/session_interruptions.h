#pragma once

#include <functional>
#include <memory>

namespace kelvo {

// Tells when the session can no longer be recorded: the computer is about
// to sleep or the screen is being locked. Main thread.
class SessionInterruptions {
 public:
  virtual ~SessionInterruptions() = default;
  // Calls `interrupted` on the main thread at each sleep or lock until
  // stopObserving(). A second call replaces the first.
  virtual void startObserving(std::function<void()> interrupted) = 0;
  virtual void stopObserving() = 0;

  // logind's PrepareForSleep on the system bus and the screen saver's
  // ActiveChanged on the session bus, each taken only from the bus name
  // that owns the service, so no other client can fake them.
  static std::unique_ptr<SessionInterruptions> system();
};

}  // namespace kelvo
