#pragma once

#include <QPointer>
#include <QWidget>

class QPushButton;

namespace kelvo {

class LoginViewControllerDelegate;

// What the popover shows while nobody is signed in, in its simplest form: the
// program's name, a short description, the sign-in button, the privacy link
// and a way to quit. 345 × 529 points.
class SignedOutView final : public QWidget {
  Q_OBJECT

 public:
  static constexpr QSize preferredSize{345, 529};

  explicit SignedOutView(LoginViewControllerDelegate* delegate, QWidget* parent = nullptr);

  QSize sizeHint() const override { return preferredSize; }

  QPushButton* loginButton() const { return loginButton_; }
  QPushButton* privacyButton() const { return privacyButton_; }

 private:
  LoginViewControllerDelegate* delegate_;
  QPushButton* loginButton_;
  QPushButton* privacyButton_;
};

}  // namespace kelvo
