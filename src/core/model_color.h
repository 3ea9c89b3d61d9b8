#pragma once

#include <QColor>

namespace kelvo {

// A colour of the annotation canvas: red, green, blue and alpha components in
// 0...1. Two colours are the same when every component is.
struct ModelColor {
  double red = 0;
  double green = 0;
  double blue = 0;
  double alpha = 1;

  static ModelColor fromColor(const QColor& color) {
    return {color.redF(), color.greenF(), color.blueF(), color.alphaF()};
  }
  // The colour as the widgets draw it; components outside 0...1 are clamped.
  QColor toColor() const {
    const auto clamp = [](double value) { return value < 0 ? 0.0 : (value > 1 ? 1.0 : value); };
    return QColor::fromRgbF(static_cast<float>(clamp(red)), static_cast<float>(clamp(green)),
                            static_cast<float>(clamp(blue)), static_cast<float>(clamp(alpha)));
  }

  friend bool operator==(const ModelColor&, const ModelColor&) = default;
};

}  // namespace kelvo
