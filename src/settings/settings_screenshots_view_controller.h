#pragma once

#include "settings/settings_child_view_controller.h"

namespace kelvo {

// The Screenshots tab's pane. Its rows are still to come; it is the bare pane base.
class SettingsScreenshotsViewController final : public SettingsChildViewController {
  Q_OBJECT

 public:
  using SettingsChildViewController::SettingsChildViewController;
};

}  // namespace kelvo
