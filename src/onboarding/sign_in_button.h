#pragma once

#include <QWidget>

class QLabel;

namespace kelvo {

// The login panel's orange button: the firm's logo and "Sign In with …" on
// a rounded orange face. A press arms it and the next release sends the
// action (triggered()), wherever the pointer is then; it shows no pressed
// state.
class SignInButton final : public QWidget {
  Q_OBJECT

 public:
  explicit SignInButton(QWidget* parent = nullptr);

  QLabel* titleLabel() const { return titleLabel_; }
  bool isMouseDown() const { return isMouseDown_; }

 signals:
  void triggered();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QLabel* titleLabel_;
  bool isMouseDown_ = false;
};

}  // namespace kelvo
