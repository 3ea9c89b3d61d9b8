/*
 * Delivers named notifications to observers within the process. Registrations sit in a state
 * guarded by a mutex, which the center owns and the removal tokens refer to weakly. post()
 * collects the matching observers under the lock and calls them outside it.
 */
#include "platform/notificationcenter/notification_center.h"

#include <vector>

namespace kelvo {

struct NotificationCenter::State {
  struct Registration {
    QString name;
    std::shared_ptr<Observer> observer;
  };
  std::mutex mutex;
  // Ids only grow, so the map's order is the order of adding.
  std::map<quint64, Registration> registrations;
  quint64 nextId = 1;
};

NotificationCenter& NotificationCenter::defaultCenter() {
  static NotificationCenter center;
  return center;
}

NotificationCenter::NotificationCenter() : state_(std::make_shared<State>()) {}
NotificationCenter::~NotificationCenter() = default;

Cancellable NotificationCenter::addObserver(const QString& name, Observer observer) {
  quint64 id = 0;
  {
    std::lock_guard lock(state_->mutex);
    id = state_->nextId++;
    // Shared, so that an observer removing itself during a call stays alive until the call
    // returns.
    state_->registrations.emplace(id, State::Registration{name, std::make_shared<Observer>(std::move(observer))});
  }
  // Weak, so a token may outlive the center; cancelling then does nothing.
  std::weak_ptr<State> weak = state_;
  return Cancellable([weak, id] {
    if (auto state = weak.lock()) {
      std::lock_guard lock(state->mutex);
      state->registrations.erase(id);
    }
  });
}

void NotificationCenter::post(const QString& name, const QVariant& object) {
  std::vector<std::pair<quint64, std::shared_ptr<Observer>>> matching;
  {
    // The lock ends before the calls, so observers can add, remove or post without a deadlock.
    // Those added meanwhile wait for the next post.
    std::lock_guard lock(state_->mutex);
    for (const auto& [id, registration] : state_->registrations) {
      if (registration.name == name) matching.emplace_back(id, registration.observer);
    }
  }
  const Notification notification{name, object};
  for (const auto& [id, observer] : matching) {
    // An observer removed by an earlier one during this post is not called.
    {
      std::lock_guard lock(state_->mutex);
      if (state_->registrations.count(id) == 0) continue;
    }
    (*observer)(notification);
  }
}

}  // namespace kelvo
