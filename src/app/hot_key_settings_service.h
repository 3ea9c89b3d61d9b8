#pragma once

#include "app/key_combo.h"
#include "app/shortcut_key.h"

#include <optional>

namespace kelvo {

// The stored key combination of every shortcut action, kept in the standard
// user defaults under the action's raw value.
class HotKeySettingsService {
 public:
  virtual ~HotKeySettingsService() = default;

  // The combination stored for the action; none when nothing is stored or
  // the stored entry cannot be decoded (logged).
  virtual std::optional<KeyCombo> shortcut(ShortcutKey key) const = 0;

  // Writes the default combination of each action once; later calls change
  // nothing.
  virtual void writeInitialShortcuts() = 0;
};

}  // namespace kelvo
