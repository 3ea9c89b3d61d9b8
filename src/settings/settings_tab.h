#pragma once

#include "core/raw_value.h"
#include "platform/container/container.h"

#include <QIcon>
#include <QString>

#include <array>
#include <memory>

namespace kelvo {

class SettingsChildViewController;

// The six tabs of the settings window, in strip order; the raw value is the
// tab's tag.
enum class SettingsTab { general = 0, menuBar = 1, screenshots = 2, screencasts = 3, shortcuts = 4, text = 5 };

template <>
struct RawValueTable<SettingsTab> {
  static constexpr std::array<std::pair<SettingsTab, int>, 6> cases{{
      {SettingsTab::general, 0},
      {SettingsTab::menuBar, 1},
      {SettingsTab::screenshots, 2},
      {SettingsTab::screencasts, 3},
      {SettingsTab::shortcuts, 4},
      {SettingsTab::text, 5},
  }};
};

namespace settings_tab {

inline constexpr std::array<SettingsTab, 6> allCases{SettingsTab::general,     SettingsTab::menuBar,
                                                     SettingsTab::screenshots, SettingsTab::screencasts,
                                                     SettingsTab::shortcuts,   SettingsTab::text};

// The tab's icon and its name among the program's images.
QIcon icon(SettingsTab tab);
QString iconName(SettingsTab tab);
QString title(SettingsTab tab);
// The height of the whole window frame while the tab is shown.
int windowHeight(SettingsTab tab);
// A new pane of the tab, not yet loaded.
std::unique_ptr<SettingsChildViewController> makePane(SettingsTab tab, Container& container);

}  // namespace settings_tab

// One tab's icon, title and tag.
struct CustomItemModel {
  QIcon image;
  QString title;
  int tag = 0;
};

}  // namespace kelvo
