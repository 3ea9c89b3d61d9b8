#pragma once

#include <QColor>

namespace kelvo {

// A colour of the annotation canvas: red, green, blue and alpha components in
// 0...1. Two colours are the same when every component is.
struct ModelColor {
  double r = 0;
  double g = 0;
  double b = 0;
  double a = 1;

  // The five colours the annotation tools offer.
  static const ModelColor orange;
  static const ModelColor yellow;
  static const ModelColor green;
  static const ModelColor fuschia;
  static const ModelColor violet;

  static ModelColor fromColor(const QColor& color) {
    return {color.redF(), color.greenF(), color.blueF(), color.alphaF()};
  }
  // The colour as the widgets draw it; components outside 0...1 are clamped.
  QColor toColor() const {
    const auto clamp = [](double value) { return value < 0 ? 0.0 : (value > 1 ? 1.0 : value); };
    return QColor::fromRgbF(static_cast<float>(clamp(r)), static_cast<float>(clamp(g)), static_cast<float>(clamp(b)),
                            static_cast<float>(clamp(a)));
  }

  friend bool operator==(const ModelColor&, const ModelColor&) = default;
};

inline constexpr ModelColor ModelColor::orange{1.0, 0.42, 0.0, 1.0};
inline constexpr ModelColor ModelColor::yellow{1.0, 0.8, 0.0, 1.0};
inline constexpr ModelColor ModelColor::green{0.2, 0.78, 0.35, 1.0};
inline constexpr ModelColor ModelColor::fuschia{0.93, 0.2, 0.6, 1.0};
inline constexpr ModelColor ModelColor::violet{0.55, 0.33, 0.95, 1.0};

}  // namespace kelvo
