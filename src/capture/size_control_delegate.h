#pragma once

#include "core/selection_preset_type.h"

namespace kelvo {

// What the size control reports; the capture scene adopts it.
class SizeControlDelegate {
 public:
  virtual ~SizeControlDelegate() = default;

  // The user chose a preset in the presets menu.
  virtual void sizeControlDidSelectPreset(SelectionPresetType preset) = 0;
};

}  // namespace kelvo
