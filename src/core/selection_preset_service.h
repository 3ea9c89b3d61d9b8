#pragma once

#include "core/selection_preset_type.h"

namespace kelvo {

// The selection preset in force, process-wide. Container key
// `selectionPresetsService`. Main thread.
class SelectionPresetService {
 public:
  virtual ~SelectionPresetService() = default;

  virtual SelectionPresetType currentPresetType() const = 0;
  virtual void setCurrentPresetType(SelectionPresetType type) = 0;
};

}  // namespace kelvo
