#pragma once

#include "platform/dispatch/dispatch_queue.h"

#include <QString>

#include <optional>
#include <utility>

namespace kelvo {

// A value guarded by a serial queue of its own: every read and write is one
// synchronous block on that queue.
//
// Reading, changing and writing back through wrappedValue() and
// setWrappedValue() is two steps, not one; use mutate() for an atomic
// read-modify-write. A block running on the queue (a mutate() change) must
// not touch the same wrapper again: the synchronous call would wait for
// itself.
template <class T>
class Atomic {
 public:
  Atomic(T initialValue, QString queueLabel) : queue_(std::move(queueLabel)), value_(std::move(initialValue)) {}

  Atomic(const Atomic&) = delete;
  Atomic& operator=(const Atomic&) = delete;

  T wrappedValue() const {
    std::optional<T> copy;
    queue_.sync([&] { copy.emplace(value_); });
    return std::move(*copy);
  }

  void setWrappedValue(T newValue) {
    queue_.sync([&] { value_ = std::move(newValue); });
  }

  // The wrapper itself.
  Atomic& projectedValue() { return *this; }

  // Applies `change` (called with T&) to the stored value in one block.
  template <class Change>
  void mutate(Change&& change) {
    queue_.sync([&] { change(value_); });
  }

  const QString& label() const { return queue_.label(); }

 private:
  mutable DispatchQueue queue_;
  T value_;
};

}  // namespace kelvo
