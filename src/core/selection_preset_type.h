#pragma once

#include "core/raw_value.h"

namespace kelvo {

// The selection preset kinds of an area selection; the raw texts are the
// case names.
enum class SelectionPresetType { freeform, fullScreen, p_9_16, p_1_1, p_16_9 };

template <>
struct RawValueTable<SelectionPresetType> {
  static constexpr std::array<std::pair<SelectionPresetType, std::string_view>, 5> cases{{
      {SelectionPresetType::freeform, "freeform"},
      {SelectionPresetType::fullScreen, "fullScreen"},
      {SelectionPresetType::p_9_16, "p_9_16"},
      {SelectionPresetType::p_1_1, "p_1_1"},
      {SelectionPresetType::p_16_9, "p_16_9"},
  }};
};

}  // namespace kelvo
