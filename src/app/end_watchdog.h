#pragma once

#include <QString>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include <semaphore.h>

namespace kelvo {

// The last net of the program's end. Its thread is made with the watchdog,
// at start, and sleeps until the end begins: a termination signal (woken
// from the signal handler itself, so the time counts from the signal even
// when the main thread is busy) or the end of the event loop. Should the end
// still run `limit` later, a line on standard error names what it was
// waiting for and the process ends at once with forcedEndStatus: an end cut
// short is not a clean end.
class EndWatchdog {
 public:
  static constexpr int forcedEndStatus = 70;

  EndWatchdog();
  // The end is over: the thread ends and is joined.
  ~EndWatchdog();
  EndWatchdog(const EndWatchdog&) = delete;
  EndWatchdog& operator=(const EndWatchdog&) = delete;

  // The end begins now and must be over within `limit`. The first call (or
  // signal) sets the deadline; later ones change nothing.
  void start(std::chrono::milliseconds limit);
  // The same from a signal handler (async-signal-safe), with the limit of
  // setSignalLimit().
  void startFromSignal();
  void setSignalLimit(std::chrono::milliseconds limit) { signalLimit_ = limit.count(); }

  // What the end waits for from now on, named by a forced end.
  void setWaitingFor(const QString& what);

  // The line a forced end writes.
  static std::string forcedEndLine(const std::string& waitingFor);

 private:
  void watch();

  sem_t wake_;
  std::atomic<bool> started_{false};
  std::atomic<bool> finished_{false};
  std::atomic<long long> limit_{0};
  std::atomic<long long> signalLimit_{4500};
  std::mutex mutex_;
  std::string waitingFor_ = "the event loop, which did not come round to end";
  std::thread thread_;
};

}  // namespace kelvo
