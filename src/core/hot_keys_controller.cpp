#include "core/hot_keys_controller.h"

#include "core/menu_item_with_shortcut_helper.h"
#include "platform/crashreports/crash_reporter.h"
#include "platform/logging/log.h"

namespace kelvo {
namespace {

using Table = std::map<quint32, HotKeysController::HotKeyBox>;

struct State {
  SafeContainer<quint32> idCounter{0};
  SafeContainer<Table> table;
  bool handlerInstalled = false;
};

State& state() {
  static State* shared = new State;  // process-wide, never torn down before the last hot key
  return *shared;
}

}  // namespace

bool HotKeysController::isHeldByAnotherProgram(const KeyCombo& combo) {
  constexpr int badAccess = 10;
  std::optional<HotKeyGrabber::Registration> probe;
  // An id no hot key has: the probe's grab goes again before any event.
  const int status =
      HotKeyGrabber::shared().registerHotKey(combo.carbonKeyCode, combo.carbonModifiers, signature, 0, probe);
  HotKeyGrabber::shared().unregisterHotKey(probe);
  return status == badAccess;
}

void HotKeysController::registerHotKey(HotKey& hotKey) {
  const KeyCombo combo = hotKey.keyCombo();
  // A newer registration of a combination replaces the older one. The older
  // goes once the newer holds the key, so that the key stays grabbed from
  // the desktop all along: a press in between would go to another window.
  std::optional<HotKeyBox> replaced;
  for (const auto& [id, box] : state().table.value()) {
    if (box.hotKey && box.hotKey->keyCombo() == combo) {
      replaced = boxForHotKey(*box.hotKey);
      break;
    }
  }
  // Ids are never reused while their record lives; should the counter ever
  // wrap, it skips 0 and the ids still in the table. The two locks are taken
  // one after the other, never together.
  quint32 id = 0;
  do {
    id = state().idCounter.modify([](quint32& counter) { return ++counter; });
  } while (id == 0 || hasRecord(id));
  state().table.modify([&](Table& table) { table[id] = HotKeyBox{hotKey.identifier(), &hotKey, id, std::nullopt}; });

  std::optional<HotKeyGrabber::Registration> registration;
  const int status =
      HotKeyGrabber::shared().registerHotKey(combo.carbonKeyCode, combo.carbonModifiers, signature, id, registration);
  if (replaced) unregister(*replaced);
  if (status == 0 && registration) {
    state().table.modify([&](Table& table) {
      if (auto found = table.find(id); found != table.end()) found->second.carbonEventHotKey = registration;
    });
    installEventHandler();
    return;
  }
  const HotKeysControllerError error{status};
  CrashReporter::recordError(QStringLiteral("HotKeysControllerError"), error.osStatus, error.description());
}

void HotKeysController::unregister(const HotKeyBox& box) {
  HotKeyGrabber::shared().unregisterHotKey(box.carbonEventHotKey);
  state().table.modify([&](Table& table) { table.erase(box.carbonHotKeyID); });
}

std::optional<HotKeysController::HotKeyBox> HotKeysController::boxForHotKey(const HotKey& hotKey) {
  for (const auto& [id, box] : state().table.value()) {
    if (box.identifier == hotKey.identifier()) return box;
  }
  return std::nullopt;
}

HotKey* HotKeysController::hotKeyForID(quint32 id) {
  const Table table = state().table.value();
  if (const auto found = table.find(id); found != table.end() && found->second.hotKey) return found->second.hotKey;
  state().table.modify([&](Table& current) { current.erase(id); });
  return nullptr;
}

void HotKeysController::installEventHandler() {
  if (state().idCounter.value() == 0 || state().handlerInstalled) return;
  state().handlerInstalled =
      HotKeyGrabber::shared().installEventHandler([](HotKeyGrabber::EventKind kind, quint32 signature, quint32 id) {
        const Event event{static_cast<int>(kind), signature, id};
        handleEvent(&event);
      });
}

int HotKeysController::handleEvent(const Event* event) {
  if (!event) return eventNotHandledStatus;
  if (event->signature != signature) return eventNotHandledStatus;
  HotKey* hotKey = hotKeyForID(event->id);
  if (!hotKey) return eventNotHandledStatus;
  HotKey::Handler handler;
  switch (static_cast<EventKind>(event->kind)) {
    case EventKind::pressed: handler = hotKey->keyDownHandler(); break;
    case EventKind::released: handler = hotKey->keyUpHandler(); break;
    default: return eventNotHandledStatus;
  }
  if (hotKey->isPaused() || !handler) return eventNotHandledStatus;
  if (event->kind == static_cast<int>(EventKind::pressed)) {
    Log::info(QStringLiteral("The hot key %1 is pressed").arg(MenuItemWithShortcutHelper::nativeText(hotKey->keyCombo())));
  }
  // A copy: the handler may destroy its hot key.
  handler();
  return 0;
}

void HotKeysController::hotKeyWillBeDestroyed(HotKey& hotKey) {
  std::optional<HotKeyBox> box = boxForHotKey(hotKey);
  if (!box) return;
  state().table.modify([&](Table& table) {
    if (auto found = table.find(box->carbonHotKeyID); found != table.end()) found->second.hotKey = nullptr;
  });
  box->hotKey = nullptr;
  unregister(*box);
}

std::size_t HotKeysController::recordCount() { return state().table.value().size(); }

bool HotKeysController::hasRecord(quint32 id) { return state().table.value().count(id) > 0; }

bool HotKeysController::eventHandlerInstalled() { return state().handlerInstalled; }

}  // namespace kelvo
