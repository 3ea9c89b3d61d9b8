/*
 * Grabs key combinations from the X server and turns their key events into calls of one handler.
 * registerHotKey() translates a combination, then creates or shares an entry in grabs_ and adds
 * the holder to it; unregisterHotKey() takes the holder out again. installEventHandler() hooks a
 * filter into Qt's event stream, which passes X events to handleXcbEvent(), and that looks up the
 * same map to find whom to tell. Registering and installing may come in either order, but presses
 * are only noticed once the filter is in place.
 */
#include "platform/hotkeys/hot_key_grabber.h"

#include "platform/hotkeys/key_symbol_table.h"
#include "platform/logging/log.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
// The XKB header names a field `explicit`, which C++ reserves.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace kelvo {
namespace {

constexpr quint32 numLockKeysym = 0xff7f;  // XK_Num_Lock
constexpr quint16 lockMask = XCB_MOD_MASK_LOCK;
// Used when the keymap has no Num Lock key or the server's modifier map can't be read; Mod2 is
// where Num Lock usually sits.
constexpr quint16 defaultNumLockMask = XCB_MOD_MASK_2;

class EventFilter final : public QAbstractNativeEventFilter {
 public:
  explicit EventFilter(HotKeyGrabber& grabber) : grabber_(grabber) {}
  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
    // The type is checked first because `message` points to a different structure on other
    // platforms.
    if (eventType != "xcb_generic_event_t") return false;
    return grabber_.handleXcbEvent(message);
  }

 private:
  HotKeyGrabber& grabber_;
};

struct KeySymbolsDeleter {
  void operator()(xcb_key_symbols_t* symbols) const { xcb_key_symbols_free(symbols); }
};

}  // namespace

HotKeyGrabber::HotKeyGrabber() = default;
HotKeyGrabber::~HotKeyGrabber() = default;

HotKeyGrabber& HotKeyGrabber::shared() {
  static HotKeyGrabber* grabber = new HotKeyGrabber;  // lives for the process, like its event filter
  return *grabber;
}

// Null without a QGuiApplication or when Qt doesn't run on X11. The connection belongs to Qt and
// must not be closed here.
xcb_connection_t* HotKeyGrabber::connection() const {
  auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (!application) return nullptr;
  auto* x11 = application->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->connection() : nullptr;
}

std::vector<quint32> HotKeyGrabber::roots() const {
  std::vector<quint32> result;
  xcb_connection_t* c = connection();
  if (!c) return result;
  for (xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem; xcb_screen_next(&it)) {
    result.push_back(it.data->root);
  }
  return result;
}

std::optional<quint8> HotKeyGrabber::keycode(quint32 carbonKeyCode) {
  const std::optional<quint32> keysym = key_symbol_table::keysym(carbonKeyCode);
  xcb_connection_t* c = connection();
  if (!keysym || !c) return std::nullopt;
  // Read afresh each time: the keymap may have changed since the last grab.
  std::unique_ptr<xcb_key_symbols_t, KeySymbolsDeleter> symbols(xcb_key_symbols_alloc(c));
  if (!symbols) return std::nullopt;
  xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols.get(), *keysym);
  if (!codes) return std::nullopt;
  std::optional<quint8> found;
  // The list ends with XCB_NO_SYMBOL, so that value in first place means no key has the keysym. If
  // several keys have it, only the first is used.
  if (codes[0] != XCB_NO_SYMBOL) found = codes[0];
  std::free(codes);
  return found;
}

// Finds the keycode of Num Lock, then the modifier that this keycode is assigned to. It needs a
// live connection, which the callers of grab() and ungrab() have checked.
quint16 HotKeyGrabber::numLockMask() {
  xcb_connection_t* c = connection();
  const std::optional<quint8> numLock = [&]() -> std::optional<quint8> {
    std::unique_ptr<xcb_key_symbols_t, KeySymbolsDeleter> symbols(xcb_key_symbols_alloc(c));
    if (!symbols) return std::nullopt;
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols.get(), numLockKeysym);
    if (!codes) return std::nullopt;
    std::optional<quint8> first;
    if (codes[0] != XCB_NO_SYMBOL) first = codes[0];
    std::free(codes);
    return first;
  }();
  if (!numLock) return defaultNumLockMask;
  xcb_get_modifier_mapping_reply_t* reply =
      xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr);
  if (!reply) return defaultNumLockMask;
  quint16 mask = defaultNumLockMask;
  const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply);
  const int perModifier = reply->keycodes_per_modifier;
  for (int modifier = 0; modifier < 8; ++modifier) {
    for (int i = 0; i < perModifier; ++i) {
      // The reply is a table of eight rows, one per modifier, with `perModifier` keycodes each.
      // With 4 per row, a match at index 18 lies in row 4 and gives 1 << 4 = 16, the mask of Mod2.
      if (codes[modifier * perModifier + i] == *numLock) mask = quint16(1u << modifier);
    }
  }
  std::free(reply);
  return mask;
}

int HotKeyGrabber::grab(xcb_connection_t* c, quint8 keycode, quint16 modifiers) {
  const quint16 numLock = numLockMask();
  // X compares the modifier state exactly, so a grab for Control alone would miss the key while
  // Caps Lock is on. With Control = 4, Lock = 2 and Num Lock = 16, the four grabs use 4, 6, 20 and
  // 22.
  const quint16 variants[] = {0, lockMask, numLock, quint16(lockMask | numLock)};
  const std::vector<quint32> rootWindows = roots();
  // All requests are sent before any answer is awaited, which saves a round trip to the server for
  // each grab.
  std::vector<xcb_void_cookie_t> cookies;
  for (quint32 root : rootWindows) {
    for (quint16 variant : variants) {
      // The 0 turns owner_events off, so events are reported for the root window; handleXcbEvent()
      // relies on this to recognise them. The async modes keep keyboard and pointer from freezing
      // during the grab.
      cookies.push_back(xcb_grab_key_checked(c, 0, root, quint16(modifiers | variant), keycode, XCB_GRAB_MODE_ASYNC,
                                             XCB_GRAB_MODE_ASYNC));
    }
  }
  int status = 0;
  for (xcb_void_cookie_t cookie : cookies) {
    // Every cookie is checked even after a failure, since each error has to be collected and
    // freed. The first error code is the one returned.
    if (xcb_generic_error_t* error = xcb_request_check(c, cookie)) {
      if (status == 0) status = error->error_code;
      std::free(error);
    }
  }
  // A partial grab would fire in some lock states only: all or nothing.
  if (status != 0) ungrab(c, keycode, modifiers);
  return status;
}

// Has to cover the same lock variants and roots as grab(). Variants that were never obtained do no
// harm: X releases only this client's own grabs.
void HotKeyGrabber::ungrab(xcb_connection_t* c, quint8 keycode, quint16 modifiers) {
  const quint16 numLock = numLockMask();
  const quint16 variants[] = {0, lockMask, numLock, quint16(lockMask | numLock)};
  for (quint32 root : roots()) {
    for (quint16 variant : variants) xcb_ungrab_key(c, keycode, root, quint16(modifiers | variant));
  }
  // These requests are unchecked and would otherwise wait in the output buffer, leaving the key
  // grabbed until something else is sent.
  xcb_flush(c);
}

int HotKeyGrabber::registerHotKey(quint32 carbonKeyCode, quint32 carbonModifiers, quint32 signature, quint32 id,
                                  std::optional<Registration>& registration) {
  registration.reset();
  xcb_connection_t* c = connection();
  if (!c) return noDisplayStatus;
  const std::optional<quint8> code = keycode(carbonKeyCode);
  if (!code) return noKeyStatus;
  const quint16 modifiers = key_symbol_table::xModifiers(carbonModifiers);
  // Creates an entry with zero references when there is none, which is why a failed grab has to
  // erase it again. The reference stays valid because a std::map doesn't move its elements.
  Grab& grabbed = grabs_[{*code, modifiers}];
  // Only the first holder asks the server; later ones share the grab that is already there.
  if (grabbed.references == 0) {
    if (const int status = grab(c, *code, modifiers); status != 0) {
      grabs_.erase({*code, modifiers});
      return status;
    }
  }
  ++grabbed.references;
  grabbed.ids.emplace_back(signature, id);
  // Holds the translated keycode and modifiers, so unregisterHotKey() finds the same entry even if
  // the keymap has changed since.
  registration = Registration{*code, modifiers, signature, id};
  return 0;
}

void HotKeyGrabber::unregisterHotKey(const std::optional<Registration>& registration) {
  if (!registration) return;
  const auto found = grabs_.find({registration->keycode, registration->modifiers});
  if (found == grabs_.end()) return;
  Grab& grabbed = found->second;
  const std::pair<quint32, quint32> id{registration->signature, registration->id};
  const auto held = std::find(grabbed.ids.begin(), grabbed.ids.end(), id);
  // A registration that is not (or no longer) among the grab's holders
  // releases nothing: the key stays with the ones that hold it.
  if (held == grabbed.ids.end()) return;
  // Removes one occurrence only: a pair registered twice needs two calls. The count of references
  // thus stays equal to the length of `ids`.
  grabbed.ids.erase(held);
  if (--grabbed.references > 0) return;
  // The `down` flag goes with the entry, so if the key is still held, its later release matches
  // nothing and is not reported.
  grabs_.erase(found);
  if (xcb_connection_t* c = connection()) ungrab(c, registration->keycode, registration->modifiers);
}

void HotKeyGrabber::enableDetectableAutorepeat() {
  xcb_connection_t* c = connection();
  // XKB has to be negotiated on a connection before other XKB requests are valid there.
  xcb_xkb_use_extension_reply_t* use =
      xcb_xkb_use_extension_reply(c, xcb_xkb_use_extension(c, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION), nullptr);
  const bool supported = use && use->supported;
  std::free(use);
  if (!supported) {
    Log::notice(QStringLiteral("No XKB on this display: a held hot key repeats its press and release"));
    return;
  }
  // Passed both as the mask of flags to change and as their new value, so this flag is switched on
  // and the client's other flags stay untouched.
  constexpr quint32 flag = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
  xcb_xkb_per_client_flags_reply_t* flags = xcb_xkb_per_client_flags_reply(
      c, xcb_xkb_per_client_flags(c, XCB_XKB_ID_USE_CORE_KBD, flag, flag, 0, 0, 0), nullptr);
  // The reply carries the flags now in force, which shows whether the server accepted the change.
  if (!flags || !(flags->value & flag)) {
    Log::notice(QStringLiteral("The display refused detectable autorepeat: a held hot key repeats its press and release"));
  }
  std::free(flags);
}

bool HotKeyGrabber::installEventHandler(EventHandler handler) {
  if (!connection()) return false;
  handler_ = std::move(handler);
  // A later call only replaces the handler; the filter and the autorepeat setting are put in place
  // once.
  if (!filter_) {
    enableDetectableAutorepeat();
    filter_ = std::make_unique<EventFilter>(*this);
    QCoreApplication::instance()->installNativeEventFilter(filter_.get());
  }
  return true;
}

// Answers from the flags that handleXcbEvent() maintains, without asking the server.
bool HotKeyGrabber::isKeyDown() const {
  return std::any_of(grabs_.begin(), grabs_.end(), [](const auto& entry) { return entry.second.down; });
}

bool HotKeyGrabber::handleXcbEvent(const void* message) {
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  // The top bit marks events sent by a client through SendEvent; without it, 0x82 reads as 2, a
  // key press.
  const quint8 type = event->response_type & 0x7f;
  if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) return false;
  // Press and release events share one layout in xcb, so this type serves for both.
  const auto* key = static_cast<const xcb_key_press_event_t*>(message);
  const std::vector<quint32> rootWindows = roots();
  // Key events for Qt's own windows name those windows here and go on to Qt unhandled.
  if (std::find(rootWindows.begin(), rootWindows.end(), key->event) == rootWindows.end()) return false;
  const bool pressed = type == XCB_KEY_PRESS;
  auto found = grabs_.end();
  if (pressed) {
    // The state also carries bits such as held mouse buttons. It is reduced to the compared
    // modifiers, and the rest must equal the stored ones exactly.
    found = grabs_.find({key->detail, quint16(key->state & key_symbol_table::comparedModifiers())});
  } else {
    // The modifiers may be let go before the key: a release belongs to the
    // grab whose key is down.
    found = std::find_if(grabs_.begin(), grabs_.end(),
                         [&](const auto& entry) { return entry.first.first == key->detail && entry.second.down; });
  }
  if (found == grabs_.end() || found->second.ids.empty()) return false;
  Grab& grabbed = found->second;
  // A key held down repeats its press; only the first counts.
  if (pressed && grabbed.down) return true;
  // Set before the handler runs, so isKeyDown() already gives the new state inside it.
  grabbed.down = pressed;
  // Copies the newest holder's pair, which therefore outlives the entry if the handler unregisters
  // it.
  const auto [signature, id] = grabbed.ids.back();
  // A copy is called, so the handler may install another one without destroying the function that
  // is running.
  if (handler_) {
    // The handler may end registrations, so nothing of the grab is used after.
    const EventHandler handler = handler_;
    handler(pressed ? EventKind::pressed : EventKind::released, signature, id);
  }
  return true;
}

}  // namespace kelvo
