/*
 * Counts the holds on each cleaned path under one mutex. hold() adds one and returns a Hold, whose
 * release() takes it away again, while isOpen() and unlessOpen() look the same key up.
 */
#include "core/open_recordings.h"

#include <QDir>
#include <QFileInfo>

namespace kelvo {

OpenRecordings::Hold::Hold(Hold&& other) noexcept
    : owner_(std::exchange(other.owner_, nullptr)), path_(std::move(other.path_)) {}

OpenRecordings::Hold& OpenRecordings::Hold::operator=(Hold&& other) noexcept {
  if (this != &other) {
    release();
    owner_ = std::exchange(other.owner_, nullptr);
    path_ = std::move(other.path_);
  }
  return *this;
}

void OpenRecordings::Hold::release() {
  // Emptying owner_ first makes a second release(), or the destructor after it, do nothing.
  OpenRecordings* owner = std::exchange(owner_, nullptr);
  if (!owner) return;
  std::lock_guard lock(owner->mutex_);
  const auto found = owner->open_.find(path_);
  // Two holds count 2, then 1, and the entry goes at 0: the lookups test presence, not the count.
  if (found != owner->open_.end() && --found.value() <= 0) owner->open_.erase(found);
}

OpenRecordings& OpenRecordings::shared() {
  static OpenRecordings instance;
  return instance;
}

QString OpenRecordings::key(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

OpenRecordings::Hold OpenRecordings::hold(const QString& path) {
  if (path.isEmpty()) return {};
  const QString cleaned = key(path);
  std::lock_guard lock(mutex_);
  ++open_[cleaned];
  return Hold(this, cleaned);
}

bool OpenRecordings::isOpen(const QString& path) const {
  const QString cleaned = key(path);
  std::lock_guard lock(mutex_);
  return open_.contains(cleaned);
}

bool OpenRecordings::unlessOpen(const QString& path, const std::function<void()>& work) {
  const QString cleaned = key(path);
  // The lock stays held during work(), so hold() waits; work must not call back into this object,
  // as std::mutex is not recursive.
  std::lock_guard lock(mutex_);
  if (open_.contains(cleaned)) return false;
  work();
  return true;
}

}  // namespace kelvo
