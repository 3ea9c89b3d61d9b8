#pragma once

#include "platform/annotations/model_color.h"

#include <QString>

#include <optional>

namespace kelvo {

// How text annotations are written. Absent values take the canvas's own:
// the selected colour for the letters, no outline, no shadow.
struct TextParams {
  std::optional<QString> fontName;
  std::optional<double> fontSize;
  std::optional<ModelColor> foregroundColor;
  std::optional<double> outlineWidth;
  std::optional<ModelColor> outlineColor;
  std::optional<ModelColor> shadowColor;
  std::optional<double> shadowOffsetX;
  std::optional<double> shadowOffsetY;
  std::optional<double> shadowBlur;

  friend bool operator==(const TextParams&, const TextParams&) = default;
};

}  // namespace kelvo
