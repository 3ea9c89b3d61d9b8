#pragma once

#include <QtGlobal>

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

// An item's upload progress.
struct ProgressModel {
  qint64 fileSize = 0;    // bytes
  double progress = 0.0;  // fraction from 0 to 1

  bool operator==(const ProgressModel&) const = default;
};

}  // namespace kelvo
