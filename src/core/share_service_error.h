#pragma once

#include "core/humanized.h"
#include "core/localized_error.h"

#include <QString>

namespace kelvo {

// The errors of sharing. The raw value is the case name; the description is
// the raw value made readable by humanized() ("Cant Get Upload File Size").
struct ShareServiceError final : LocalizedError {
  enum class Kind {
    screencastThumbnailError,
    screencastHTMLDataError,
    failedUpload,
    shareURLisAbsent,
    htmlShareURLisAbsent,
    thumbnailShareURLisAbsent,
    cantGetUploadFileSize,
    failedDeleteOperation,
  };

  explicit ShareServiceError(Kind errorKind) : kind(errorKind) {}

  QString rawValue() const {
    switch (kind) {
      case Kind::screencastThumbnailError: return QStringLiteral("screencastThumbnailError");
      case Kind::screencastHTMLDataError: return QStringLiteral("screencastHTMLDataError");
      case Kind::failedUpload: return QStringLiteral("failedUpload");
      case Kind::shareURLisAbsent: return QStringLiteral("shareURLisAbsent");
      case Kind::htmlShareURLisAbsent: return QStringLiteral("htmlShareURLisAbsent");
      case Kind::thumbnailShareURLisAbsent: return QStringLiteral("thumbnailShareURLisAbsent");
      case Kind::cantGetUploadFileSize: return QStringLiteral("cantGetUploadFileSize");
      case Kind::failedDeleteOperation: return QStringLiteral("failedDeleteOperation");
    }
    return {};
  }
  QString localizedDescription() const override { return humanized(rawValue()); }

  Kind kind;
};

}  // namespace kelvo
