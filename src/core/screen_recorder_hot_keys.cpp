/*
 * Ties three global hot keys to the life of a recording. The start event looks up the stored
 * combinations and registers them with the handlers set at that moment, so handlers have to be in
 * place before it arrives. The finish, failure and interruption events, and the destructor, all
 * drop the registrations through the same call.
 */
#include "core/screen_recorder_hot_keys.h"

#include "core/hot_key_settings_service.h"
#include "core/shortcut_key.h"

namespace kelvo {

ScreenRecorderHotKeys::ScreenRecorderHotKeys(std::shared_ptr<HotKeySettingsService> hotKeysSettings,
                                             RegisterHotKey registerHotKey)
    : hotKeysSettings_(std::move(hotKeysSettings)), registerHotKey_(std::move(registerHotKey)) {}

ScreenRecorderHotKeys::~ScreenRecorderHotKeys() { unregisterHotKeys(); }

void ScreenRecorderHotKeys::registerHotKeys() {
  if (!hotKeysSettings_ || !registerHotKey_) return;
  const struct {
    ShortcutKey key;
    Registration* field;
    const std::function<void()>* handler;
  } rows[] = {
      {ShortcutKey::stopScreencast, &stopScreencastHotkey_, &stopScreencastHandler_},
      {ShortcutKey::stopScreencastAndTrim, &stopAndTrimScreencastHotKey_, &stopAndTrimScreencastHandler_},
      {ShortcutKey::pauseScreencast, &pauseScreencastHotKey_, &pauseScreencastHandler_},
  };
  for (const auto& row : rows) {
    const std::optional<KeyCombo> combo = hotKeysSettings_->shortcut(row.key);
    if (!combo) continue;
    // The previous hot key goes first, so the new one takes the combination.
    row.field->reset();
    *row.field = registerHotKey_(*combo, [handler = *row.handler] {
      // The handler was copied at registration, so a later setter call doesn't reach a hot key
      // already registered; an empty handler makes the press do nothing.
      if (handler) handler();
    });
  }
}

// Resetting an empty registration does nothing, so the destructor may run after an end event has
// already dropped them.
void ScreenRecorderHotKeys::unregisterHotKeys() {
  stopScreencastHotkey_.reset();
  stopAndTrimScreencastHotKey_.reset();
  pauseScreencastHotKey_.reset();
}

int ScreenRecorderHotKeys::registeredCount() const {
  return int(stopScreencastHotkey_ != nullptr) + int(stopAndTrimScreencastHotKey_ != nullptr) +
         int(pauseScreencastHotKey_ != nullptr);
}

void ScreenRecorderHotKeys::screencastDidFail(const QString&) { unregisterHotKeys(); }

void ScreenRecorderHotKeys::screencastDidStart() { registerHotKeys(); }

void ScreenRecorderHotKeys::screencastDidFinish(const Screen&, const ScreencastResult&) { unregisterHotKeys(); }

void ScreenRecorderHotKeys::screencastWasInterrupted(const std::optional<QString>&) { unregisterHotKeys(); }

}  // namespace kelvo
