/*
 * Turns the stored shortcuts into live hot keys and runs an action on each press. Registering
 * drops the keys held so far, reads the shortcut of seven actions and makes a HotKey for each one
 * that has a combination. Six of them call actions set from outside, one of these throttled by a
 * timer, while the full-screen one starts a screenshot and passes its file to the share service.
 * The timer and screenshot callbacks check a shared lifetime token before they touch the manager.
 */
#include "hotkeys/global_hot_keys_manager.h"

#include "core/alerts_presenter.h"
#include "core/hot_key_settings_service.h"
#include "core/screen_capture.h"
#include "core/screenshot_errors.h"
#include "core/service_keys.h"
#include "core/share_service.h"

namespace kelvo {

GlobalHotKeysManager::GlobalHotKeysManager(Container& container, FullScreenshot takeFullScreenshot)
    : settings_(service_keys::hotkeySettingsService, container),
      shareService_(service_keys::shareService, container),
      alertPresenterService_(service_keys::alertsPresenterService, container),
      takeFullScreenshot_(std::move(takeFullScreenshot)) {
  // The keys are live before an action has been set. This works because the handlers look at the
  // action when the key is pressed, not now.
  registerHotKeys();
}

GlobalHotKeysManager::~GlobalHotKeysManager() = default;

// Maps an action to the member that owns its hot key, or null for an action without a global one.
// Registering and unregistering dereference the result unchecked, so an action added to their
// lists needs a case here too.
std::unique_ptr<HotKey>* GlobalHotKeysManager::field(ShortcutKey key) {
  switch (key) {
    case ShortcutKey::selectShortcut: return &screenCaptureHotKey_;
    case ShortcutKey::takeFullScreenScreenshot: return &fullScreenCaptureHotKey_;
    case ShortcutKey::captureWindow: return &windowCaptureHotKey_;
    case ShortcutKey::recordWindow: return &windowRecordHotKey_;
    case ShortcutKey::toggleMenuBar: return &toggleMenuBarHotKey_;
    case ShortcutKey::capturePreviousArea: return &capturePreviousSelectionHotKey_;
    case ShortcutKey::selectScreenArea: return &selectScreenAreaHotKey_;
    default: return nullptr;
  }
}

const HotKey* GlobalHotKeysManager::hotKey(ShortcutKey key) const {
  // The cast only lets the const getter share the lookup; nothing is changed through it.
  const std::unique_ptr<HotKey>* held = const_cast<GlobalHotKeysManager*>(this)->field(key);
  return held ? held->get() : nullptr;
}

void GlobalHotKeysManager::registerHotKeys() {
  // The loop below skips actions without a combination, so without this step a shortcut cleared in
  // the settings would keep its old hot key.
  unregisterHotKeys();
  // An action that is not set when its key is pressed is skipped.
  const auto run = [](const HotKeyAction& action) {
    // Holds a reference to the action member, not a copy, so an action set or replaced after
    // registration is the one that runs. Pass `run` members only: a temporary would be gone by the
    // time of the press.
    return [&action] {
      if (action) action();
    };
  };
  const std::pair<ShortcutKey, HotKey::Handler> rows[] = {
      {ShortcutKey::selectShortcut, run(screenCaptureHotKeyTapEvent_)},
      {ShortcutKey::takeFullScreenScreenshot, [this] { fullScreenCapturePressed(); }},
      {ShortcutKey::captureWindow, run(windowCaptureHotKeyTapEvent_)},
      {ShortcutKey::recordWindow, run(windowRecordHotKeyTapEvent_)},
      {ShortcutKey::toggleMenuBar, [this] { toggleMenuBarPressed(); }},
      {ShortcutKey::capturePreviousArea, run(capturePreviousAreaHotKeyTapEvent_)},
      {ShortcutKey::selectScreenArea, run(selectScreenAreaTapEvent_)},
  };
  // In this order: of two rows with the same combination, the later one
  // takes it.
  for (const auto& [key, handler] : rows) {
    const std::optional<KeyCombo> combo = settings_->shortcut(key);
    if (!combo) continue;
    *field(key) = std::make_unique<HotKey>(*combo, handler);
  }
  // Says that registration has run, not that a key is held: it is true even if no action has a
  // shortcut.
  hotKeysEnabled_ = true;
}

void GlobalHotKeysManager::unregisterHotKeys() {
  for (ShortcutKey key : {ShortcutKey::selectShortcut, ShortcutKey::takeFullScreenScreenshot, ShortcutKey::captureWindow,
                          ShortcutKey::recordWindow, ShortcutKey::toggleMenuBar, ShortcutKey::capturePreviousArea,
                          ShortcutKey::selectScreenArea}) {
    field(key)->reset();
  }
  hotKeysEnabled_ = false;
}

void GlobalHotKeysManager::toggleMenuBarPressed() {
  // Throttled: the first press acts at once, presses within the interval
  // are dropped and do not extend it.
  if (toggleMenuBarDebounceTimer_) return;
  if (toggleMenuBarHotKeyTapEvent_) toggleMenuBarHotKeyTapEvent_();
  // The interval starts once the action has returned. With 200 ms, a press 150 ms later is dropped
  // and one 250 ms later acts again.
  auto timer = std::make_unique<QTimer>();
  timer->setSingleShot(true);
  timer->setInterval(toggleMenuBarThrottleMilliseconds);
  QObject::connect(timer.get(), &QTimer::timeout, timer.get(), [this, alive = std::weak_ptr<int>(lifetime_)] {
    if (!alive.lock()) return;
    // Deleted later: this runs inside the timer's own signal.
    toggleMenuBarDebounceTimer_.release()->deleteLater();
  });
  timer->start();
  toggleMenuBarDebounceTimer_ = std::move(timer);
}

void GlobalHotKeysManager::fullScreenCapturePressed() {
  if (!takeFullScreenshot_) return;
  // The result may arrive after the manager is gone, so the token is checked before a member is
  // used.
  takeFullScreenshot_([this, alive = std::weak_ptr<int>(lifetime_)](CaptureResult<ScreenshotData> result) {
    if (!alive.lock()) return;
    if (!result) {
      // No screen under the mouse ends without a word.
      if (const auto* error = result.errorAs<ScreenshotError>();
          error && error->kind == ScreenshotError::Kind::currentScreenNotFound) {
        return;
      }
      alertPresenterService_->presentError(QStringLiteral("Can't capture full screen. Error: ") +
                                           result.errorDescription());
      return;
    }
    const QUrl fileURL = result.value().fileUrl;
    if (fileURL.isEmpty()) return;
    // The share service uploads it, puts the link on the clipboard and
    // tells the user.
    if (shareService_) shareService_->share(std::make_shared<Screenshot>(fileURL));
  });
}

}  // namespace kelvo
