#pragma once

#include "core/key_combo.h"
#include "core/shortcut_key.h"

#include <QString>

#include <optional>

namespace kelvo {

// The stored key combination of every shortcut action, kept in the standard
// user defaults under the action's raw value. Container key
// `hotkeySettingsService`.
class HotKeySettingsService {
 public:
  virtual ~HotKeySettingsService() = default;

  // The combination stored for the action; none when nothing is stored or
  // the stored entry cannot be decoded (logged).
  virtual std::optional<KeyCombo> shortcut(ShortcutKey key) const = 0;

  // Stores the combination, or removes the stored one for none. Posts
  // nothing: the writer posts "hotKeysSettingsWereUpdated" itself. A store
  // that cannot be written leaves it unchanged.
  virtual void setShortcut(const std::optional<KeyCombo>& combo, ShortcutKey key) {
    (void)combo;
    (void)key;
  }

  // Writes the default combination of each action once; later calls change
  // nothing.
  virtual void writeInitialShortcuts() = 0;

  // The shortcut as this desktop writes combinations ("Ctrl+Shift+1",
  // "Return"); none without a shortcut.
  std::optional<QString> shortcutDescription(ShortcutKey key) const;
  // The same text, for hints inside other texts; none without a shortcut.
  std::optional<QString> shortcutWords(ShortcutKey key) const;
  // "title (Ctrl+C)": the shortcut's text in brackets after the title; the
  // title alone without a shortcut.
  QString titleWithShortcut(ShortcutKey key, const QString& title) const;
};

// First letter of each word (runs between spaces, tabs and line ends) upper
// case, the other letters lower case.
QString capitalized(const QString& text);

}  // namespace kelvo
