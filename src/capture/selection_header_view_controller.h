#pragma once

#include "capture/selection_header_view_controller_delegate.h"
#include "capture/fading_view.h"
#include "platform/container/container.h"

#include <memory>

class QHBoxLayout;

namespace kelvo {

class ImageButton;
class SettingsService;

// The header above the selection: a pin button at its trailing edge, shown
// only while the after-selection action ("afterSelectionAction") is to
// show the selected area (0). Fades with `isHidden`. Main thread.
class SelectionHeaderViewController final : public FadingView {
  Q_OBJECT

 public:
  static constexpr int pinButtonSize = 27;

  explicit SelectionHeaderViewController(Container& container = Container::shared(), QWidget* parent = nullptr);
  ~SelectionHeaderViewController() override;

  std::weak_ptr<SelectionHeaderViewControllerDelegate> delegate() const { return delegate_; }
  void setDelegate(std::weak_ptr<SelectionHeaderViewControllerDelegate> delegate) { delegate_ = std::move(delegate); }

  // The horizontal row at the trailing edge, vertically centred.
  QWidget* stackView() const { return stackView_; }
  // Made on first use.
  ImageButton* pinButton();
  // Whether the pin button is in the row.
  bool showsPinButton() const;

  // Tells the delegate, when one is set.
  void pinButtonPressed();

 private:
  Injected<SettingsService> settings_;
  std::weak_ptr<SelectionHeaderViewControllerDelegate> delegate_;
  QWidget* stackView_ = nullptr;
  QHBoxLayout* stackLayout_ = nullptr;
  ImageButton* pinButton_ = nullptr;
};

}  // namespace kelvo
