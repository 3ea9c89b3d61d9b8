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

  // The shortcut in glyphs joined by " + " ("⌘ + ⇧ + 1", "⌘ + space",
  // "return"); none without a shortcut.
  std::optional<QString> shortcutDescription(ShortcutKey key) const;
  // The glyph form without spaces and with the modifiers in words
  // ("Cmd+Shift+1"); none without a shortcut.
  std::optional<QString> shortcutWords(ShortcutKey key) const;
  // "title (Cmd+shift+1)": the word form capitalised word by word, in
  // brackets after the title; the title alone without a shortcut.
  QString titleWithShortcut(ShortcutKey key, const QString& title) const;
};

// First letter of each word (runs between spaces, tabs and line ends) upper
// case, the other letters lower case.
QString capitalized(const QString& text);

}  // namespace kelvo
