#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;

namespace kelvo {

class StyledButton;
class TutorialViewDelegate;

// The popover's offer of a short tutorial while the capture library is
// empty: a title, a description and two buttons, "No, thanks" (left) and
// the accepting one (right). 345 × 180. Main thread.
class TutorialView final : public QWidget {
  Q_OBJECT

 public:
  static constexpr QSize fittingSize{345, 180};

  explicit TutorialView(QWidget* parent = nullptr);

  QSize sizeHint() const override { return fittingSize; }

  // Not owned; the popover clears it before the delegate goes away.
  void setDelegate(TutorialViewDelegate* delegate) { delegate_ = delegate; }
  TutorialViewDelegate* delegate() const { return delegate_; }

  QLabel* titleLabel() const { return titleLabel_; }
  QLabel* descriptionLabel() const { return descriptionLabel_; }
  StyledButton* leftButton() const { return leftButton_; }
  StyledButton* rightButton() const { return rightButton_; }

  void leftButtonAction();
  void rightButtonAction();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void setupLayout();
  void setupContent();

  TutorialViewDelegate* delegate_ = nullptr;
  QLabel* titleLabel_;
  QLabel* descriptionLabel_;
  StyledButton* leftButton_;
  StyledButton* rightButton_;
};

}  // namespace kelvo
