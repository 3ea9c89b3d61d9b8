/*
 * Answers what the settings window needs to know about a tab: its icon, title, window height and a
 * newly built pane. The tabbed view controller reads icons and titles once to fill its strip, then
 * asks for a pane and a height at each selection. The answers come from four separate switches
 * over the tab, so a new tab needs a case in each of them.
 */
#include "settings/settings_tab.h"

#include "controls/asset_catalogue.h"
#include "settings/settings_general_view_controller.h"
#include "settings/settings_menu_bar_view_controller.h"
#include "settings/settings_screencasts_view_controller.h"
#include "settings/settings_screenshots_view_controller.h"
#include "settings/settings_shortcuts_view_controller.h"
#include "settings/settings_text_view_controller.h"

namespace kelvo::settings_tab {

QString iconName(SettingsTab tab) {
  switch (tab) {
    case SettingsTab::general: return QStringLiteral("gear-settings");
    case SettingsTab::menuBar: return QStringLiteral("menubar-settings");
    case SettingsTab::screenshots: return QStringLiteral("screenshot_settings");
    case SettingsTab::screencasts: return QStringLiteral("camera_settings");
    case SettingsTab::shortcuts: return QStringLiteral("shortcuts_settings");
    case SettingsTab::text: return QStringLiteral("text_settings");
  }
  // Reached only by a value outside the enumerators. Without a default case in the switch,
  // compilers can warn when a new tab is left out.
  return {};
}

QIcon icon(SettingsTab tab) { return AssetCatalogue::image(iconName(tab)); }

// The text is looked up at each call, so the translator has to be installed before the strip is
// built; without a translation qtTrId returns the id itself.
QString title(SettingsTab tab) {
  switch (tab) {
    case SettingsTab::general: return qtTrId("main_settings_general_title");
    case SettingsTab::menuBar: return qtTrId("main_settings_menubar_title");
    case SettingsTab::screenshots: return qtTrId("main_settings_screenshots_title");
    case SettingsTab::screencasts: return qtTrId("main_settings_screencasts_title");
    case SettingsTab::shortcuts: return qtTrId("main_settings_shortcuts_title");
    case SettingsTab::text: return qtTrId("main_settings_textAnnotations_title");
  }
  return {};
}

int windowHeight(SettingsTab tab) {
  switch (tab) {
    case SettingsTab::general: return 450;
    case SettingsTab::menuBar: return 340;
    case SettingsTab::screenshots: return 590;
    case SettingsTab::screencasts: return 460;
    case SettingsTab::shortcuts: return 800;
    case SettingsTab::text: return 325;
  }
  // The same height the tabbed view controller starts with.
  return 420;
}

std::unique_ptr<SettingsChildViewController> makePane(SettingsTab tab, Container& container) {
  switch (tab) {
    case SettingsTab::general: return std::make_unique<SettingsGeneralViewController>(container);
    case SettingsTab::menuBar: return std::make_unique<SettingsMenuBarViewController>(container);
    case SettingsTab::screenshots: return std::make_unique<SettingsScreenshotsViewController>(container);
    case SettingsTab::screencasts: return std::make_unique<SettingsScreencastsViewController>(container);
    case SettingsTab::shortcuts: return std::make_unique<SettingsShortcutsViewController>(container);
    case SettingsTab::text: return std::make_unique<SettingsTextViewController>(container);
  }
  // Given null, showPane takes the old pane away and shows nothing in its place.
  return nullptr;
}

}  // namespace kelvo::settings_tab
