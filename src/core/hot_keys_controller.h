#pragma once

#include "core/hot_key.h"
#include "core/safe_container.h"
#include "platform/hotkeys/hot_key_grabber.h"

#include <QString>
#include <QUuid>

#include <map>
#include <optional>

namespace kelvo {

// A registration the desktop refused; `osStatus` is the X error code
// (BadAccess 10: another program holds the combination) or one of
// HotKeyGrabber's own statuses.
struct HotKeysControllerError {
  qint32 osStatus = 0;
  QString description() const { return QStringLiteral("HotKeysController error. OSStatus code: ") + QString::number(osStatus); }
};

// The process-wide registry of hot keys: hands out ids, keeps one record per
// registration, lets a newer hot key take a combination from an older one,
// and routes key events to the live hot key of their id. Never keeps a hot
// key alive. Main thread.
class HotKeysController {
 public:
  HotKeysController() = delete;

  // Event-not-handled, as the event goes on to whoever else listens.
  static constexpr int eventNotHandledStatus = -9874;
  // The four characters "SSHk" as a big-endian number.
  static constexpr quint32 signature = 1397966955;

  enum class EventKind { pressed = 5, released = 6 };

  struct HotKeyBox {
    QUuid identifier;
    HotKey* hotKey = nullptr;  // cleared when the hot key goes
    quint32 carbonHotKeyID = 0;
    std::optional<HotKeyGrabber::Registration> carbonEventHotKey;
  };

  // One hot-key event: its kind (any other number is ignored) and the id it
  // carries.
  struct Event {
    int kind = 0;
    quint32 signature = 0;
    quint32 id = 0;
  };

  static void registerHotKey(HotKey& hotKey);
  // Whether another program holds the combination on this desktop now, so
  // that a hot key of it would never fire: tried by grabbing it and letting
  // it go at once. False for a combination this program holds itself, and
  // where the desktop cannot be asked.
  static bool isHeldByAnotherProgram(const KeyCombo& combo);
  static void unregister(const HotKeyBox& box);
  static std::optional<HotKeyBox> boxForHotKey(const HotKey& hotKey);
  // The live hot key of an id; prunes the record of a hot key that is gone.
  static HotKey* hotKeyForID(quint32 id);
  static void installEventHandler();
  // Routes one event; answers 0 when a handler ran, else eventNotHandledStatus.
  static int handleEvent(const Event* event);

  // For the destructor of HotKey: forgets the hot key in its record first,
  // so no event can reach it, then unregisters the record.
  static void hotKeyWillBeDestroyed(HotKey& hotKey);

  // Test support: how many records the table holds, and whether an id is in it.
  static std::size_t recordCount();
  static bool hasRecord(quint32 id);
  // Whether the event handler is installed.
  static bool eventHandlerInstalled();
};

}  // namespace kelvo
