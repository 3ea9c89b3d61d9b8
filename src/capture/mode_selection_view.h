#pragma once

#include "controls/any_mode_selection_view.h"

#include <QList>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QPushButton;

namespace kelvo {

// The row of the three capture mode buttons: screenshot, screencast, GIF.
// It only shows the selected mode and reports presses.
class ModeSelectionView : public AnyModeSelectionView {
  Q_OBJECT

 public:
  explicit ModeSelectionView(bool isHorizontalLayout, QWidget* parent = nullptr);

  bool isHorizontalLayout() const { return isHorizontalLayout_; }
  QPushButton* screenshotButton();
  QPushButton* screencastButton();
  QPushButton* gifButton();
  const QList<QPushButton*>& allButtons() const { return allButtons_; }
  std::optional<ModeSelectionButtonType> selectedMode() const { return selectedMode_; }

  virtual void selectMode(ModeSelectionButtonType type);
  using QWidget::setToolTip;
  // No text clears the tooltip.
  virtual void setToolTip(const std::optional<QString>& toolTip, ModeSelectionButtonType type);
  virtual void setEnabled(bool enabled);
  virtual void resetButtonImages();

  // 129 x 36 when horizontal, 36 x 86 otherwise.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  virtual void setupView();
  virtual QPushButton* makeModeButton(ModeSelectionButtonType type);

  void paintEvent(QPaintEvent* event) override;

 private:
  const bool isHorizontalLayout_;
  QPushButton* screenshotButton_ = nullptr;
  QPushButton* screencastButton_ = nullptr;
  QPushButton* gifButton_ = nullptr;
  QList<QPushButton*> allButtons_;
  std::optional<ModeSelectionButtonType> selectedMode_;
};

}  // namespace kelvo
