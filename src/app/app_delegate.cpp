#include "app/app_delegate.h"

#include "app/app_delegate_service.h"
#include "app/auto_login.h"
#include "app/dock_manager.h"
#include "app/pending_sign_in.h"
#include "core/capture_devices_service.h"
#include "core/picture_decorator_service.h"
#include "core/service_keys.h"
#include "core/url_query_items.h"
#include "library/share_entry_registration.h"
#include "library/shared_files_handler.h"
#include "platform/crashreports/crash_reporter.h"
#include "platform/dispatch/dispatch_queue.h"
#include "platform/dispatch/main_queue.h"
#include "platform/defaults/user_defaults.h"
#include "platform/logging/log.h"
#include "platform/notificationcenter/notification_center.h"
#include "platform/statusitem/status_item.h"
#include "platform/urlscheme/url_scheme_registration.h"

#include <QStandardPaths>

#include <algorithm>

namespace kelvo {

AppDelegate::AppDelegate()
    : autoLoginService_(QStringLiteral("autoLoginService")),
      dockService_(QStringLiteral("dockService")),
      desktopRegistration_(std::make_shared<DispatchQueue>(QStringLiteral("com.kelvo.desktopRegistration"), QoS::utility)) {}
AppDelegate::~AppDelegate() {
  // An entry being written is finished (QSaveFile), the rest is dropped.
  desktopRegistration_->cancel();
}

AppDelegateService& AppDelegate::appDelegateService() {
  if (!appDelegateService_) appDelegateService_ = std::make_unique<AppDelegateService>();
  return *appDelegateService_;
}

void AppDelegate::applicationWillFinishLaunching() {
  // The desktop learns that kelvo: links open this program, and that files
  // can be sent to it ("Send to Kelvo"), once the icon is up: the entries
  // and their icons are drawn and compared with what is stored each time,
  // which is nothing the tray icon needs to wait for. Each file is synced
  // to the disk as it is written: not on the main thread.
  MainQueue::asyncAfter(desktopRegistrationDelay, [queue = std::weak_ptr<DispatchQueue>(desktopRegistration_)] {
    if (const std::shared_ptr<DispatchQueue> registration = queue.lock()) {
      registration->async([] {
        UrlSchemeRegistration().registerIfNeeded();
        ShareEntryRegistration().registerIfNeeded();
      });
    }
  });
}

void AppDelegate::applicationDidFinishLaunching() {
  CrashReporter::configure(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                           QStringLiteral("/kelvo"));
  if (!appDelegateService_) {
    // The icon first, before the login item and before the service takes
    // the services it works with: those read the disk, the session bus and
    // the keychain, and none of them is needed to show it.
    AppDelegateService::Components components = AppDelegateService::Components::standard();
    std::shared_ptr<StatusItem> icon = components.makeStatusItem();
    components.makeStatusItem = [icon] { return icon; };
    registerLoginItemIfNeeded(UserDefaults::standard(), *autoLoginService_);
    appDelegateService_ = std::make_unique<AppDelegateService>(Container::shared(), std::move(components));
  } else {
    registerLoginItemIfNeeded(UserDefaults::standard(), *autoLoginService_);
  }
  appDelegateService().start();
  // What the media system loads first and may take long (its plugin
  // registry) is loaded from the start, off the main thread, so that the
  // first capture session does not wait for it; the media libraries
  // themselves are loaded at that first use.
  Container::shared().resolve<CaptureDevicesService>(service_keys::captureDevicesService);
  // Files the share executable left while the program was not running come
  // in now; later ones as they are completed.
  sharedFilesHandler_ = SharedFilesHandler::create();
  sharedFilesHandler_->importSharedFiles();
  sharedFilesHandler_->startWatching();
  launched_ = true;
  // Links that arrived while launching (the one the program was started
  // with) are handled now that the start-up service observes sign-ins.
  const QStringList pending = std::exchange(urlsBeforeLaunch_, {});
  for (const QString& url : pending) handleURLEvent(url);
}

void AppDelegate::applicationWillTerminate() { appDelegateService().terminate(); }

bool AppDelegate::applicationShouldTerminateAfterLastWindowClosed() {
  if (auto* application = KelvoApplication::instance()) {
    if (application->activationPolicy() != ActivationPolicy::accessory) {
      application->setActivationPolicy(ActivationPolicy::accessory);
      application->activate();
    }
  }
  return false;
}

void AppDelegate::handleURLEvent(const QString& url) {
  if (!launched_) {
    urlsBeforeLaunch_ << url;
    return;
  }
  // kelvo://decorator opens an empty picture decorator.
  if (const auto parts = splitUrl(url);
      parts && parts->scheme == QLatin1String("kelvo") && parts->host == QLatin1String("decorator")) {
    Container::shared().resolve<PictureDecoratorService>(service_keys::pictureDecoratorService)->openDecorator();
    return;
  }
  handleCallbackURL(url, UserDefaults::standard());
}

void AppDelegate::registerLoginItemIfNeeded(UserDefaults& defaults, AutoLoginService& autoLogin) {
  const auto stored = defaults.boolForKey(QStringLiteral("autoLogin"));
  if (stored.has_value() && (!*stored || autoLogin.isEnabled())) return;
  try {
    autoLogin.setEnabled(true);
    defaults.setBool(QStringLiteral("autoLogin"), true);
  } catch (const AutoLoginError&) {
    // Tried again at the next launch.
  }
}

void AppDelegate::handleCallbackURL(const QString& url, UserDefaults& defaults) {
  if (url.isEmpty()) {
    Log::error(QStringLiteral("No valid URL to handle on URL event"));
    return;
  }
  const auto parts = splitUrl(url);
  if (!parts || parts->scheme != QLatin1String("kelvo") || parts->host != QLatin1String("setup")) return;
  const auto items = queryItems(url);
  if (!items) return;
  const auto key = items->find(QStringLiteral("key"));
  if (key == items->end()) return;

  if (!isAcceptableApiKey(key->second)) {
    Log::notice(QStringLiteral("Ignored a sign-in callback whose key is not a valid API key: %1")
                    .arg(Log::masked(key->second)));
    return;
  }
  PendingSignIn pendingSignIn(defaults);
  if (!pendingSignIn.isPending()) {
    Log::notice(QStringLiteral("Ignored a sign-in callback while no sign-in is pending: %1")
                    .arg(Log::masked(key->second)));
    return;
  }
  pendingSignIn.clear();
  NotificationCenter::defaultCenter().post(notifications::oauthDidReceiveToken, key->second);
}

}  // namespace kelvo
