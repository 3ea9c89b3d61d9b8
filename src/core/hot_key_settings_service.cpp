#include "core/hot_key_settings_service.h"

#include <QStringList>

namespace kelvo {

std::optional<QString> HotKeySettingsService::shortcutDescription(ShortcutKey key) const {
  const std::optional<KeyCombo> combo = shortcut(key);
  if (!combo) return std::nullopt;
  QStringList parts;
  for (ShortcutModifier modifier : shortcut_modifier::orderedModifiers(combo->modifiers())) {
    parts << shortcut_modifier::glyph(modifier);
  }
  const std::optional<HotKeyChar> named = combo->key();
  parts << (named ? rawValue(*named) : QStringLiteral("?"));
  return parts.join(QStringLiteral(" + "));
}

std::optional<QString> HotKeySettingsService::shortcutWords(ShortcutKey key) const {
  std::optional<QString> text = shortcutDescription(key);
  if (!text) return std::nullopt;
  text->remove(u' ');
  text->replace(QString::fromUtf8("\u2318"), QStringLiteral("Cmd"));
  text->replace(QString::fromUtf8("\u2325"), QStringLiteral("Option"));
  text->replace(QString::fromUtf8("\u2303"), QStringLiteral("Ctrl"));
  text->replace(QString::fromUtf8("\u21E7"), QStringLiteral("Shift"));
  return text;
}

QString HotKeySettingsService::titleWithShortcut(ShortcutKey key, const QString& title) const {
  const std::optional<QString> words = shortcutWords(key);
  if (!words) return title;
  return QStringLiteral("%1 (%2)").arg(title, capitalized(*words));
}

QString capitalized(const QString& text) {
  QString result;
  result.reserve(text.size());
  bool wordStart = true;
  for (const QChar character : text) {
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
