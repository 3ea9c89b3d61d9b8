/*
 * Turns key presses in the stored Carbon encoding into editor actions through a flat list of
 * combinations. registerHotKeys fills the list, digits first and then the shortcuts read from the
 * settings service; handleKeyPress converts a press in the same way and runs the match. A settings
 * notification empties the list, fills it again and has the menu rebuilt. Stored actions look up
 * the delegate when they run, so one cleared later simply makes them do nothing.
 */
#include "editor/annotations_hot_keys_manager.h"

#include "core/hot_key_settings_service.h"
#include "core/raw_value.h"
#include "platform/logging/log.h"
#include "platform/notificationcenter/notification_center.h"

#include <algorithm>

namespace kelvo {

QString HotKeyCombination::description() const {
  QString glyphs;
  for (ShortcutModifier modifier : shortcut_modifier::orderedModifiers(modifiers)) glyphs += shortcut_modifier::glyph(modifier);
  // The three values go in with a single arg call, so a percent sign in keyChar is not taken for a
  // placeholder.
  return QStringLiteral("Virtual code: %1. Keychar: %2. Modifiers: %3")
      .arg(QString(rawValue(virtualCode)),
           keyChar.value_or(QString()), glyphs);
}

// A later event takes over the slot of an equal combination, so the order of registration settles
// conflicts: a tool stored on plain 1 replaces the first colour's key.
void HotKeyEventsManager::insert(HotKeyEvent event) {
  auto same = std::find_if(hotKeyEvents_.begin(), hotKeyEvents_.end(),
                           [&](const HotKeyEvent& stored) { return stored.combination == event.combination; });
  if (same != hotKeyEvents_.end()) *same = std::move(event);
  else hotKeyEvents_.push_back(std::move(event));
}

bool HotKeyEventsManager::contains(const HotKeyCombination& combination) const {
  return std::any_of(hotKeyEvents_.begin(), hotKeyEvents_.end(),
                     [&](const HotKeyEvent& stored) { return stored.combination == combination; });
}

void HotKeyEventsManager::handle(const HotKeyEvent& event) const {
  for (const HotKeyEvent& stored : hotKeyEvents_) {
    if (stored.combination == event.combination) {
      // A copy: the action may refill the set.
      const auto action = stored.action;
      if (action) action();
      // Stops at once: the action may have refilled the vector, which would leave the loop's
      // iterators dangling.
      return;
    }
  }
  Log::debug(QStringLiteral("Unknown hotKey = %1").arg(event.combination.description()));
}

AnnotationsHotKeysManager::AnnotationsHotKeysManager(std::shared_ptr<HotKeySettingsService> hotkeysSettings)
    : hotkeysSettings_(std::move(hotkeysSettings)) {}

AnnotationsHotKeysManager::~AnnotationsHotKeysManager() {
  observation_.reset();
  // Expires the weak pointers held by the observer and the stored actions, so a callback that
  // outlives the manager returns before it touches this.
  alive_.reset();
}

void AnnotationsHotKeysManager::observeSettings() {
  // registerHotKeys runs again on a settings change; without this guard it would replace the
  // observation from inside its own notification.
  if (observation_) return;
  observation_ = NotificationCenter::defaultCenter().addObserver(
      notifications::hotKeysSettingsWereUpdated, [alive = std::weak_ptr<int>(alive_), this](const Notification&) {
        if (alive.lock()) hotKeysSettingsWereUpdated();
      });
}

// Without a settings service, a stored combo or a HotKeyChar for its key code, the shortcut gets
// no entry and nothing reports it.
void AnnotationsHotKeysManager::add(ShortcutKey key, std::function<void(AnnotationsHotKeysManagerDelegate&)> action) {
  if (!hotkeysSettings_) return;
  const std::optional<KeyCombo> combo = hotkeysSettings_->shortcut(key);
  if (!combo) return;
  const std::optional<HotKeyChar> virtualCode = hot_key_char::fromCarbonKeyCode(combo->carbonKeyCode);
  if (!virtualCode) return;
  HotKeyCombination combination{*virtualCode, std::nullopt, carbonToCocoaModifiers(combo->carbonModifiers)};
  hotKeysManager_.insert({combination, [alive = std::weak_ptr<int>(alive_), this, action] {
                            // alive is tested first, since reading delegate already goes through
                            // this.
                            if (!alive.lock() || delegate == nullptr) return;
                            action(*delegate);
                          }});
}

void AnnotationsHotKeysManager::registerHotKeys() {
  // Comes before the delegate check, so a manager registered without a delegate still fills its
  // list on the next settings change if it has one by then.
  observeSettings();
  if (delegate == nullptr) return;
  const std::weak_ptr<int> alive = alive_;
  // The digits 1 to 9 pick the colours by position.
  for (int index = 0; index < delegate->annotationColorsCount(); ++index) {
    const std::optional<HotKeyChar> digit = hot_key_char::fromName(QString::number(index + 1));
    // Index 0 gets the key 1 and index 8 the key 9; index 9 would need a 10, so the tenth colour
    // and those after it have no key.
    if (!digit || index + 1 > 9) continue;
    hotKeysManager_.insert({HotKeyCombination{*digit, std::nullopt, {}}, [alive, this, index] {
                              if (alive.lock() && delegate) delegate->selectColorAtIndex(index);
                            }});
  }
  const std::pair<ShortcutKey, AnnotationMode> tools[] = {
      {ShortcutKey::annotationTypeArrow, AnnotationMode::arrow},
      {ShortcutKey::annotationTypeRectangle, AnnotationMode::rectangle},
      {ShortcutKey::annotationTypePen, AnnotationMode::pen},
      {ShortcutKey::annotationTypeText, AnnotationMode::text},
      {ShortcutKey::annotationTypeObfuscate, AnnotationMode::credentials},
      {ShortcutKey::annotationTypeHightlight, AnnotationMode::highlight},
      {ShortcutKey::annotationTypeNumber, AnnotationMode::number},
  };
  for (const auto& [key, mode] : tools) {
    add(key, [mode](AnnotationsHotKeysManagerDelegate& editor) { editor.selectToolFromShortcut(mode); });
  }
  add(ShortcutKey::undoAnnotation, [](AnnotationsHotKeysManagerDelegate& editor) { editor.undoFromShortcut(); });
  add(ShortcutKey::redoAnnotation, [](AnnotationsHotKeysManagerDelegate& editor) { editor.redoFromShortcut(); });
  add(ShortcutKey::deleteAnnotation, [](AnnotationsHotKeysManagerDelegate& editor) { editor.deleteSelectedAnnotation(); });
  add(ShortcutKey::copyToPasteboard, [](AnnotationsHotKeysManagerDelegate& editor) { editor.copyImageFromShortcut(); });
  add(ShortcutKey::closeImageEditorWindowWithoutSaving,
      [](AnnotationsHotKeysManagerDelegate& editor) { editor.closeWithoutSaving(); });
  add(ShortcutKey::closeImageEditorWindow, [](AnnotationsHotKeysManagerDelegate& editor) { editor.closeFromShortcut(false); });
  add(ShortcutKey::closeImageEditorWindowAndSave,
      [](AnnotationsHotKeysManagerDelegate& editor) { editor.closeFromShortcut(true); });
  add(ShortcutKey::copyText, [](AnnotationsHotKeysManagerDelegate& editor) { editor.copyTextFromShortcut(); });
  add(ShortcutKey::obfuscateEmails, [](AnnotationsHotKeysManagerDelegate& editor) { editor.toggleEmailsRedaction(); });
}

void AnnotationsHotKeysManager::hotKeysSettingsWereUpdated() {
  // insert replaces only equal combinations, so without clearing, a tool moved to another key
  // would answer to the old one as well.
  hotKeysManager_.clear();
  registerHotKeys();
  if (delegate) delegate->setupAnnotationMenu();
}

// Asks contains first because handle returns nothing and merely logs a miss. True means an entry
// matched, even if its action then did nothing for want of a delegate.
bool AnnotationsHotKeysManager::handleKeyPress(quint32 carbonKeyCode, quint32 carbonModifiers) {
  const std::optional<HotKeyChar> key = hot_key_char::fromCarbonKeyCode(carbonKeyCode);
  if (!key) return false;
  const HotKeyCombination combination{*key, std::nullopt, carbonToCocoaModifiers(carbonModifiers)};
  if (!hotKeysManager_.contains(combination)) return false;
  hotKeysManager_.handle({combination, {}});
  return true;
}

}  // namespace kelvo
