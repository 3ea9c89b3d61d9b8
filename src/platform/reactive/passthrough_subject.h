#pragma once

#include "platform/reactive/any_publisher.h"
#include "platform/reactive/cancellable.h"
#include "platform/reactive/subject_core.h"

#include <memory>

namespace kelvo {

// Sends each value to the subscribers of the moment, synchronously on the
// sending thread and in subscription order. Safe to use from any thread and
// from inside a subscriber's callback (see any_publisher.h for operators).
template <typename T>
class PassthroughSubject {
 public:
  using Handler = std::function<void(const T&)>;

  PassthroughSubject() : core_(std::make_shared<detail::SubjectCore<T>>()) {}

  PassthroughSubject(const PassthroughSubject&) = delete;
  PassthroughSubject& operator=(const PassthroughSubject&) = delete;

  void send(const T& value) { core_->send(value); }

  [[nodiscard]] Cancellable sink(Handler handler) const { return core_->subscribe(std::move(handler)); }

  // The publisher keeps the subject's subscriber list alive.
  AnyPublisher<T> eraseToAnyPublisher() const {
    return AnyPublisher<T>([core = core_](Handler handler) { return core->subscribe(std::move(handler)); });
  }
  operator AnyPublisher<T>() const { return eraseToAnyPublisher(); }

 private:
  std::shared_ptr<detail::SubjectCore<T>> core_;
};

}  // namespace kelvo
