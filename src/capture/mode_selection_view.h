#pragma once

#include "capture/mode_selection_button_type.h"

#include <QList>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QPushButton;

namespace kelvo {

class AnyModeSelectionView;

// The number a mode or input control carries to say what it stands for (the
// "tag" property); -1 when it carries none.
int controlTag(const QObject* control);
void setControlTag(QObject* control, int tag);

class ModeSelectionViewDelegate {
 public:
  virtual ~ModeSelectionViewDelegate() = default;
  virtual void modeSelectionView(AnyModeSelectionView* view, ModeSelectionButtonType didSelect) = 0;
};

// The base of the rows of mode buttons: every mode button's press arrives
// in buttonPressed(), which tells the delegate the button's mode.
class AnyModeSelectionView : public QWidget {
  Q_OBJECT

 public:
  explicit AnyModeSelectionView(QWidget* parent = nullptr);

  // Not owned; its owner clears it before it goes away.
  ModeSelectionViewDelegate* delegate() const { return delegate_; }
  void setDelegate(ModeSelectionViewDelegate* delegate) { delegate_ = delegate; }

  // The action of every mode button. A sender whose tag is not a mode's raw
  // value is ignored.
  virtual void buttonPressed(QAbstractButton* sender);

 private:
  ModeSelectionViewDelegate* delegate_ = nullptr;
};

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
