/*
 * Declares access to two values, a rectangle and a screen. Each has its own setter, so changing
 * both takes two calls, and either may be none.
 */
#pragma once

#include "platform/screen/screen.h"

#include <QRectF>

#include <optional>

namespace kelvo {

// The area selected last. Container key `previousSelectionService`.
class PreviousSelectionService {
 public:
  virtual ~PreviousSelectionService() = default;

  virtual std::optional<QRectF> previousSelectionRect() const = 0;
  virtual void setPreviousSelectionRect(const std::optional<QRectF>& rect) = 0;
  virtual std::optional<Screen> previousSelectionScreen() const = 0;
  virtual void setPreviousSelectionScreen(const std::optional<Screen>& screen) = 0;
};

}  // namespace kelvo
