#pragma once

#include "app/kelvo_application.h"
#include "platform/container/container.h"

#include <QStringList>

#include <chrono>
#include <memory>

namespace kelvo {

class DispatchQueue;

class AppDelegateService;
class AutoLoginService;
class DockService;
class SharedFilesHandler;
class UserDefaults;

// The application delegate: launch, quit, the last window closing and
// kelvo: links. It does little itself and hands the rest to the start-up
// service.
class AppDelegate : public ApplicationDelegate {
 public:
  AppDelegate();
  ~AppDelegate() override;

  void applicationWillFinishLaunching() override;
  void applicationDidFinishLaunching() override;
  void applicationWillTerminate() override;
  bool applicationShouldTerminateAfterLastWindowClosed() override;
  void handleURLEvent(const QString& url) override;

  // How long after the launch the desktop entries are brought up to date.
  static constexpr std::chrono::milliseconds desktopRegistrationDelay{1000};

  // Registers the program as a login item on its first run, and again when
  // "autoLogin" says it is registered but the system no longer lists it.
  static void registerLoginItemIfNeeded(UserDefaults& defaults, AutoLoginService& autoLogin);

  // The sign-in callback: kelvo://setup?key=... posts "OAuthDidReceiveToken"
  // with the key, when a sign-in is pending and the key is well-formed.
  static void handleCallbackURL(const QString& url, UserDefaults& defaults);

 private:
  AppDelegateService& appDelegateService();

  Injected<AutoLoginService> autoLoginService_;
  Injected<DockService> dockService_;
  std::unique_ptr<AppDelegateService> appDelegateService_;
  std::shared_ptr<SharedFilesHandler> sharedFilesHandler_;
  bool launched_ = false;
  QStringList urlsBeforeLaunch_;
  // Writes the desktop's entries and icons: disk work, off the main thread.
  // Redone at every start, so the end drops it.
  std::shared_ptr<DispatchQueue> desktopRegistration_;
};

}  // namespace kelvo
