/*
 * Builds the share menu for a set of files and carries out the list's own entries in it. The
 * handler asks its delegate for those entries, then adds the desktop's open, show and e-mail
 * entries for the local files. The manager is such a delegate: it turns URLs into captures, and
 * each handler works on the captures it was made with. Services are looked up in the container
 * when an entry runs, and an entry that ends without an error is reported through
 * localShareActionExecuted.
 */
#include "menubar/sharing_service_handler.h"

#include "core/alerts_presenter.h"
#include "core/notification_type.h"
#include "core/pasteboard_helper.h"
#include "core/screen_capture_actions_service.h"
#include "core/screen_capture_store_service.h"
#include "core/service_keys.h"
#include "core/share_service.h"
#include "core/share_states_service.h"
#include "core/text_recognition_flow_manager.h"
#include "core/user_notifications_service.h"
#include "menubar/item_title.h"
#include "menubar/screen_capture_actions.h"
#include "platform/desktop/desktop_actions.h"
#include "platform/dispatch/main_queue.h"
#include "platform/files/native_path.h"
#include "platform/files/regular_file.h"
#include "platform/logging/log.h"

#include <QFile>
#include <QImageReader>
#include <QMenu>

namespace kelvo {

namespace {

// Asks for the factory first, so a service that is not registered comes back as null and the
// caller decides how to go on without it.
template <class Service>
std::shared_ptr<Service> optionalService(Container& container, const QString& key) {
  return container.hasFactory(key) ? container.resolve<Service>(key) : nullptr;
}

// The capture the list makes of a file, by its extension exactly as written.
ScreenCapturePtr captureOf(const QUrl& url) {
  const QString name = url.fileName();
  // section() with -1 returns the whole string when there is no dot, so without the test a file
  // named just png would count as a screenshot. As written, a.b.gif gives gif, while shot.PNG
  // gives PNG and becomes an OtherItem.
  const QString extension = name.contains(QLatin1Char('.')) ? name.section(QLatin1Char('.'), -1) : QString();
  if (extension == QStringLiteral("png")) return std::make_shared<Screenshot>(url);
  if (extension == QStringLiteral("mp4")) return std::make_shared<Screencast>(url);
  if (extension == QStringLiteral("gif")) return std::make_shared<GIF>(url);
  return std::make_shared<OtherItem>(url);
}

}  // namespace

// Only the address is kept, and the menu entries copy it, so the desktop object has to outlive
// this handler and its menus.
SharingServiceHandler::SharingServiceHandler(DesktopActions& desktop) : desktop_(&desktop) {}

QMenu* SharingServiceHandler::makeMenu(const QList<QUrl>& items, QWidget* parent) {
  auto* menu = new QMenu(parent);
  menu->setObjectName(QStringLiteral("shareMenu"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  if (const auto owner = delegate.lock()) {
    for (const KelvoSharingService& service : owner->sharingServices(items)) {
      QObject::connect(menu->addAction(service.title), &QAction::triggered, menu, service.handler);
    }
  }
  QStringList paths;
  for (const QUrl& url : items) {
    if (url.isLocalFile()) paths.append(url.toLocalFile());
  }
  if (paths.isEmpty()) return menu;
  if (!menu->isEmpty()) menu->addSeparator();
  const std::weak_ptr<SharingServiceHandlerDelegate> owner = delegate;
  DesktopActions* desktop = desktop_;
  // Wraps a desktop entry so that the delegate hears of the choice after the work is done. The
  // lambdas hold no pointer to the handler and lock the delegate only at the click, so an open
  // menu may outlast both.
  const auto system = [owner](std::function<void()> work) {
    return [owner, work = std::move(work)] {
      work();
      if (const auto delegate = owner.lock()) delegate->didChooseSystemService();
    };
  };
  QObject::connect(menu->addAction(qtTrId("sharing_service_openWithDefault")), &QAction::triggered, menu,
                   system([desktop, paths] {
                     for (const QString& path : paths) desktop->open(path);
                   }));
  QObject::connect(menu->addAction(qtTrId("sharing_service_showInFolder")), &QAction::triggered, menu,
                   system([desktop, paths] { desktop->reveal(paths); }));
  QObject::connect(menu->addAction(qtTrId("sharing_service_email")), &QAction::triggered, menu,
                   system([desktop, paths] { desktop->email(paths); }));
  return menu;
}

MenuBarSharingServiceManager::MenuBarSharingServiceManager(Container& container) : container_(&container) {}

// Defined here because the header only forward-declares TextRecognitionFlowManager, and the
// unique_ptr needs the complete type to delete it.
MenuBarSharingServiceManager::~MenuBarSharingServiceManager() = default;

QList<KelvoSharingService> MenuBarSharingServiceManager::sharingServices(const QList<QUrl>& items) {
  QList<ScreenCapturePtr> captures;
  for (const QUrl& url : items) {
    if (url.isValid() && !url.isEmpty()) captures.append(captureOf(url));
  }
  // The handlers take first() of this list, so no entry is offered for an empty one.
  if (captures.isEmpty()) return {};
  // Empty unless a shared_ptr owns the manager, in which case the handlers do nothing. Being weak,
  // it keeps an open menu from prolonging the manager's life.
  const std::weak_ptr<MenuBarSharingServiceManager> weak = weak_from_this();
  QList<KelvoSharingService> services{
      {KelvoSharingServiceType::copyLink, qtTrId("sharing_service_copyLink"),
       [weak, captures] {
         if (auto self = weak.lock()) self->copyLink(captures);
       }},
      {KelvoSharingServiceType::copyToClipboard, QStringLiteral("Copy to Clipboard (C)"),
       [weak, captures] {
         if (auto self = weak.lock()) self->copyToClipboard(captures);
       }},
  };
  // Counts the captures left after the filter: a.png alone gets three entries, a.png with b.png
  // gets two, and a.png with an empty URL gets three again.
  if (captures.size() == 1 && dynamic_cast<const Screenshot*>(captures.first().get())) {
    services.append({KelvoSharingServiceType::copyText, qtTrId("sharing_service_copyText"), [weak, captures] {
                       if (auto self = weak.lock()) self->copyText(captures.first());
                     }});
  }
  return services;
}

void MenuBarSharingServiceManager::presentError(const QString& message) const {
  const auto alerts = optionalService<AlertsPresenterService>(*container_, service_keys::alertsPresenterService);
  // The queued block holds the presenter and the text but not the manager, so the message still
  // appears if the manager is gone by then.
  MainQueue::async([alerts, message] {
    if (alerts) {
      alerts->presentError(message);
    } else {
      Log::error(message);
    }
  });
}

void MenuBarSharingServiceManager::copyLink(const QList<ScreenCapturePtr>& captures) {
  const auto actions = optionalService<ScreenCaptureActionsService>(*container_, service_keys::screenCaptureActionsService);
  if (!actions || captures.isEmpty()) {
    presentError(screenCaptureActionErrorText(ScreenCaptureActionError::shareUrlCantBeObtained));
    return;
  }
  // The links hash the files: made off the main thread, acted on when ready.
  const std::weak_ptr<MenuBarSharingServiceManager> weak = weak_from_this();
  actions->performWhenReady(ScreenCaptureAction::copyLink, captures,
                            [weak, captures](std::optional<ScreenCaptureActionError> error) {
                              if (const auto self = weak.lock()) self->linksCopied(captures, error);
                            });
}

void MenuBarSharingServiceManager::linksCopied(const QList<ScreenCapturePtr>& captures,
                                               std::optional<ScreenCaptureActionError> error) {
  if (error) {
    presentError(screenCaptureActionErrorText(*error));
    return;
  }
  const ScreenCapturePtr& first = captures.first();
  // Stays unknown when no share state service is registered, which leads to the sharing branch
  // below.
  ShareState state = ShareState::unknown;
  if (const auto states = optionalService<ShareStatesService>(*container_, service_keys::shareStatesService)) {
    state = states->state(*first);
  }
  // A capture already uploading or uploaded only needs the notification. Any other state shares
  // the first capture; the rest of the list is not shared here.
  if (state == ShareState::uploading || state == ShareState::uploaded) {
    if (const auto notifications =
            optionalService<UserNotificationsService>(*container_, service_keys::userNotificationsService)) {
      notifications->send(NotificationType::of(NotificationType::Case::share));
    }
  } else if (const auto share = optionalService<ShareService>(*container_, service_keys::shareService)) {
    share->share(first);
  }
  localShareActionExecuted.send({KelvoSharingServiceType::copyLink, first});
}

void MenuBarSharingServiceManager::copyToClipboard(const QList<ScreenCapturePtr>& captures) {
  QList<QUrl> urls;
  for (const auto& capture : captures) urls.append(capture->fileURL());
  if (const auto pasteboard =
          optionalService<PasteboardHelperService>(*container_, service_keys::pasteboardHelperService)) {
    pasteboard->copyFiles(urls);
  }
  const ScreenCapturePtr& first = captures.first();
  if (const auto notifications =
          optionalService<UserNotificationsService>(*container_, service_keys::userNotificationsService)) {
    notifications->send(NotificationType::paste(itemTitle(*first)), first);
  }
  localShareActionExecuted.send({KelvoSharingServiceType::copyToClipboard, first});
}

void MenuBarSharingServiceManager::copyText(const ScreenCapturePtr& screenshot) {
  // The format comes from the content; the name is read by its own bytes.
  QFile file;
  QImage image;
  // The result is false when the file was opened, so only then is it decoded. A failed open and
  // undecodable content both leave the image null and meet in the one error below.
  if (!RegularFile::openForReading(NativePath::fromURL(screenshot->fileURL()), file)) image = QImageReader(&file).read();
  if (image.isNull()) {
    presentError(qtTrId("menubar_vc_error_cantCopyTextFromFile") + QLatin1Char(' ') +
                 screenshot->fileURL().toString(QUrl::PreferLocalFile));
    return;
  }
  if (!textRecognitionFlowManager_) textRecognitionFlowManager_ = std::make_unique<TextRecognitionFlowManager>(*container_);
  textRecognitionFlowManager_->recognizeText(image);
  localShareActionExecuted.send({KelvoSharingServiceType::copyText, screenshot});
}

}  // namespace kelvo
