#pragma once

#include "core/previous_selection_service.h"

namespace kelvo {

// The last completed area selection, kept in memory only: absent after
// every launch until the first selection completes.
class PreviousSelectionManager final : public PreviousSelectionService {
 public:
  std::optional<QRectF> previousSelectionRect() const override { return previousSelectionRect_; }
  void setPreviousSelectionRect(const std::optional<QRectF>& rect) override { previousSelectionRect_ = rect; }
  std::optional<Screen> previousSelectionScreen() const override { return previousSelectionScreen_; }
  void setPreviousSelectionScreen(const std::optional<Screen>& screen) override { previousSelectionScreen_ = screen; }

 private:
  std::optional<QRectF> previousSelectionRect_;
  std::optional<Screen> previousSelectionScreen_;
};

}  // namespace kelvo
