#pragma once

#include "core/selection_preset_type.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QMenu;

namespace kelvo {

// The title a preset has in the presets menu.
QString presetMenuTitle(SelectionPresetType preset);

// Builds the pop-up menu of selection presets and reports the preset the
// user picks. Main thread.
class PresetsMenuManager final : public QObject {
  Q_OBJECT

 public:
  explicit PresetsMenuManager(QObject* parent = nullptr);

  // Called with the preset of the item the user picks; none: picks do
  // nothing.
  std::function<void(SelectionPresetType)> selectedPresetAction;

  // A new menu titled "Presets" with one enabled item per preset, in the
  // given order; each item carries its preset as data and triggers
  // itemPressed(). The item of `selected` is checked, every other one is
  // not (none checked when nothing is selected).
  std::unique_ptr<QMenu> makeMenu(const QList<SelectionPresetType>& presets,
                                  std::optional<SelectionPresetType> selected);

  // Calls selectedPresetAction with the item's preset. An item that carries
  // no preset is logged and ignored.
  void itemPressed(QAction* item);
};

}  // namespace kelvo
