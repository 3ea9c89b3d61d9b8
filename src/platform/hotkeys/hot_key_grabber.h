#pragma once

#include <QtGlobal>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

struct xcb_connection_t;
class QAbstractNativeEventFilter;

namespace kelvo {

// The X side of system-wide hot keys: a passive key grab on the root window
// of every screen, made once for each lock state (none, Caps Lock, Num Lock,
// both), on Qt's own X connection; key events of the grabs are read from
// Qt's event stream by a native event filter. Detectable autorepeat is
// turned on for that connection (XKB), so a held key gives one press and one
// release; repeated presses of a key that is already down are dropped.
//
// Combinations come in the stored form (Carbon key code and modifier mask)
// and are mapped here: code -> keysym (our own US table) -> keycode of the
// current keymap; modifiers as key_symbol_table::xModifiers says.
//
// Grabs belong to (keycode, modifiers), not to registrations: every
// registration of the same grab adds a reference, the grab is released when
// the last one goes, and an event goes to the newest registration of the
// grab.
//
// Main thread only.
class HotKeyGrabber {
 public:
  // Statuses besides the X error codes (BadAccess 10 when another client
  // holds the key).
  static constexpr int noKeyStatus = -1;      // no keysym, or no keycode in the keymap
  static constexpr int noDisplayStatus = -2;  // not running on an X display

  enum class EventKind { pressed = 5, released = 6 };

  // What a registration holds; hand it back to unregisterHotKey().
  struct Registration {
    quint8 keycode = 0;
    quint16 modifiers = 0;
    quint32 signature = 0;
    quint32 id = 0;
  };

  using EventHandler = std::function<void(EventKind kind, quint32 signature, quint32 id)>;

  static HotKeyGrabber& shared();

  // Grabs the combination for `id`. Answers 0 and fills `registration`, or
  // the failing status and leaves it empty.
  int registerHotKey(quint32 carbonKeyCode, quint32 carbonModifiers, quint32 signature, quint32 id,
                     std::optional<Registration>& registration);
  // Ends one registration; an empty one does nothing. No failure.
  void unregisterHotKey(const std::optional<Registration>& registration);

  // Starts delivering events of the grabs to `handler`. Answers false when
  // there is no X connection to listen to.
  bool installEventHandler(EventHandler handler);

  // The keycode a Carbon key code maps to in the current keymap, or none.
  std::optional<quint8> keycode(quint32 carbonKeyCode);

  // Whether the key of one of our grabs is down now. While it is, the X
  // server gives the whole keyboard to this grab (until the key is let go),
  // so no other connection can grab the keyboard meanwhile.
  bool isKeyDown() const;

  // Fed with every event of the connection; answers true for the events it
  // consumed (key events of our grabs).
  bool handleXcbEvent(const void* event);

 private:
  struct Grab {
    int references = 0;
    bool down = false;
    std::vector<std::pair<quint32, quint32>> ids;  // (signature, id), oldest first
  };

  HotKeyGrabber();
  ~HotKeyGrabber();
  void enableDetectableAutorepeat();
  xcb_connection_t* connection() const;
  std::vector<quint32> roots() const;
  quint16 numLockMask();
  int grab(xcb_connection_t* connection, quint8 keycode, quint16 modifiers);
  void ungrab(xcb_connection_t* connection, quint8 keycode, quint16 modifiers);

  std::map<std::pair<quint8, quint16>, Grab> grabs_;
  EventHandler handler_;
  std::unique_ptr<QAbstractNativeEventFilter> filter_;
};

}  // namespace kelvo
