#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace kelvo {

// The countdown before a recording: a red pill with the seconds left over
// the shutter button. A Cancel button appears while the mouse is over it.
class TimerView : public QWidget {
  Q_OBJECT

 public:
  explicit TimerView(QWidget* parent = nullptr);

  bool hoverState() const { return hoverState_; }
  QVBoxLayout* stackView() const { return stackView_; }
  QLabel* timerLabel() const { return timerLabel_; }
  QPushButton* cancelButton() const { return cancelButton_; }

  // The seconds shown, formatted with "%d".
  void setSeconds(int seconds);

 protected:
  virtual void setupView();
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void setHoverState(bool hover);

  bool hoverState_ = false;
  QVBoxLayout* stackView_;
  QLabel* timerLabel_;
  QPushButton* cancelButton_;
};

}  // namespace kelvo
