#pragma once

#include <QString>

#include <atomic>
#include <thread>

namespace kelvo::test {

// A way to a D-Bus bus that can stall as a hung bus does: clients that
// connect to address() are relayed to the bus at `busAddress` (a unix:path=
// address; the session bus's when empty). Everything they send goes on at
// once; while stalled, nothing the bus sends reaches them until resume().
// Relays on a thread of its own, which the destructor ends.
class StallingBusRelay {
 public:
  explicit StallingBusRelay(const QString& busAddress = {});
  ~StallingBusRelay();
  StallingBusRelay(const StallingBusRelay&) = delete;
  StallingBusRelay& operator=(const StallingBusRelay&) = delete;

  bool isRunning() const { return listener_ >= 0; }
  QString address() const { return QStringLiteral("unix:path=") + path_; }

  void stall();
  void resume();

 private:
  void relay();
  void wake();

  QString path_;
  QString busPath_;
  int listener_ = -1;
  int wakeRead_ = -1;
  int wakeWrite_ = -1;
  std::atomic<bool> stalled_{false};
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace kelvo::test
