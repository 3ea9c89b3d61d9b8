#pragma once

namespace kelvo {

// What the signed-out view asks of the start-up service.
class LoginViewControllerDelegate {
 public:
  virtual ~LoginViewControllerDelegate() = default;
  // The sign-in button: the sign-in page in the browser.
  virtual void didTapLogin() = 0;
  // The privacy link: the privacy-policy page in the browser.
  virtual void didTapPrivacy() = 0;
};

}  // namespace kelvo
