#pragma once

#include "controls/mode_selection_button_type.h"

#include <QWidget>

class QAbstractButton;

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

}  // namespace kelvo
