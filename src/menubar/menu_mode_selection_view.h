#pragma once

#include "controls/any_mode_selection_view.h"
#include "platform/reactive/cancellable.h"

#include <QList>

#include <vector>

namespace kelvo {

class HoverButton;

// The popover's three round mode buttons (screenshot, screencast, GIF),
// centred 15 apart: each a 50-point orange circle with its mode's image and
// tooltip, outlined while the pointer is on it. A press reports the mode to
// the delegate. While a recording runs ("screencastStarted" until
// "screencastStopped") the buttons are disabled. Main thread.
class MenuModeSelectionView final : public AnyModeSelectionView {
  Q_OBJECT

 public:
  static constexpr int buttonSide = 50;
  static constexpr int spacing = 15;
  static constexpr QSize intrinsicContentSize{180, 50};

  explicit MenuModeSelectionView(QWidget* parent = nullptr);
  ~MenuModeSelectionView() override;

  HoverButton* screenshotButton();
  HoverButton* screencastButton();
  HoverButton* gifButton();
  const QList<HoverButton*>& allButtons() const { return allButtons_; }

  void recordingStarted();
  void recordingStopped();

  QSize sizeHint() const override { return intrinsicContentSize; }
  QSize minimumSizeHint() const override { return intrinsicContentSize; }

 private:
  void setupView();
  HoverButton* makeButton(ModeSelectionButtonType mode);
  static void buttonHover(HoverButton* button, bool inside);
  void setButtonsEnabled(bool enabled);

  HoverButton* screenshotButton_ = nullptr;
  HoverButton* screencastButton_ = nullptr;
  HoverButton* gifButton_ = nullptr;
  QList<HoverButton*> allButtons_;
  std::vector<Cancellable> observers_;
};

}  // namespace kelvo
