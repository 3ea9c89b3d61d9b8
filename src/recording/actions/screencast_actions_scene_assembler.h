#pragma once

#include "core/screencast_actions_window_service.h"
#include "platform/defaults/user_defaults.h"

#include <QWidget>

namespace kelvo {

class ScreencastActionsViewController;

// The after-recording actions window: titled, closable and minimisable,
// with the rows as its content. Deletes itself once closed.
class ScreencastActionsWindowController final : public QWidget {
  Q_OBJECT

 public:
  explicit ScreencastActionsWindowController(ScreencastActionsViewController* content);

  ScreencastActionsViewController* contentViewController() const { return content_; }

 private:
  ScreencastActionsViewController* content_;
};

// Builds the after-recording actions window over the stored record of
// `defaults`.
class ScreencastActionsSceneAssembler final : public ScreencastActionsWindowService {
 public:
  explicit ScreencastActionsSceneAssembler(UserDefaults& defaults = UserDefaults::standard()) : defaults_(defaults) {}

  // The window, built but not shown.
  ScreencastActionsWindowController* assemble();
  QWidget* assembleScreencastActionsWindow() override { return assemble(); }

 private:
  UserDefaults& defaults_;
};

}  // namespace kelvo
