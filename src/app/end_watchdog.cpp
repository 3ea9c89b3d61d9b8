/*
 * One thread sleeps on a semaphore until an end begins, then waits on the same semaphore until the
 * deadline. The destructor sets finished_ before it posts, so a wake-up with finished_ set means
 * the end is over and the thread returns. Past the deadline the thread writes its line and ends
 * the process.
 */
#include "app/end_watchdog.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include <unistd.h>

namespace kelvo {

EndWatchdog::EndWatchdog() {
  sem_init(&wake_, 0, 0);
  thread_ = std::thread([this] { watch(); });
}

EndWatchdog::~EndWatchdog() {
  finished_ = true;
  sem_post(&wake_);
  thread_.join();
  sem_destroy(&wake_);
}

void EndWatchdog::start(std::chrono::milliseconds limit) {
  if (started_.exchange(true)) return;
  limit_ = limit.count();
  sem_post(&wake_);
}

// Uses only atomics and sem_post, which a signal handler may call; locking mutex_ here could
// deadlock with the interrupted thread.
void EndWatchdog::startFromSignal() {
  if (started_.exchange(true)) return;
  limit_ = signalLimit_.load();
  sem_post(&wake_);
}

void EndWatchdog::setWaitingFor(const QString& what) {
  std::lock_guard lock(mutex_);
  waitingFor_ = what.toStdString();
}

std::string EndWatchdog::forcedEndLine(const std::string& waitingFor) {
  return "Kelvo: the end of the program took too long; it ends now, cutting the wait for " + waitingFor + "\n";
}

void EndWatchdog::watch() {
  while (sem_wait(&wake_) != 0 && errno == EINTR) {
  }
  if (finished_) return;
  timespec deadline{};
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  const long long limit = limit_.load();
  deadline.tv_sec += static_cast<time_t>(limit / 1000);
  // 4500 ms adds 4 s and 500,000,000 ns; without the carry below, sem_clockwait could reject the
  // deadline and the process would end at once.
  deadline.tv_nsec += static_cast<long>(limit % 1000) * 1'000'000L;
  if (deadline.tv_nsec >= 1'000'000'000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1'000'000'000L;
  }
  for (;;) {
    if (sem_clockwait(&wake_, CLOCK_MONOTONIC, &deadline) == 0) {
      if (finished_) return;
      continue;
    }
    if (errno == EINTR) continue;
    if (finished_) return;
    break;
  }
  std::string waitingFor;
  {
    std::lock_guard lock(mutex_);
    waitingFor = waitingFor_;
  }
  const std::string line = forcedEndLine(waitingFor);
  [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
  std::_Exit(forcedEndStatus);
}

}  // namespace kelvo
