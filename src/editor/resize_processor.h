#pragma once

#include "core/localized_error.h"
#include "editor/outcome.h"

#include <QImage>

namespace kelvo {

class ResizeProcessorError final : public LocalizedError {
 public:
  enum class Kind { cantGetCGImageFromNSImage, cantGetColorspace, cantInstantiateContextForResizing, cantMakeCGImageFromContext };
  explicit ResizeProcessorError(Kind kind) : kind(kind) {}
  QString localizedDescription() const override;

  Kind kind;
};

// Redraws a bitmap at a new pixel size with smooth interpolation.
class ResizeProcessor final {
 public:
  // The sides are truncated to whole pixels; a side below 1 cannot be made.
  Outcome<QImage, ResizeProcessorError> resize(const QImage& image, double width, double height) const;
};

}  // namespace kelvo
