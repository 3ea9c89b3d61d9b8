#pragma once

#include <QString>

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

}  // namespace kelvo
