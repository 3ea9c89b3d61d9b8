#pragma once

#include "platform/reactive/cancellable.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace kelvo::detail {

// The subscriber list shared by the subjects. Subscribers are called on the
// sending thread, in subscription order, outside the lock: a subscriber may
// send, subscribe or cancel (itself or another) from its callback. One that
// is cancelled while a value is being delivered gets no further call.
// A cancel that races with a delivery on another thread may still see that
// one delivery.
template <typename T>
class SubjectCore : public std::enable_shared_from_this<SubjectCore<T>> {
 public:
  using Handler = std::function<void(const T&)>;

  SubjectCore() = default;
  explicit SubjectCore(T current) : current_(std::move(current)) {}

  // With a current value, the new subscriber receives it at once.
  Cancellable subscribe(Handler handler) {
    if (!handler) return {};
    auto subscriber = std::make_shared<Subscriber>(std::move(handler));
    std::optional<T> current;
    {
      std::lock_guard lock(mutex_);
      subscribers_.push_back(subscriber);
      current = current_;
    }
    if (current) subscriber->deliver(*current);
    return Cancellable([core = this->weak_from_this(), weakSubscriber = std::weak_ptr<Subscriber>(subscriber)] {
      auto subscriber = weakSubscriber.lock();
      if (!subscriber) return;
      subscriber->active = false;
      if (auto strongCore = core.lock()) strongCore->remove(subscriber.get());
    });
  }

  void send(const T& value) { deliver(value, false); }
  void store(const T& value) { deliver(value, true); }

  // Only meaningful for a core made with a current value.
  T current() const {
    std::lock_guard lock(mutex_);
    return *current_;
  }

 private:
  struct Subscriber {
    explicit Subscriber(Handler h) : handler(std::move(h)) {}
    void deliver(const T& value) const {
      if (active) handler(value);
    }
    const Handler handler;
    std::atomic<bool> active{true};
  };

  void deliver(const T& value, bool keep) {
    std::vector<std::shared_ptr<Subscriber>> subscribers;
    {
      std::lock_guard lock(mutex_);
      if (keep) current_ = value;
      subscribers = subscribers_;
    }
    for (const auto& subscriber : subscribers) subscriber->deliver(value);
  }

  void remove(const Subscriber* subscriber) {
    std::shared_ptr<Subscriber> removed;  // released outside the lock
    std::lock_guard lock(mutex_);
    for (auto it = subscribers_.begin(); it != subscribers_.end(); ++it) {
      if (it->get() == subscriber) {
        removed = std::move(*it);
        subscribers_.erase(it);
        break;
      }
    }
  }

  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<Subscriber>> subscribers_;
  std::optional<T> current_;
};

}  // namespace kelvo::detail
