#pragma once

#include "core/selection_preset_type.h"

#include <QRectF>

#include <optional>

namespace kelvo {

// A width:height aspect ratio in whole numbers.
struct PresetRatio {
  int width = 0;
  int height = 0;

  friend bool operator==(const PresetRatio&, const PresetRatio&) = default;
};

// The aspect ratio of a preset: 9:16, 1:1 and 16:9 for the fixed ones, none
// for freeform and the whole screen.
std::optional<PresetRatio> presetRatio(SelectionPresetType type);

// Fits aspect ratios into rectangles. Stateless.
class SelectionPresetProcessor {
 public:
  // The largest rectangle of ratio ratioWidth:ratioHeight whose sides are
  // whole multiples of the ratio's terms, centred in `rect`. `rect` comes
  // back unchanged for a ratio term below 1 or when not even one multiple
  // fits. Sizes must be finite and within the int range.
  static QRectF apply(int ratioWidth, int ratioHeight, const QRectF& rect);
  static QRectF apply(PresetRatio ratio, const QRectF& rect) { return apply(ratio.width, ratio.height, rect); }
};

}  // namespace kelvo
