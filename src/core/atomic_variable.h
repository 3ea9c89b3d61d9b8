#pragma once

#include "core/spin_lock.h"

#include <mutex>
#include <utility>

namespace kelvo {

// A value guarded by a lock of its own, held only while the value is copied
// or changed.
//
// Reading, changing and writing back through value() and setValue() is two
// steps, not one; use mutate() for an atomic read-modify-write. A change
// passed to mutate() must not touch the same variable.
template <class T>
class AtomicVariable {
 public:
  explicit AtomicVariable(T initialValue) : value_(std::move(initialValue)) {}

  AtomicVariable(const AtomicVariable&) = delete;
  AtomicVariable& operator=(const AtomicVariable&) = delete;

  T value() const {
    std::lock_guard guard(lock_);
    return value_;
  }

  void setValue(T newValue) {
    std::lock_guard guard(lock_);
    value_ = std::move(newValue);
  }

  // Applies `change` (called with T&) while holding the lock.
  template <class Change>
  void mutate(Change&& change) {
    std::lock_guard guard(lock_);
    change(value_);
  }

 private:
  T value_;
  mutable SpinLock lock_;
};

}  // namespace kelvo
