#pragma once

#include "capture/presets_menu_manager.h"
#include "capture/size_control_delegate.h"
#include "capture/fading_view.h"
#include "platform/container/container.h"

#include <QColor>
#include <QList>

#include <memory>

class QMenu;

namespace kelvo {

class ImageButton;
class SelectionPresetService;

// The size control in the selection's top-right corner: a small rounded
// backdrop (the effect view) with the size button over it, which pops up
// the presets menu. Fades with `isHidden`; `isEnabled` switches the size
// button. Main thread.
class SizeControlViewController final : public FadingView {
  Q_OBJECT

 public:
  static constexpr QSize effectViewSize{28, 24};
  static constexpr qreal effectViewCornerRadius = 4.0;
  static constexpr int sizeButtonSize = 24;

  // Every preset, in the order the menu offers them.
  static QList<SelectionPresetType> allPresets();
  // The colour of the size button's symbol: white on a dark appearance,
  // black at 80 % otherwise.
  static QColor symbolColor(bool darkAppearance);

  explicit SizeControlViewController(Container& container = Container::shared(), QWidget* parent = nullptr);
  ~SizeControlViewController() override;

  std::weak_ptr<SizeControlDelegate> delegate() const { return delegate_; }
  void setDelegate(std::weak_ptr<SizeControlDelegate> delegate) { delegate_ = std::move(delegate); }

  PresetsMenuManager& presetsMenuManager() { return presetsMenuManager_; }

  bool isEnabled() const { return isEnabled_; }
  void setEnabled(bool enabled);

  QWidget* effectView() const { return effectView_; }
  // Made on first use.
  ImageButton* sizeControlButton();

  // Pops the presets menu up at the sender, with the preset in force
  // checked. A press that comes from no button does nothing.
  void sizeButtonPressed(QWidget* sender);
  // The menu of the last press, while it exists.
  QMenu* presetsMenu() const { return presetsMenu_.get(); }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  Injected<SelectionPresetService> selectionPresetService_;
  std::weak_ptr<SizeControlDelegate> delegate_;
  PresetsMenuManager presetsMenuManager_;
  QWidget* effectView_ = nullptr;
  ImageButton* sizeControlButton_ = nullptr;
  std::unique_ptr<QMenu> presetsMenu_;
  bool isEnabled_ = true;
  bool shadowApplied_ = false;
};

}  // namespace kelvo
