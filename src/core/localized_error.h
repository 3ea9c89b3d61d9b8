#pragma once

#include <QString>

#include <memory>
#include <utility>

namespace kelvo {

// An error that can describe itself to the user.
class LocalizedError {
 public:
  virtual ~LocalizedError() = default;
  virtual QString localizedDescription() const = 0;
};

// An error that carries only text.
struct TextError : LocalizedError {
  explicit TextError(QString text) : message(std::move(text)) {}
  QString localizedDescription() const override { return message; }
  QString message;
};

// A failure handed through completions: any LocalizedError, shared so that
// it may travel between threads and be kept by several owners.
using ErrorRef = std::shared_ptr<const LocalizedError>;

// The error as its concrete type, or null when it is of another type.
template <class E>
const E* errorAs(const ErrorRef& error) {
  return dynamic_cast<const E*>(error.get());
}

template <class E, class... Args>
ErrorRef makeError(Args&&... args) {
  return std::make_shared<const E>(std::forward<Args>(args)...);
}

}  // namespace kelvo
