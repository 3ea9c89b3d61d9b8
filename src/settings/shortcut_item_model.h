#pragma once

#include "core/shortcut_key.h"

namespace kelvo {

// One row of the shortcuts pane: its tag (unique in the pane) and action.
struct ShortcutItemModel {
  int tag = 0;
  ShortcutKey shortcutKey = ShortcutKey::selectShortcut;

  bool operator==(const ShortcutItemModel&) const = default;
};

}  // namespace kelvo
