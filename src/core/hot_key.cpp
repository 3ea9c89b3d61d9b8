/*
 * Ties a hot key's registration with HotKeysController to the object's lifetime: the other
 * constructors delegate to the first, which registers, and the destructor tells the controller.
 */
#include "core/hot_key.h"

#include "core/hot_keys_controller.h"

namespace kelvo {

HotKey::HotKey(KeyCombo keyCombo, Handler keyDownHandler, Handler keyUpHandler)
    : identifier_(QUuid::createUuid()),
      keyCombo_(keyCombo),
      keyDownHandler_(std::move(keyDownHandler)),
      keyUpHandler_(std::move(keyUpHandler)) {
  // Runs after the member initialisers, so the controller is handed an object whose identifier,
  // combination and handlers are set.
  HotKeysController::registerHotKey(*this);
}

HotKey::HotKey(quint32 carbonKeyCode, quint32 carbonModifiers, Handler keyDownHandler, Handler keyUpHandler)
    : HotKey(KeyCombo(carbonKeyCode, carbonModifiers), std::move(keyDownHandler), std::move(keyUpHandler)) {}

HotKey::HotKey(HotKeyChar key, EventModifierFlags modifiers, Handler keyDownHandler, Handler keyUpHandler)
    : HotKey(KeyCombo(key, modifiers), std::move(keyDownHandler), std::move(keyUpHandler)) {}

HotKey::~HotKey() { HotKeysController::hotKeyWillBeDestroyed(*this); }

}  // namespace kelvo
