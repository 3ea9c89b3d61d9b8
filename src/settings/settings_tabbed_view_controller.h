#pragma once

#include "settings/custom_tab_view.h"
#include "settings/settings_child_view_controller.h"
#include "settings/settings_tab.h"

#include <QPointer>
#include <QRect>
#include <QWidget>

class QFrame;
class QPropertyAnimation;

namespace kelvo {


// The settings window's content: the strip of six tabs at the top, a
// separator line, and below it the pane of the selected tab. Selecting a tab
// makes its pane afresh and animates the window to the tab's height, its
// top edge staying in place. Starts on the General tab. Main thread.
class SettingsTabbedViewController final : public QWidget, public CustomTabViewDelegate {
  Q_OBJECT

 public:
  static constexpr int windowWidth = 500;
  // The lowest the window's bottom edge goes, in global coordinates.
  static constexpr int lowestWindowOrigin = 50;

  explicit SettingsTabbedViewController(Container& container = Container::shared(), QWidget* parent = nullptr);
  ~SettingsTabbedViewController() override;

  CustomTabView* customTabView() const { return customTabView_; }
  QWidget* containerView() const { return containerView_; }
  QFrame* separator() const { return separator_; }
  // The pane shown now.
  SettingsChildViewController* childVC() const { return childVC_; }

  // Replaces the shown pane with `pane`, filling the container.
  void showPane(std::unique_ptr<SettingsChildViewController> pane);

  // The window frame (X11 coordinates, frame included) the window is given
  // for a tab of height `height`, from its current frame `frame` on a
  // desktop whose main screen is `mainScreen`.
  static QRect resizedFrame(const QRect& frame, int height, const QRect& mainScreen);
  // The frame the window is animating to; empty when it was never resized.
  QRect targetWindowFrame() const { return targetWindowFrame_; }

  // CustomTabViewDelegate
  void customTabViewDidSelect(CustomTabView& tabView, int tag) override;

  QSize sizeHint() const override { return {500, 420}; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void setupViews();
  void placeViews();
  void resizeWindow(int height);

  Container& container_;
  CustomTabView* customTabView_;
  QFrame* separator_;
  QWidget* containerView_;
  QPointer<SettingsChildViewController> childVC_;
  QPointer<QPropertyAnimation> animation_;
  QRect targetWindowFrame_;
};

}  // namespace kelvo
