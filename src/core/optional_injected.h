#pragma once

#include "platform/container/container.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace kelvo {

// Lazy injection of a service that may not be part of this build yet: the
// service is resolved on the first use at which its key, and every key its
// construction needs, have factories; until then it reads as none, so the
// caller skips what needs it. Once resolved it is held strongly. Main thread.
template <class Service>
class OptionalInjected {
 public:
  explicit OptionalInjected(QString key, Container& container = Container::shared(), QStringList alsoNeeds = {})
      : key_(std::move(key)), alsoNeeds_(std::move(alsoNeeds)), container_(&container) {}

  const std::shared_ptr<Service>& get() const {
    if (!service_ && isBuilt()) service_ = container_->resolve<Service>(key_);
    return service_;
  }
  Service* operator->() const { return get().get(); }
  explicit operator bool() const { return get() != nullptr; }

  bool isBuilt() const {
    if (!container_->hasFactory(key_)) return false;
    for (const QString& key : alsoNeeds_) {
      if (!container_->hasFactory(key)) return false;
    }
    return true;
  }

 private:
  QString key_;
  QStringList alsoNeeds_;
  Container* container_;
  mutable std::shared_ptr<Service> service_;
};

}  // namespace kelvo
