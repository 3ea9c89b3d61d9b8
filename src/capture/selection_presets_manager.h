#pragma once

#include "core/selection_preset_service.h"

namespace kelvo {

// Holds the preset in force; freeform when made. The stored
// "selectionPresetType" setting is written by the capture scene and is not
// read back here.
class SelectionPresetsManager final : public SelectionPresetService {
 public:
  SelectionPresetType currentPresetType() const override { return currentPresetType_; }
  void setCurrentPresetType(SelectionPresetType type) override { currentPresetType_ = type; }

 private:
  SelectionPresetType currentPresetType_ = SelectionPresetType::freeform;
};

}  // namespace kelvo
