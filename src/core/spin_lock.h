#pragma once

#include <mutex>

namespace kelvo {

// A small non-recursive lock for short critical sections. Not fair: a
// waiting thread may be overtaken. The thread that takes it must release
// it. Works with std::lock_guard / std::unique_lock.
class SpinLock {
 public:
  SpinLock() = default;
  SpinLock(const SpinLock&) = delete;
  SpinLock& operator=(const SpinLock&) = delete;

  void lock() { unfairLock_.lock(); }
  void unlock() { unfairLock_.unlock(); }

 private:
  std::mutex unfairLock_;
};

}  // namespace kelvo
