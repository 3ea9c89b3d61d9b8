#pragma once

#include "core/menu_bar_scene.h"

#include <QPointer>
#include <QWidget>

class QPushButton;
class QToolButton;

namespace kelvo {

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

  SignedInView(MenuBarViewControllerDelegate& listDelegate, MainSettingsMenuManagerDelegate& menuDelegate,
               QWidget* parent = nullptr);

  QSize sizeHint() const override { return preferredSize; }

  QPushButton* captureButton() const { return captureButton_; }
  QToolButton* gearButton() const { return gearButton_; }

 private:
  QPushButton* captureButton_;
  QToolButton* gearButton_;
};

// The signed-in view as the popover list's scene; it never presents a modal
// window.
class SignedInScene final : public MenuBarScene {
 public:
  SignedInScene(MenuBarViewControllerDelegate& listDelegate, MainSettingsMenuManagerDelegate& menuDelegate);
  ~SignedInScene() override;

  QWidget* viewController() override { return view_; }
  bool modalWindowPresented() const override { return false; }

 private:
  QPointer<SignedInView> view_;
};

}  // namespace kelvo
