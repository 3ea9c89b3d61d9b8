/*
 * Turns a list of selection presets into a pop-up menu, and a click on that menu back into a
 * preset. makeMenu() stores the preset in each action's data and connects the action to
 * itemPressed(), which reads the data back and hands the preset to selectedPresetAction. The
 * callback is looked up at the click, so it can be set or replaced after the menu was built.
 */
#include "capture/presets_menu_manager.h"

#include "controls/main_thread_check.h"
#include "platform/logging/log.h"

#include <QAction>
#include <QMenu>
#include <QVariant>

namespace kelvo {

QString presetMenuTitle(SelectionPresetType preset) {
  switch (preset) {
    case SelectionPresetType::freeform:
      return qtTrId("presets_menu_freeform");
    case SelectionPresetType::fullScreen:
      return qtTrId("presets_menu_full_screen");
    case SelectionPresetType::p_9_16:
      return qtTrId("presets_menu_9_16");
    case SelectionPresetType::p_1_1:
      return qtTrId("presets_menu_1_1");
    case SelectionPresetType::p_16_9:
      return qtTrId("presets_menu_16_9");
  }
  // Reached only by a value outside the enumeration, which gets an empty title.
  return {};
}

PresetsMenuManager::PresetsMenuManager(QObject* parent) : QObject(parent) {}

std::unique_ptr<QMenu> PresetsMenuManager::makeMenu(const QList<SelectionPresetType>& presets,
                                                    std::optional<SelectionPresetType> selected) {
  checkMainThread("PresetsMenuManager::makeMenu");
  auto menu = std::make_unique<QMenu>();
  menu->setTitle(qtTrId("presets_menu_title"));
  for (const SelectionPresetType preset : presets) {
    QAction* item = menu->addAction(presetMenuTitle(preset));
    item->setData(QVariant::fromValue(preset));
    item->setEnabled(true);
    // Only the preset in force carries a check mark; the others show
    // none (not an empty box).
    const bool isSelected = selected && *selected == preset;
    item->setCheckable(isSelected);
    item->setChecked(isSelected);
    // `this` is the receiver: a menu that outlives the manager triggers
    // nothing.
    connect(item, &QAction::triggered, this, [this, item] { itemPressed(item); });
  }
  return menu;
}

void PresetsMenuManager::itemPressed(QAction* item) {
  checkMainThread("PresetsMenuManager::itemPressed");
  // value() on missing data would give a default-constructed preset, which would pass for a real
  // pick; comparing the stored type rejects such an action first.
  if (!item || item->data().metaType() != QMetaType::fromType<SelectionPresetType>()) {
    Log::info(QStringLiteral("Incorrect menu item. Doesn't contain id"));
    return;
  }
  if (selectedPresetAction) selectedPresetAction(item->data().value<SelectionPresetType>());
}

}  // namespace kelvo
