#pragma once

#include <QString>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <typeindex>

namespace kelvo {

// The process-wide service container: named factories with singleton scope.
// Each key has one factory; its service is created on the first resolution,
// from any thread, exactly once, and kept until releaseInstances() (the
// program calls it when its event loop has ended). Resolving a key without a
// factory is a programming error: it is logged with the key and the process
// stops.
class Container {
 public:
  static Container& shared();

  Container() = default;
  Container(const Container&) = delete;
  Container& operator=(const Container&) = delete;

  template <class Service>
  void registerFactory(const QString& key, std::function<std::shared_ptr<Service>()> factory) {
    registerErased(key, std::type_index(typeid(Service)),
                   [factory = std::move(factory)]() -> std::shared_ptr<void> { return factory(); });
  }

  template <class Service>
  std::shared_ptr<Service> resolve(const QString& key) {
    return std::static_pointer_cast<Service>(resolveErased(key, std::type_index(typeid(Service))));
  }

  bool hasFactory(const QString& key) const;
  // Whether the key's service has been created already.
  bool isResolved(const QString& key) const;

  // Lets go of every service, the most recently created first, and waits
  // for each to go: what a service stops and joins when it is destroyed
  // (its queues and workers) ends while the application object, the
  // screens and the session bus are still there, not at the exit of the
  // process. A service still held elsewhere goes with its last holder; one
  // resolved again meanwhile is made anew and let go in turn. The factories
  // stay. `releasing`, when given, is told the key of each service before
  // it is let go.
  void releaseInstances(const std::function<void(const QString& key)>& releasing = {});

  // Drops every factory and instance. For tests only.
  void resetForTesting();

 private:
  struct Entry {
    std::type_index type{typeid(void)};
    std::function<std::shared_ptr<void>()> factory;
    std::shared_ptr<void> instance;
    // The order of creation (under `creation`).
    quint64 created = 0;
    std::mutex creation;
    std::atomic<std::thread::id> creatingThread{};
  };

  void registerErased(const QString& key, std::type_index type, std::function<std::shared_ptr<void>()> factory);
  std::shared_ptr<void> resolveErased(const QString& key, std::type_index type);
  std::shared_ptr<Entry> entry(const QString& key) const;

  mutable std::mutex mutex_;
  std::map<QString, std::shared_ptr<Entry>> entries_;
  std::atomic<quint64> creations_{0};
};

// Eager injection: resolved while the owner is constructed, held strongly.
template <class Service>
class Injected {
 public:
  explicit Injected(const QString& key, Container& container = Container::shared())
      : service_(container.resolve<Service>(key)) {}
  Service* operator->() const { return service_.get(); }
  Service& operator*() const { return *service_; }
  const std::shared_ptr<Service>& get() const { return service_; }

 private:
  std::shared_ptr<Service> service_;
};

// Lazy injection: resolved on first use, then held strongly.
template <class Service>
class LazyInjected {
 public:
  explicit LazyInjected(QString key, Container& container = Container::shared())
      : key_(std::move(key)), container_(&container) {}
  Service* operator->() const { return get().get(); }
  Service& operator*() const { return *get(); }
  const std::shared_ptr<Service>& get() const {
    std::call_once(once_, [this] { service_ = container_->resolve<Service>(key_); });
    return service_;
  }

 private:
  QString key_;
  Container* container_;
  mutable std::once_flag once_;
  mutable std::shared_ptr<Service> service_;
};

// Weak lazy injection: resolved on first use and held weakly. The container
// keeps every singleton, so the reference stays valid for the process.
template <class Service>
class WeakLazyInjected {
 public:
  explicit WeakLazyInjected(QString key, Container& container = Container::shared())
      : key_(std::move(key)), container_(&container) {}
  std::shared_ptr<Service> get() const {
    std::call_once(once_, [this] { service_ = container_->resolve<Service>(key_); });
    return service_.lock();
  }
  Service* operator->() const { return get().get(); }

 private:
  QString key_;
  Container* container_;
  mutable std::once_flag once_;
  mutable std::weak_ptr<Service> service_;
};

}  // namespace kelvo
