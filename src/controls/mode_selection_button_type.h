#pragma once

#include "core/input_settings.h"
#include "core/raw_value.h"

#include <QString>

#include <optional>

namespace kelvo {

// A capture mode button; the raw values are those of CaptureModeType. Its
// integer raw values come from rawValue() / fromRawValue<>() (3 or more
// gives none).
enum class ModeSelectionButtonType { screenshot = 0, screencast = 1, gif = 2 };

template <>
struct RawValueTable<ModeSelectionButtonType> {
  static constexpr std::array<std::pair<ModeSelectionButtonType, int>, 3> cases{{
      {ModeSelectionButtonType::screenshot, 0},
      {ModeSelectionButtonType::screencast, 1},
      {ModeSelectionButtonType::gif, 2},
  }};
};

namespace mode_selection_button_type {
// The capture mode of the same raw value.
CaptureModeType captureModeType(ModeSelectionButtonType type);
ModeSelectionButtonType fromCaptureModeType(CaptureModeType mode);
// The localised "mode_selection_screenshot", "mode_selection_screencast" or
// "mode_selection_GIF".
QString title(ModeSelectionButtonType type);
}  // namespace mode_selection_button_type

}  // namespace kelvo
