#pragma once

#include "platform/reactive/any_publisher.h"
#include "platform/reactive/cancellable.h"
#include "platform/reactive/subject_core.h"

#include <memory>

namespace kelvo {

// Keeps the latest value. send() stores it, then delivers it to the
// subscribers synchronously on the sending thread; a new subscriber receives
// the current value at once, then every new one. Safe to use from any thread
// and from inside a subscriber's callback (see any_publisher.h for
// operators).
template <typename T>
class CurrentValueSubject {
 public:
  using Handler = std::function<void(const T&)>;

  explicit CurrentValueSubject(T value) : core_(std::make_shared<detail::SubjectCore<T>>(std::move(value))) {}

  CurrentValueSubject(const CurrentValueSubject&) = delete;
  CurrentValueSubject& operator=(const CurrentValueSubject&) = delete;

  T value() const { return core_->current(); }
  void send(const T& value) { core_->store(value); }

  [[nodiscard]] Cancellable sink(Handler handler) const { return core_->subscribe(std::move(handler)); }

  // The publisher keeps the subject's value and subscriber list alive.
  AnyPublisher<T> eraseToAnyPublisher() const {
    return AnyPublisher<T>([core = core_](Handler handler) { return core->subscribe(std::move(handler)); });
  }
  operator AnyPublisher<T>() const { return eraseToAnyPublisher(); }

 private:
  std::shared_ptr<detail::SubjectCore<T>> core_;
};

}  // namespace kelvo
