#pragma once

#include <functional>
#include <mutex>

namespace kelvo {

// A value behind a lock of its own. Reads copy the value; a change is one
// read-modify-write under the lock, so concurrent changes are never lost.
template <class Value>
class SafeContainer {
 public:
  explicit SafeContainer(Value value = {}) : value_(std::move(value)) {}

  Value value() const {
    std::lock_guard lock(mutex_);
    return value_;
  }
  void setValue(Value value) {
    std::lock_guard lock(mutex_);
    value_ = std::move(value);
  }
  // Runs `change` on the value under the lock and answers its result.
  template <class Change>
  auto modify(Change&& change) {
    std::lock_guard lock(mutex_);
    return change(value_);
  }

 private:
  mutable std::mutex mutex_;
  Value value_;
};

}  // namespace kelvo
