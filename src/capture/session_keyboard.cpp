/*
 * Routes key presses in marked windows to registered callbacks through one event filter on the
 * application. The mark is a dynamic property on the window itself, so the filter keeps no list of
 * windows and reads the mark afresh at each press. Registrations are held weakly: the pointer that
 * add returns is what keeps one alive, and dropping it ends the key without a call to remove it.
 * Expired entries stay in the list until the next add or combos prunes them.
 */
#include "capture/session_keyboard.h"

#include "controls/main_thread_check.h"
#include "platform/hotkeys/key_press_reader.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace kelvo {

namespace {

const char* const kSessionWindow = "kelvoSessionWindow";

struct Registration {
  KeyCombo combo;
  std::function<void()> pressed;
};

// Sees every key press of the application; acts on those whose widget
// stands in a marked window.
class KeyFilter final : public QObject {
 public:
  static KeyFilter& shared() {
    // Made again should the application be made again.
    static QPointer<KeyFilter> filter;
    // The filter is a child of qApp and dies with it, which clears the QPointer; the new filter
    // starts without registrations.
    if (!filter) {
      filter = new KeyFilter(qApp);
      qApp->installEventFilter(filter);
    }
    return *filter;
  }

  std::shared_ptr<void> add(const KeyCombo& combo, std::function<void()> pressed) {
    // Though returned as shared_ptr<void>, the pointer still destroys a Registration, because its
    // control block remembers the real type.
    auto registration = std::make_shared<Registration>(Registration{combo, std::move(pressed)});
    prune();
    registrations_.push_back(registration);
    return registration;
  }

  QList<KeyCombo> combos() {
    prune();
    QList<KeyCombo> live;
    for (const auto& weak : registrations_) {
      if (auto registration = weak.lock()) live.append(registration->combo);
    }
    return live;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const QWidget* window = static_cast<QWidget*>(watched)->window();
    if (!window || !SessionKeyboard::isMarked(*window)) return QObject::eventFilter(watched, event);
    const std::optional<StoredKeyPress> press = key_press_reader::read(*key);
    if (!press) return QObject::eventFilter(watched, event);
    const KeyCombo combo(press->carbonKeyCode, press->carbonModifiers);
    // The newest registration of the combination takes it.
    for (auto it = registrations_.rbegin(); it != registrations_.rend(); ++it) {
      // The locked pointer keeps the callback alive even if it drops its own registration while
      // running. With two registrations of one combination the later acts; once that is dropped,
      // the earlier acts again.
      const std::shared_ptr<Registration> registration = it->lock();
      if (!registration || registration->combo != combo) continue;
      // A held key repeats: it acted once already.
      if (!key->isAutoRepeat() && registration->pressed) registration->pressed();
      // A repeat is swallowed too, so the widget never sees it. Returning right after the call
      // also matters because the callback may add a key, which can invalidate the iterator.
      return true;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  using QObject::QObject;

  void prune() {
    // Erasing keeps the order of the rest, on which the newest-first search and the oldest-first
    // list rely.
    std::erase_if(registrations_, [](const std::weak_ptr<Registration>& weak) { return weak.expired(); });
  }

  std::vector<std::weak_ptr<Registration>> registrations_;
};

}  // namespace

std::shared_ptr<void> SessionKeyboard::add(const KeyCombo& combo, std::function<void()> pressed) {
  checkMainThread("SessionKeyboard::add");
  return KeyFilter::shared().add(combo, std::move(pressed));
}

void SessionKeyboard::markWindow(QWidget& window) {
  checkMainThread("SessionKeyboard::markWindow");
  window.setProperty(kSessionWindow, true);
}

bool SessionKeyboard::isMarked(const QWidget& window) { return window.property(kSessionWindow).toBool(); }

QList<KeyCombo> SessionKeyboard::combos() {
  checkMainThread("SessionKeyboard::combos");
  return KeyFilter::shared().combos();
}

}  // namespace kelvo
