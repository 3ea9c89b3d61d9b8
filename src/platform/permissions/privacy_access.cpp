/*
 * Answers both consents from the window system, each request simply repeating its preflight.
 */
#include "platform/permissions/privacy_access.h"

#include "platform/permissions/capture_access.h"

#include <QGuiApplication>

namespace kelvo {
namespace {

class SessionPrivacyAccess final : public PrivacyAccess {
 public:
  bool screenCapturePreflight() const override { return CaptureAccess::screenRecordingAllowed(); }
  bool requestScreenCaptureAccess() override { return screenCapturePreflight(); }
  bool listenEventPreflight() const override {
    // The cast fails without an application or with a plain QCoreApplication, so the platform name
    // is read only when a GUI application exists.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) &&
           QGuiApplication::platformName() == QLatin1String("xcb");
  }
  bool requestListenEventAccess() override { return listenEventPreflight(); }
};

}  // namespace

std::shared_ptr<PrivacyAccess> PrivacyAccess::system() {
  static const std::shared_ptr<PrivacyAccess> access = std::make_shared<SessionPrivacyAccess>();
  return access;
}

}  // namespace kelvo
