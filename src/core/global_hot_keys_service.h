#pragma once

#include <functional>

namespace kelvo {

// The system-wide hot keys of the stored shortcuts. Container key
// `globalHotKeysService`.
class GlobalHotKeysService {
 public:
  // Called on the main thread when its hot key is pressed.
  using HotKeyAction = std::function<void()>;

  virtual ~GlobalHotKeysService() = default;

  // The six actions the start-up service hands in (the full-screen capture
  // is handled inside the service).
  virtual void setScreenCaptureHotKeyTapEvent(HotKeyAction action) = 0;
  virtual void setWindowCaptureHotKeyTapEvent(HotKeyAction action) = 0;
  virtual void setWindowRecordHotKeyTapEvent(HotKeyAction action) = 0;
  // Called for the first press only; presses within the next 0.2 s are
  // ignored.
  virtual void setToggleMenuBarHotKeyTapEvent(HotKeyAction action) = 0;
  virtual void setCapturePreviousAreaHotKeyTapEvent(HotKeyAction action) = 0;
  virtual void setSelectScreenAreaTapEvent(HotKeyAction action) = 0;

  // True while the hot keys are registered.
  virtual bool hotKeysEnabled() const = 0;
  // Drops the current hot keys and registers them again from the stored
  // shortcuts; a shortcut without a stored combination gets none.
  virtual void registerHotKeys() = 0;
  // Drops every hot key, so that pressing a combination while the user edits
  // shortcuts (or has the gear menu open) starts nothing; registerHotKeys()
  // brings them back. A service that never registers has nothing to drop.
  virtual void unregisterHotKeys() {}
};

}  // namespace kelvo
