#pragma once

#include "core/localized_error.h"

#include <QString>

#include <optional>
#include <utility>

namespace kelvo {

// Why a capture-library file operation failed.
struct ScreenCaptureStoreError final : LocalizedError {
  enum class Code {
    noWritePermission,  // the file system refused to write (EACCES, EPERM)
    folderUnavailable,  // a folder could not be located or created
    fileExists,         // the destination name is taken
    sourceUnreadable,   // the source is missing or cannot be read
    copyFailed,
    moveFailed,
    writeFailed,
    dateStampFailed,
    trashFailed,
    removeFailed,
  };

  ScreenCaptureStoreError(Code code, QString message, QString path = {}, int systemError = 0)
      : code(code), message(std::move(message)), path(std::move(path)), systemError(systemError) {}

  QString localizedDescription() const override { return message; }

  Code code;
  QString message;
  // The file or folder the failure is about; for noWritePermission the folder
  // whose permission refused the write.
  QString path;
  // The errno value behind it; 0 when there is none.
  int systemError;
};

// A value of a capture-library operation, or why it could not be had.
template <class T>
class StoreResult {
 public:
  static StoreResult success(T value) { return StoreResult(std::move(value), std::nullopt); }
  static StoreResult failure(ScreenCaptureStoreError error) { return StoreResult(T{}, std::move(error)); }

  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }
  // A default value on failure.
  const T& value() const { return value_; }
  // Present on failure only.
  const std::optional<ScreenCaptureStoreError>& error() const { return error_; }

 private:
  StoreResult(T value, std::optional<ScreenCaptureStoreError> error)
      : value_(std::move(value)), error_(std::move(error)) {}
  T value_;
  std::optional<ScreenCaptureStoreError> error_;
};

}  // namespace kelvo
