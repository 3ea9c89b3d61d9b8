#pragma once

#include "core/menu_bar_scene.h"
#include "platform/container/container.h"

#include <QPointer>
#include <QWidget>

class QPushButton;
class QToolButton;

namespace kelvo {

class MainSettingsMenuManager;
class MainSettingsMenuManagerDelegate;
class MenuBarViewControllerDelegate;

// What the popover shows while signed in, until the capture list is part of
// the build: a button that selects a screen area and the gear menu
// (settings, previous selection, window capture and recording, update
// check, sign-out, quit). 350 × 520 points.
class SignedInView final : public QWidget {
  Q_OBJECT

 public:
  static constexpr QSize preferredSize{350, 520};

  SignedInView(MenuBarViewControllerDelegate& listDelegate, MainSettingsMenuManager& settingsMenu,
               QWidget* parent = nullptr);

  QSize sizeHint() const override { return preferredSize; }

  QPushButton* captureButton() const { return captureButton_; }
  QToolButton* gearButton() const { return gearButton_; }

 private:
  QPushButton* captureButton_;
  QToolButton* gearButton_;
};

// The popover list's scene while signed in: the list's view model over the
// capture library with the signed-in view as its placeholder view.
std::unique_ptr<MenuBarScene> makeSignedInScene(MenuBarViewControllerDelegate& listDelegate,
                                                MainSettingsMenuManagerDelegate& menuDelegate,
                                                Container& container = Container::shared());

}  // namespace kelvo
