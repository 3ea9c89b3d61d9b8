#pragma once

#include "core/easy_timer.h"

#include <QPointer>
#include <QSize>
#include <QWidget>

#include <memory>

class QLabel;
class QMenu;
class QPushButton;

namespace kelvo {

class ImageButton;
class LoginViewControllerDelegate;
class PageViewController;
class SignInButton;

// What the status item's popover shows while nobody is signed in: the
// logo, a carousel of five slides that turns every 4 seconds by itself, a
// short description, the sign-in button, the privacy link and a gear whose
// menu quits the program. Signing in happens in the browser; the panel only
// asks its delegate to open the pages. Made once and kept for the life of
// the program; its slide timer keeps running while the popover shows the
// capture list. Main thread only.
class LoginViewController final : public QWidget {
  Q_OBJECT

 public:
  static constexpr QSize preferredSize{345, 529};
  static constexpr double slideInterval = 4.0;
  // Image, title key and description key of each slide, in order.
  struct Slide {
    const char* image;
    const char* titleKey;
    const char* descriptionKey;
  };
  static const Slide slides[5];

  explicit LoginViewController(QWidget* parent = nullptr);
  ~LoginViewController() override;

  LoginViewControllerDelegate* delegate() const { return delegate_; }
  void setDelegate(LoginViewControllerDelegate* delegate) { delegate_ = delegate; }

  QSize sizeHint() const override { return preferredSize; }

  QWidget* backgroundView() const { return backgroundView_; }
  SignInButton* loginButton() const { return loginButton_; }
  QLabel* descriptionLabel() const { return descriptionLabel_; }
  QWidget* containerView() const { return containerView_; }
  QPushButton* privacyButton() const { return privacyButton_; }
  ImageButton* gearButton() const { return gearButton_; }
  QLabel* logoImageView() const { return logoImageView_; }
  PageViewController* pageViewController() const;
  EasyTimer* durationTimer() const { return durationTimer_.get(); }

  void loginButtonTapped();
  void privacyButtonTapped();
  void gearIconTapped();
  // The menu the gear opens: one item, quitting the program. Made anew on
  // every click and deleted when it closes.
  QMenu* makeGearMenu();

 private:
  void setupLayout();
  void setupTexts();
  void setupSlides();
  void startSlideTimer();
  void restartSlideTimer();
  void showNextSlide();

  LoginViewControllerDelegate* delegate_ = nullptr;
  QWidget* backgroundView_;
  SignInButton* loginButton_;
  QLabel* descriptionLabel_;
  QWidget* containerView_;
  QPushButton* privacyButton_;
  ImageButton* gearButton_;
  QLabel* logoImageView_;
  QPointer<PageViewController> pageViewController_;
  std::unique_ptr<EasyTimer> durationTimer_;
  // Bound to this object's life; posted blocks hold it weakly.
  std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};

}  // namespace kelvo
