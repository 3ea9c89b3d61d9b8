#pragma once

#include "core/key_combo.h"
#include "core/shortcut_key.h"
#include "platform/container/container.h"

#include <QKeySequence>
#include <QString>

#include <functional>
#include <optional>

class QAction;
class QObject;

namespace kelvo {

class HotKeySettingsService;

// Builds menu items that show the global shortcut of an action.
class MenuItemsHelperService {
 public:
  virtual ~MenuItemsHelperService() = default;

  // An item titled `title` that calls `action` when chosen (while `target`
  // exists; the item is a child of `target`) and shows the key combination
  // stored for `shortcut`, or none.
  virtual QAction* makeMenuItem(const QString& title, QObject* target, std::function<void()> action,
                                ShortcutKey shortcut) const = 0;
};

class MenuItemWithShortcutHelper final : public MenuItemsHelperService {
 public:
  // Takes the hot-key settings from `container` now.
  explicit MenuItemWithShortcutHelper(Container& container = Container::shared());
  ~MenuItemWithShortcutHelper() override;

  QAction* makeMenuItem(const QString& title, QObject* target, std::function<void()> action,
                        ShortcutKey shortcut) const override;

  // The key sequence an item shows for a stored combination: the key, or
  // "?" for a key code without a key, with the combination's modifiers as
  // this desktop names them; empty without a combination or for a modifier
  // key alone.
  static QKeySequence keySequence(const std::optional<KeyCombo>& combo);
  // The combination as this desktop writes it ("Ctrl+Shift+1", "Alt+Shift+2",
  // "Return"); a modifier key standing as the key shows as "?".
  static QString nativeText(const KeyCombo& combo);

 private:
  Injected<HotKeySettingsService> hotKeySettingsService_;
};

}  // namespace kelvo
