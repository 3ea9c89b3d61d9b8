#pragma once

#include "core/capture_result.h"
#include "core/global_hot_keys_service.h"
#include "core/hot_key.h"
#include "core/optional_injected.h"
#include "core/screenshot_data.h"
#include "core/shortcut_key.h"
#include "platform/container/container.h"

#include <QTimer>

#include <functional>
#include <memory>

namespace kelvo {

class AlertsPresenterService;
class HotKeySettingsService;
class ShareService;

// The seven system-wide hot keys of the capture actions: area capture,
// full-screen capture, window capture, window recording, the popover toggle,
// the previous selection and the screen-area selection. Six run an action
// the start-up service hands in; the full-screen capture is done here and
// uploaded. Container key `globalHotKeysService`; main thread.
class GlobalHotKeysManager final : public GlobalHotKeysService {
 public:
  // The whole screen under the mouse into a new capture file.
  using FullScreenshot = std::function<void(CaptureCompletion<ScreenshotData> completion)>;

  // The presses of the popover toggle within this time of an acted-on one
  // are dropped.
  static constexpr int toggleMenuBarThrottleMilliseconds = 200;

  // Takes `hotkeySettingsService` and `alertsPresenterService` from
  // `container` now, `shareService` on first use; `takeFullScreenshot` is
  // the capture session's screenshot writer. Registers the hot keys.
  GlobalHotKeysManager(Container& container, FullScreenshot takeFullScreenshot);
  ~GlobalHotKeysManager() override;

  void setScreenCaptureHotKeyTapEvent(HotKeyAction action) override { screenCaptureHotKeyTapEvent_ = std::move(action); }
  void setWindowCaptureHotKeyTapEvent(HotKeyAction action) override { windowCaptureHotKeyTapEvent_ = std::move(action); }
  void setWindowRecordHotKeyTapEvent(HotKeyAction action) override { windowRecordHotKeyTapEvent_ = std::move(action); }
  void setToggleMenuBarHotKeyTapEvent(HotKeyAction action) override { toggleMenuBarHotKeyTapEvent_ = std::move(action); }
  void setCapturePreviousAreaHotKeyTapEvent(HotKeyAction action) override {
    capturePreviousAreaHotKeyTapEvent_ = std::move(action);
  }
  void setSelectScreenAreaTapEvent(HotKeyAction action) override { selectScreenAreaTapEvent_ = std::move(action); }

  bool hotKeysEnabled() const override { return hotKeysEnabled_; }
  void registerHotKeys() override;
  void unregisterHotKeys() override;

  // The hot key held for an action's row, or null (for tests and the
  // settings pane's display).
  const HotKey* hotKey(ShortcutKey key) const;
  // Whether a press of the popover toggle is being throttled.
  bool isToggleMenuBarThrottled() const { return toggleMenuBarDebounceTimer_ != nullptr; }

 private:
  void toggleMenuBarPressed();
  void fullScreenCapturePressed();
  std::unique_ptr<HotKey>* field(ShortcutKey key);

  Injected<HotKeySettingsService> settings_;
  OptionalInjected<ShareService> shareService_;
  Injected<AlertsPresenterService> alertPresenterService_;
  FullScreenshot takeFullScreenshot_;

  std::unique_ptr<HotKey> screenCaptureHotKey_;
  std::unique_ptr<HotKey> windowCaptureHotKey_;
  std::unique_ptr<HotKey> windowRecordHotKey_;
  std::unique_ptr<HotKey> toggleMenuBarHotKey_;
  std::unique_ptr<HotKey> fullScreenCaptureHotKey_;
  std::unique_ptr<HotKey> capturePreviousSelectionHotKey_;
  std::unique_ptr<HotKey> selectScreenAreaHotKey_;

  HotKeyAction screenCaptureHotKeyTapEvent_;
  HotKeyAction windowCaptureHotKeyTapEvent_;
  HotKeyAction windowRecordHotKeyTapEvent_;
  HotKeyAction toggleMenuBarHotKeyTapEvent_;
  HotKeyAction capturePreviousAreaHotKeyTapEvent_;
  HotKeyAction selectScreenAreaTapEvent_;

  std::unique_ptr<QTimer> toggleMenuBarDebounceTimer_;
  bool hotKeysEnabled_ = false;
  // Handlers hold this weakly, so they never act on a manager that is gone.
  std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};

}  // namespace kelvo
