#pragma once

#include "core/key_combo.h"

#include <QUuid>

#include <functional>

namespace kelvo {

// One system-wide keyboard shortcut. While the object lives, pressing its
// combination anywhere on the desktop runs `keyDownHandler` and releasing it
// runs `keyUpHandler`, whichever window has the focus. Creating a hot key
// registers it; destroying it unregisters it, so holders drop a hot key by
// resetting the pointer that owns it:
//
//   std::unique_ptr<HotKey> escapeHotKey_ =
//       std::make_unique<HotKey>(HotKeyChar::escape, EventModifierFlags{}, [this] { cancel(); });
//   ...
//   escapeHotKey_.reset();  // Escape is free again
//
// A newer hot key with the same combination replaces an older one: the older
// object stays, keeps its handlers, but never fires again. A combination the
// desktop refuses (another program holds it, or the keyboard has no such key)
// is recorded as an error; creating the hot key still succeeds, it just never
// fires.
//
// Main thread only. Handlers run on the main thread; a handler may destroy
// its own hot key.
class HotKey {
 public:
  using Handler = std::function<void()>;

  explicit HotKey(KeyCombo keyCombo, Handler keyDownHandler = {}, Handler keyUpHandler = {});
  // `carbonKeyCode`/`carbonModifiers` as stored combinations keep them.
  HotKey(quint32 carbonKeyCode, quint32 carbonModifiers, Handler keyDownHandler = {}, Handler keyUpHandler = {});
  HotKey(HotKeyChar key, EventModifierFlags modifiers, Handler keyDownHandler = {}, Handler keyUpHandler = {});
  ~HotKey();

  HotKey(const HotKey&) = delete;
  HotKey& operator=(const HotKey&) = delete;

  const QUuid& identifier() const { return identifier_; }
  const KeyCombo& keyCombo() const { return keyCombo_; }

  const Handler& keyDownHandler() const { return keyDownHandler_; }
  void setKeyDownHandler(Handler handler) { keyDownHandler_ = std::move(handler); }
  const Handler& keyUpHandler() const { return keyUpHandler_; }
  void setKeyUpHandler(Handler handler) { keyUpHandler_ = std::move(handler); }

  // While paused, neither handler runs (the combination stays held).
  bool isPaused() const { return isPaused_; }
  void setPaused(bool paused) { isPaused_ = paused; }

 private:
  QUuid identifier_;
  KeyCombo keyCombo_;
  Handler keyDownHandler_;
  Handler keyUpHandler_;
  bool isPaused_ = false;
};

}  // namespace kelvo
