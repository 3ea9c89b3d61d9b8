#pragma once

#include <memory>

namespace kelvo {

// The two consents a desktop session gives to a whole program: reading the
// screen and listening to input events. A preflight never asks the user; a
// request may.
class PrivacyAccess {
 public:
  virtual ~PrivacyAccess() = default;

  virtual bool screenCapturePreflight() const = 0;
  virtual bool requestScreenCaptureAccess() = 0;
  virtual bool listenEventPreflight() const = 0;
  virtual bool requestListenEventAccess() = 0;

  // The session's own answers. On X11 every client may read the root
  // window's pixels and grab keys, so both are granted there without a
  // prompt; other window systems answer not granted. Main thread.
  static std::shared_ptr<PrivacyAccess> system();
};

}  // namespace kelvo
