#pragma once

#include <memory>
#include <utility>
#include <vector>

namespace kelvo {

// A set of delegates that are told together. The set holds its objects
// weakly (a released delegate drops out by itself) or, when asked, strongly.
// An object is in the set at most once. No lock of its own: use it from one
// thread, or guard it.
template <class T>
class MulticastDelegate {
 public:
  explicit MulticastDelegate(bool strongReferences = false) : strongReferences_(strongReferences) {}

  // Adds the object unless it is already in the set.
  void add(const std::shared_ptr<T>& delegate) {
    if (!delegate) {
      return;
    }
    std::erase_if(delegates_, [](const Entry& entry) { return entry.expired(); });
    for (const Entry& entry : delegates_) {
      if (entry.lock().get() == delegate.get()) {
        return;
      }
    }
    delegates_.push_back(strongReferences_ ? Entry{delegate, delegate} : Entry{delegate, nullptr});
  }

  // Whether the set holds no live object.
  bool isEmpty() const {
    for (const Entry& entry : delegates_) {
      if (!entry.expired()) {
        return false;
      }
    }
    return true;
  }

  // Calls `callback` (with T&) once per live object, in the order they were
  // added. Objects added or released during the calls do not change this
  // round.
  template <class Callback>
  void invoke(Callback&& callback) const {
    std::vector<std::shared_ptr<T>> snapshot;
    snapshot.reserve(delegates_.size());
    for (const Entry& entry : delegates_) {
      if (auto object = entry.lock()) {
        snapshot.push_back(std::move(object));
      }
    }
    for (const auto& object : snapshot) {
      callback(*object);
    }
  }

 private:
  struct Entry {
    std::weak_ptr<T> weak;
    std::shared_ptr<T> strong;  // Set only in a strong set.
    bool expired() const { return weak.expired(); }
    std::shared_ptr<T> lock() const { return weak.lock(); }
  };

  bool strongReferences_;
  std::vector<Entry> delegates_;
};

}  // namespace kelvo
