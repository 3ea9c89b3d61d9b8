#pragma once

#include "core/hot_key_settings_service.h"

#include <QString>

#include <vector>

namespace kelvo {

class UserDefaults;

// The shortcut store: one archived KeyCombo per action under the action's
// raw value, and five one-time flags that write the defaults of the actions
// each release added. Main thread.
class HotKeySettings final : public HotKeySettingsService {
 public:
  // The flags in the order they are applied, each with its actions.
  struct DefaultsFlag {
    QString key;
    std::vector<ShortcutKey> actions;
  };
  static const std::vector<DefaultsFlag>& defaultsFlags();

  explicit HotKeySettings(UserDefaults& userDefaults);

  std::optional<KeyCombo> shortcut(ShortcutKey key) const override;
  void setShortcut(const std::optional<KeyCombo>& combo, ShortcutKey key) override;
  void writeInitialShortcuts() override;
  // Unless the flag is already true: writes the default of every listed
  // action that has one and reads no shortcut, then sets the flag.
  void writeDefaults(const QString& flagKey, const std::vector<ShortcutKey>& actions);

 private:
  UserDefaults& userDefaults_;
};

}  // namespace kelvo
