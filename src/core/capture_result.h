#pragma once

#include "core/localized_error.h"

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace kelvo {

// Any error of a capture step; errors keep their own type, so callers can
// tell them apart with CaptureResult::errorAs().
using CaptureErrorPtr = std::shared_ptr<const LocalizedError>;

template <class E>
CaptureErrorPtr makeCaptureError(E error) {
  return std::make_shared<const E>(std::move(error));
}

// A capture step's value, or the error that stopped it.
template <class T>
class CaptureResult {
 public:
  static CaptureResult success(T value) { return CaptureResult(std::move(value), nullptr); }
  static CaptureResult failure(CaptureErrorPtr error) { return CaptureResult(std::nullopt, std::move(error)); }
  template <class E>
  static CaptureResult failure(E error) {
    return failure(makeCaptureError(std::move(error)));
  }

  bool ok() const { return value_.has_value(); }
  explicit operator bool() const { return ok(); }
  // Only on success.
  const T& value() const { return *value_; }
  T& value() { return *value_; }
  // Only on failure.
  const CaptureErrorPtr& error() const { return error_; }
  QString errorDescription() const { return error_ ? error_->localizedDescription() : QString(); }
  // The error as its own type, or null when it is of another.
  template <class E>
  const E* errorAs() const {
    return dynamic_cast<const E*>(error_.get());
  }

 private:
  CaptureResult(std::optional<T> value, CaptureErrorPtr error) : value_(std::move(value)), error_(std::move(error)) {}
  std::optional<T> value_;
  CaptureErrorPtr error_;
};

// The completion of an asynchronous capture call: called once, on the main
// thread.
template <class T>
using CaptureCompletion = std::function<void(CaptureResult<T>)>;

}  // namespace kelvo
