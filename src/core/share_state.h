#pragma once

#include "core/raw_value.h"

#include <QtGlobal>

#include <array>
#include <string_view>
#include <utility>

namespace kelvo {

// The upload state of a capture item, in this order.
enum class ShareState {
  preparingForUploading,
  uploading,
  error,
  uploaded,
  cancelled,
  notUploaded,
  unknown,
  cannotUpload,
};

template <>
struct RawValueTable<ShareState> {
  static constexpr std::array<std::pair<ShareState, std::string_view>, 8> cases{{
      {ShareState::preparingForUploading, "preparingForUploading"},
      {ShareState::uploading, "uploading"},
      {ShareState::error, "error"},
      {ShareState::uploaded, "uploaded"},
      {ShareState::cancelled, "cancelled"},
      {ShareState::notUploaded, "notUploaded"},
      {ShareState::unknown, "unknown"},
      {ShareState::cannotUpload, "cannotUpload"},
  }};
};

// An item's upload progress.
struct ProgressModel {
  qint64 fileSize = 0;    // bytes
  double progress = 0.0;  // fraction from 0 to 1

  bool operator==(const ProgressModel&) const = default;
};

}  // namespace kelvo
