#pragma once

// Publishers: a small set of Combine-like building blocks.
//
//   PassthroughSubject<T>   sends each value to the current subscribers
//   CurrentValueSubject<T>  keeps the latest value and gives it to each new
//                           subscriber first
//   AnyPublisher<T>         anything that can be subscribed to; the subjects
//                           convert to it (eraseToAnyPublisher(), or
//                           implicitly)
//
// Operators are member functions of AnyPublisher and return a new one, so
// they chain:
//
//   cancellable_ = store.itemsSubject.eraseToAnyPublisher()
//                      .map([](const Items& items) { return items.size(); })
//                      .removeDuplicates()
//                      .receiveOnMain()
//                      .sink([this](const std::size_t& count) { showCount(count); });
//
// A subscription lasts as long as the Cancellable returned by sink(); every
// operator keeps its state in that subscription, so cancelling (or dropping
// the Cancellable) releases it. Each sink() of a composed publisher makes its
// own chain of operator state.
//
// Values are delivered synchronously on the sending thread, except after
// receiveOnMain(), throttle() and debounce(), which deliver on the main
// thread through MainQueue (nothing is delivered without a QCoreApplication).
// There is no error channel and no completion: a publisher just stops
// sending. For plain events with no payload use std::monostate as T.

#include "platform/dispatch/main_queue.h"
#include "platform/reactive/cancellable.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

namespace kelvo {

namespace detail {

// Hands values to the downstream handler until closed; close() lets go of
// the handler (and what it captured) at once, and a delivery on another
// thread that already holds it finishes with it.
template <typename T>
class Gate {
 public:
  using Handler = std::function<void(const T&)>;

  explicit Gate(Handler handler) : handler_(std::make_shared<const Handler>(std::move(handler))) {}

  void deliver(const T& value) const {
    std::shared_ptr<const Handler> handler;
    {
      std::lock_guard lock(mutex_);
      handler = handler_;
    }
    if (handler) (*handler)(value);
  }

  void close() {
    std::shared_ptr<const Handler> handler;
    std::lock_guard lock(mutex_);
    handler.swap(handler_);
  }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<const Handler> handler_;
};

}  // namespace detail

template <typename T>
class AnyPublisher {
 public:
  using Output = T;
  using Handler = std::function<void(const T&)>;
  using Subscribe = std::function<Cancellable(Handler)>;

  // A publisher that never sends anything.
  AnyPublisher() = default;
  // `subscribe` registers the handler and returns the subscription.
  explicit AnyPublisher(Subscribe subscribe) : subscribe_(std::move(subscribe)) {}

  [[nodiscard]] Cancellable sink(Handler handler) const {
    if (!subscribe_ || !handler) return {};
    return subscribe_(std::move(handler));
  }

  // Sends transform(value) for every value.
  template <typename F>
  auto map(F transform) const {
    using U = std::decay_t<std::invoke_result_t<const F&, const T&>>;
    return AnyPublisher<U>([upstream = *this, transform = std::move(transform)](std::function<void(const U&)> downstream) {
      return upstream.sink([transform, downstream = std::move(downstream)](const T& value) { downstream(transform(value)); });
    });
  }

  // Sends the values for which predicate(value) is true.
  template <typename F>
  AnyPublisher filter(F predicate) const {
    return AnyPublisher([upstream = *this, predicate = std::move(predicate)](Handler downstream) {
      return upstream.sink([predicate, downstream = std::move(downstream)](const T& value) {
        if (predicate(value)) downstream(value);
      });
    });
  }

  // Drops a value equal to the one sent just before it.
  AnyPublisher removeDuplicates() const {
    return AnyPublisher([upstream = *this](Handler downstream) {
      struct State {
        std::mutex mutex;
        std::optional<T> last;
      };
      auto state = std::make_shared<State>();
      return upstream.sink([state, downstream = std::move(downstream)](const T& value) {
        {
          std::lock_guard lock(state->mutex);
          if (state->last && *state->last == value) return;
          state->last = value;
        }
        downstream(value);
      });
    });
  }

  // Delivers each value on the main thread, in order, by a MainQueue::async
  // per value. Nothing is delivered once the subscription is cancelled, not
  // even values already posted.
  AnyPublisher receiveOnMain() const {
    return AnyPublisher([upstream = *this](Handler downstream) {
      auto gate = std::make_shared<detail::Gate<T>>(std::move(downstream));
      return attach(gate, upstream, [weak = std::weak_ptr<detail::Gate<T>>(gate)](const T& value) {
        MainQueue::async([weak, value] {
          if (auto gate = weak.lock()) gate->deliver(value);
        });
      });
    });
  }

  // At most one value per interval, on the main thread. A value that comes
  // while no interval runs is delivered at once and starts one; when the
  // interval ends, the latest (latest = true) or the first (latest = false)
  // value that came during it is delivered and starts the next interval.
  // An interval in which nothing came ends the throttling.
  AnyPublisher throttle(std::chrono::milliseconds interval, bool latest) const {
    return AnyPublisher([upstream = *this, interval, latest](Handler downstream) {
      auto state = std::make_shared<ThrottleState>(std::move(downstream), interval, latest);
      return attach(state, upstream, [weak = std::weak_ptr<ThrottleState>(state)](const T& value) {
        MainQueue::async([weak, value] {
          if (auto state = weak.lock()) state->receive(value);
        });
      });
    });
  }

  // Delivers a value on the main thread once `interval` has passed without a
  // newer one; a burst gives its last value only.
  AnyPublisher debounce(std::chrono::milliseconds interval) const {
    return AnyPublisher([upstream = *this, interval](Handler downstream) {
      auto state = std::make_shared<DebounceState>(std::move(downstream), interval);
      return attach(state, upstream, [weak = std::weak_ptr<DebounceState>(state)](const T& value) {
        MainQueue::async([weak, value] {
          if (auto state = weak.lock()) state->receive(value);
        });
      });
    });
  }

 private:
  // Subscribes `upstreamHandler` and returns the subscription that owns the
  // operator state: cancelling closes the state's gate, ends the upstream
  // subscription and releases the state. Callbacks hold the state weakly.
  template <typename State, typename F>
  static Cancellable attach(std::shared_ptr<State> state, const AnyPublisher& upstream, F upstreamHandler) {
    auto subscription = std::make_shared<Cancellable>(upstream.sink(std::move(upstreamHandler)));
    return Cancellable([state = std::move(state), subscription] {
      state->close();
      subscription->cancel();
    });
  }

  // The timed operators' state is touched on the main thread only, apart
  // from the gate.
  class ThrottleState : public detail::Gate<T>, public std::enable_shared_from_this<ThrottleState> {
   public:
    ThrottleState(Handler downstream, std::chrono::milliseconds interval, bool latest)
        : detail::Gate<T>(std::move(downstream)), interval_(interval), latest_(latest) {}

    void receive(const T& value) {
      if (!intervalRunning_) {
        intervalRunning_ = true;
        startInterval();
        this->deliver(value);
      } else if (latest_ || !pending_) {
        pending_ = value;
      }
    }

   private:
    void startInterval() {
      MainQueue::asyncAfter(interval_, [weak = this->weak_from_this()] {
        if (auto state = weak.lock()) state->intervalEnded();
      });
    }

    void intervalEnded() {
      if (!pending_) {
        intervalRunning_ = false;
        return;
      }
      const T value = std::move(*pending_);
      pending_.reset();
      startInterval();
      this->deliver(value);
    }

    const std::chrono::milliseconds interval_;
    const bool latest_;
    bool intervalRunning_ = false;
    std::optional<T> pending_;
  };

  class DebounceState : public detail::Gate<T>, public std::enable_shared_from_this<DebounceState> {
   public:
    DebounceState(Handler downstream, std::chrono::milliseconds interval)
        : detail::Gate<T>(std::move(downstream)), interval_(interval) {}

    void receive(const T& value) {
      pending_ = value;
      MainQueue::asyncAfter(interval_, [weak = this->weak_from_this(), generation = ++generation_] {
        if (auto state = weak.lock()) state->quiet(generation);
      });
    }

   private:
    void quiet(std::uint64_t generation) {
      if (generation != generation_ || !pending_) return;
      const T value = std::move(*pending_);
      pending_.reset();
      this->deliver(value);
    }

    const std::chrono::milliseconds interval_;
    std::uint64_t generation_ = 0;
    std::optional<T> pending_;
  };

  Subscribe subscribe_;
};

}  // namespace kelvo
