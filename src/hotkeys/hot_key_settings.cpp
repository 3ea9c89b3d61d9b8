/*
 * Keeps one key combination per action in the user defaults, as a JSON archive under the action's
 * raw value. Reading tells a missing value, which silently means no shortcut, from a broken one,
 * which means the same but is logged and reported. Writing the initial shortcuts walks a list of
 * one-time flags, each of which fills in only those of its actions that read as having no
 * shortcut.
 */
#include "hotkeys/hot_key_settings.h"

#include "core/localized_error.h"
#include "platform/crashreports/crash_reporter.h"
#include "platform/defaults/user_defaults.h"
#include "platform/logging/log.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace kelvo {
namespace {

void reportDecodingError(ShortcutKey key, const QString& description) {
  Log::error(QStringLiteral("Error decoding shortcut: \"%1\". Error: \"%2\"").arg(rawValue(key), description));
  CrashReporter::recordError(QStringLiteral("HotKeySettings"), 0, description);
}

}  // namespace

// The first flag covers every action, so in an empty store it writes all the defaults and the
// later flags find them present. The later flags matter where the first is already set: they reach
// actions that it did not fill in then. An action may be listed twice, as selectHoveredItem is
// under _2 and _4, and then gets a second chance at its default.
const std::vector<HotKeySettings::DefaultsFlag>& HotKeySettings::defaultsFlags() {
  using K = ShortcutKey;
  static const std::vector<DefaultsFlag> flags{
      {QStringLiteral("HotKeySettings.initialShortcutsWritten"), allCases<ShortcutKey>()},
      {QStringLiteral("HotKeySettings.initialShortcutsWritten_2"),
       {K::editHoveredItem, K::copyHoveredItem, K::deleteHoveredItem, K::selectHoveredItem, K::selectAllVisibleItems,
        K::deleteSelectedItems, K::pasteFromPasteboardToItems}},
      {QStringLiteral("HotKeySettings.initialShortcutsWritten_3"), {K::obfuscateEmails}},
      {QStringLiteral("HotKeySettings.initialShortcutsWritten_4"), {K::selectHoveredItem}},
      {QStringLiteral("HotKeySettings.initialShortcutsWritten_5"), {K::selectScreenArea}},
  };
  return flags;
}

HotKeySettings::HotKeySettings(UserDefaults& userDefaults) : userDefaults_(userDefaults) {}

std::optional<KeyCombo> HotKeySettings::shortcut(ShortcutKey key) const {
  // Nothing stored, or a value that is not data: no shortcut, silently.
  const std::optional<QByteArray> data = userDefaults_.dataForKey(rawValue(key));
  if (!data) return std::nullopt;
  QJsonParseError parseError;
  const QJsonDocument archive = QJsonDocument::fromJson(*data, &parseError);
  // Valid JSON may still be an array, which has no parser message; hence the two texts below.
  if (parseError.error != QJsonParseError::NoError || !archive.isObject()) {
    reportDecodingError(key, parseError.error != QJsonParseError::NoError
                                 ? QStringLiteral("The data couldn't be read because it isn't in the correct format: ") +
                                       parseError.errorString()
                                 : QStringLiteral("The data couldn't be read because it isn't in the correct format."));
    return std::nullopt;
  }
  if (std::optional<KeyCombo> combo = KeyCombo::fromArchive(*data)) return combo;
  // An archive, but not of a key combination.
  reportDecodingError(key, TextError(QStringLiteral("Can't decode shortcut: ") + rawValue(key)).localizedDescription());
  return std::nullopt;
}

void HotKeySettings::setShortcut(const std::optional<KeyCombo>& combo, ShortcutKey key) {
  if (!combo) {
    userDefaults_.remove(rawValue(key));
    return;
  }
  userDefaults_.setData(rawValue(key), combo->archived());
}

void HotKeySettings::writeInitialShortcuts() {
  for (const DefaultsFlag& flag : defaultsFlags()) writeDefaults(flag.key, flag.actions);
}

void HotKeySettings::writeDefaults(const QString& flagKey, const std::vector<ShortcutKey>& actions) {
  if (userDefaults_.boolForKey(flagKey).value_or(false)) return;
  for (ShortcutKey action : actions) {
    const std::optional<KeyCombo> byDefault = shortcut_key::defaultKeyCombo(action);
    // A broken entry also reads as no shortcut, so it is replaced by the default here.
    if (byDefault && !shortcut(action)) setShortcut(byDefault, action);
  }
  // Set last, and even if nothing was written. A run cut short is repeated without touching the
  // shortcuts already stored, and a shortcut the user removes afterwards is not brought back by
  // this flag.
  userDefaults_.setBool(flagKey, true);
}

}  // namespace kelvo
