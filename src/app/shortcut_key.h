#pragma once

#include "app/raw_value.h"

namespace kelvo {

// The shortcut actions; each keeps its key combination in the user defaults
// under its raw value (the case name). Listed here are the actions the
// application core itself uses; the shortcut store adds the others in their
// places.
enum class ShortcutKey {
  selectShortcut,
  toggleMenuBar,
  captureWindow,
  recordWindow,
  capturePreviousArea,
  selectScreenArea,
  takeFullScreenScreenshot,
};

template <>
struct RawValueTable<ShortcutKey> {
  static constexpr std::array<std::pair<ShortcutKey, std::string_view>, 7> cases{{
      {ShortcutKey::selectShortcut, "selectShortcut"},
      {ShortcutKey::toggleMenuBar, "toggleMenuBar"},
      {ShortcutKey::captureWindow, "captureWindow"},
      {ShortcutKey::recordWindow, "recordWindow"},
      {ShortcutKey::capturePreviousArea, "capturePreviousArea"},
      {ShortcutKey::selectScreenArea, "selectScreenArea"},
      {ShortcutKey::takeFullScreenScreenshot, "takeFullScreenScreenshot"},
  }};
};

}  // namespace kelvo
