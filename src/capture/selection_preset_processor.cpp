/*
 * Maps presets to whole-number ratios and centres the largest fitting multiple of a ratio in a
 * rectangle.
 */
#include "capture/selection_preset_processor.h"

#include <algorithm>

namespace kelvo {

std::optional<PresetRatio> presetRatio(SelectionPresetType type) {
  switch (type) {
    case SelectionPresetType::freeform:
    case SelectionPresetType::fullScreen:
      return std::nullopt;
    case SelectionPresetType::p_9_16:
      return PresetRatio{9, 16};
    case SelectionPresetType::p_1_1:
      return PresetRatio{1, 1};
    case SelectionPresetType::p_16_9:
      return PresetRatio{16, 9};
  }
  return std::nullopt;
}

QRectF SelectionPresetProcessor::apply(int ratioWidth, int ratioHeight, const QRectF& rect) {
  if (ratioWidth < 1 || ratioHeight < 1) return rect;
  // Integer division counts how often each term fits, and the smaller count fits both ways. For
  // 16:9 in 1000 by 700 the counts are 77 and 62, so the result is 992 by 558, inset by 4 and 71.
  const int multiple =
      std::min(static_cast<int>(rect.height()) / ratioHeight, static_cast<int>(rect.width()) / ratioWidth);
  if (multiple < 1) return rect;
  const double width = static_cast<double>(multiple) * ratioWidth;
  const double height = static_cast<double>(multiple) * ratioHeight;
  return {rect.x() + (rect.width() - width) * 0.5, rect.y() + (rect.height() - height) * 0.5, width, height};
}

}  // namespace kelvo
