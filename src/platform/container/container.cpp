/*
 * Keeps one lazily created instance per string key, with the type erased to a void pointer.
 * Registration stores a factory, and the first resolve runs it and keeps the result for later
 * calls. The map has its own mutex, held only for lookups and changes, while each entry's creation
 * lock covers its factory run and its instance. Factories can therefore resolve other keys as they
 * run.
 */
#include "platform/container/container.h"

#include "platform/logging/log.h"

#include <vector>

namespace kelvo {

Container& Container::shared() {
  static Container container;
  return container;
}

void Container::registerErased(const QString& key, std::type_index type,
                               std::function<std::shared_ptr<void>()> factory) {
  auto newEntry = std::make_shared<Entry>();
  newEntry->type = type;
  newEntry->factory = std::move(factory);
  std::lock_guard lock(mutex_);
  if (entries_.count(key) != 0) {
    fatalError(QStringLiteral("A factory is already registered for the service key '%1'").arg(key));
  }
  entries_.emplace(key, std::move(newEntry));
}

// Returns shared ownership, so the entry outlives the map lock even if the map is emptied
// meanwhile.
std::shared_ptr<Container::Entry> Container::entry(const QString& key) const {
  std::lock_guard lock(mutex_);
  const auto found = entries_.find(key);
  return found == entries_.end() ? nullptr : found->second;
}

bool Container::hasFactory(const QString& key) const { return entry(key) != nullptr; }

// Waits for the entry's creation lock, so a call made while another thread runs the factory
// answers only once that run ends.
bool Container::isResolved(const QString& key) const {
  const auto found = entry(key);
  if (!found) return false;
  std::lock_guard lock(found->creation);
  return found->instance != nullptr;
}

std::shared_ptr<void> Container::resolveErased(const QString& key, std::type_index type) {
  const auto found = entry(key);
  if (!found) {
    fatalError(QStringLiteral("No factory is registered for the service key '%1'").arg(key));
  }
  // The type must match exactly; asking by a base class of the registered type is fatal too.
  if (found->type != type) {
    fatalError(QStringLiteral("The service key '%1' is registered for another type").arg(key));
  }
  // A factory that, through its own injections, resolves its key again would
  // wait on itself forever: that is a cycle of eager injections.
  if (found->creatingThread.load() == std::this_thread::get_id()) {
    fatalError(QStringLiteral("Cycle of eager injections while creating the service '%1'").arg(key));
  }
  std::lock_guard lock(found->creation);
  if (!found->instance) {
    found->creatingThread = std::this_thread::get_id();
    std::shared_ptr<void> created = found->factory();
    found->creatingThread = std::thread::id();
    if (!created) {
      fatalError(QStringLiteral("The factory of the service key '%1' returned nothing").arg(key));
    }
    found->instance = std::move(created);
    // Numbered after the factory returns, so dependencies it resolved rank lower: if A's factory
    // first creates B, B gets 1 and A gets 2.
    found->created = ++creations_;
  }
  return found->instance;
}

// Releases newest first, so A (2) goes before the B (1) it used. Every pass rescans, which also
// catches instances created by a destructor or the callback. Factories stay registered, so a later
// resolve creates afresh.
void Container::releaseInstances(const std::function<void(const QString& key)>& releasing) {
  for (;;) {
    std::vector<std::pair<QString, std::shared_ptr<Entry>>> all;
    {
      std::lock_guard lock(mutex_);
      for (const auto& [key, each] : entries_) all.emplace_back(key, each);
    }
    std::shared_ptr<Entry> newest;
    QString newestKey;
    quint64 newestCreated = 0;
    for (const auto& [key, each] : all) {
      std::lock_guard lock(each->creation);
      if (each->instance && each->created > newestCreated) {
        newest = each;
        newestKey = key;
        newestCreated = each->created;
      }
    }
    if (!newest) return;
    if (releasing) releasing(newestKey);
    std::shared_ptr<void> released;
    {
      std::lock_guard lock(newest->creation);
      released = std::move(newest->instance);
    }
    // Outside the locks: the service's destructor may resolve others.
    released.reset();
  }
}

void Container::resetForTesting() {
  std::map<QString, std::shared_ptr<Entry>> dropped;
  {
    std::lock_guard lock(mutex_);
    // Swapping lets the entries die after the lock is released, so destructors can use the
    // container.
    dropped.swap(entries_);
  }
}

}  // namespace kelvo
