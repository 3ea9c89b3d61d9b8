// The popover's keys: the seven list shortcuts of the shortcut settings,
// matched in their order against each key press, and Escape.
#include "menubar/menu_bar_view_controller.h"

#include "controls/collection_view.h"
#include "core/hot_key_settings_service.h"
#include "core/screen_capture_helper.h"
#include "menubar/menu_bar_view_model.h"
#include "platform/hotkeys/key_press_reader.h"

#include <QCursor>
#include <QKeyEvent>

#include <array>

namespace kelvo {

namespace {

// Matched in this order: the first whose stored combination is the key
// pressed wins.
constexpr std::array<ShortcutKey, 7> popoverShortcuts{
    ShortcutKey::editHoveredItem,       ShortcutKey::copyHoveredItem,     ShortcutKey::deleteHoveredItem,
    ShortcutKey::selectHoveredItem,     ShortcutKey::selectAllVisibleItems, ShortcutKey::deleteSelectedItems,
    ShortcutKey::pasteFromPasteboardToItems,
};

constexpr quint32 escapeKeyCode = 53;
// The X key state's Caps Lock bit (LockMask).
constexpr quint32 x11LockMask = 1u << 1;

}  // namespace

std::optional<int> MenuBarViewController::hoveredIndexPath() const {
  if (!isVisible()) return std::nullopt;
  QWidget* viewport = collectionView_->viewport();
  const QPoint at = viewport->mapFromGlobal(QCursor::pos());
  if (!viewport->rect().contains(at)) return std::nullopt;
  const QModelIndex index = collectionView_->indexAt(at);
  if (!index.isValid()) return std::nullopt;
  return index.row();
}

void MenuBarViewController::keyPressEvent(QKeyEvent* event) {
  handleKeyDown(*event);
  // Matched or not, a key pressed in the list goes no further.
  event->accept();
}

void MenuBarViewController::handleKeyDown(const QKeyEvent& event) {
  // The key as the keyboard has it unshifted, with Caps Lock and Num Lock
  // left out; nothing for a modifier pressed alone.
  const std::optional<StoredKeyPress> press = key_press_reader::read(event);
  if (!press) return;
  const KeyCombo pressed(press->carbonKeyCode, press->carbonModifiers);

  // Read on every press: a shortcut changed in the settings counts at once.
  std::optional<ShortcutKey> matched;
  if (hotKeysSettingsService_) {
    for (const ShortcutKey key : popoverShortcuts) {
      const std::optional<KeyCombo> stored = hotKeysSettingsService_->shortcut(key);
      if (stored && *stored == pressed) {
        matched = key;
        break;
      }
    }
  }

  if (!matched) {
    // Escape alone clears the selection; with a modifier or Caps Lock on it
    // does nothing.
    const bool capsLock = (event.nativeModifiers() & x11LockMask) != 0;
    if (press->carbonKeyCode == escapeKeyCode && press->carbonModifiers == 0 && !capsLock) {
      viewModel_->selectedItems.send({});
    }
    return;
  }

  const std::optional<Screen> screen = screenWithMouse();
  const std::optional<int> hovered = hoveredIndexPath();
  switch (*matched) {
    case ShortcutKey::editHoveredItem:
      if (!hovered) return;
      if (const std::optional<MenuBarItemViewModel> item = viewModel_->itemViewModel(*hovered);
          item && item->screenCapture) {
        viewModel_->openItems({item->screenCapture->fileURL()}, screen);
      }
      return;
    case ShortcutKey::copyHoveredItem:
      viewModel_->performHoveredItemAction(HoveredItemAction::copy, hovered, screen);
      return;
    case ShortcutKey::deleteHoveredItem:
      viewModel_->performHoveredItemAction(HoveredItemAction::deleteItem, hovered, screen);
      return;
    case ShortcutKey::selectHoveredItem:
      viewModel_->performHoveredItemAction(HoveredItemAction::select, hovered, screen);
      return;
    case ShortcutKey::selectAllVisibleItems:
      viewModel_->selectAllVisibleItems();
      return;
    case ShortcutKey::deleteSelectedItems:
      viewModel_->deleteSelectedItems(window());
      return;
    case ShortcutKey::pasteFromPasteboardToItems:
      viewModel_->pasteFromPasteboard();
      return;
    default:
      return;
  }
}

}  // namespace kelvo
