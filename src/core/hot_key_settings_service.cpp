/*
 * Turns a stored key combination into display text. The combination comes from the virtual
 * shortcut(), and its absence travels up as none until titleWithShortcut falls back to the bare
 * title.
 */
#include "core/hot_key_settings_service.h"

#include "core/menu_item_with_shortcut_helper.h"

namespace kelvo {

std::optional<QString> HotKeySettingsService::shortcutDescription(ShortcutKey key) const {
  const std::optional<KeyCombo> combo = shortcut(key);
  if (!combo) return std::nullopt;
  return MenuItemWithShortcutHelper::nativeText(*combo);
}

std::optional<QString> HotKeySettingsService::shortcutWords(ShortcutKey key) const { return shortcutDescription(key); }

QString HotKeySettingsService::titleWithShortcut(ShortcutKey key, const QString& title) const {
  const std::optional<QString> words = shortcutWords(key);
  if (!words) return title;
  // Both texts go in with one arg() call, so a "%2" inside the title stays as typed instead of
  // being replaced.
  return QStringLiteral("%1 (%2)").arg(title, *words);
}

QString capitalized(const QString& text) {
  QString result;
  result.reserve(text.size());
  bool wordStart = true;
  for (const QChar character : text) {
    // Only these four characters end a word: "re-do it" becomes "Re-do It".
    const bool separator = character == u' ' || character == u'\t' || character == u'\n' || character == u'\r';
    if (separator) {
      result += character;
      wordStart = true;
      continue;
    }
    result += wordStart ? character.toUpper() : character.toLower();
    wordStart = false;
  }
  return result;
}

}  // namespace kelvo
