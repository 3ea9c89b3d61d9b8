#pragma once

#include "core/user_notifications_service.h"
#include "platform/container/container.h"

#include <QDBusConnection>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QVariantMap>

#include <optional>

namespace kelvo {

class DesktopNotifications;
class ScreenCaptureActionsService;
class ScreenCaptureHelperService;
class ScreenCaptureStoreService;
class ThumbnailsService;

// Posts the user notifications to the desktop's notification server.
//
// A notification about an item shows its thumbnail (a PNG file in
// $XDG_RUNTIME_DIR/kelvo/, removed when the notification closes) and is
// remembered here with the item's file and the type's follow-up action; a
// click on it performs that action on the item. What a click does comes
// only from this map, never from the bus.
class UserNotificationsManager final : public QObject, public UserNotificationsService {
  Q_OBJECT

 public:
  // Takes `screenCaptureStoreService`, `thumbnailsService` and
  // `screenCaptureHelperService` from `container` eagerly;
  // `screenCaptureActionsService` at the first click.
  explicit UserNotificationsManager(Container& container = Container::shared(),
                                    QDBusConnection connection = QDBusConnection::sessionBus());
  ~UserNotificationsManager() override;

  void send(NotificationType type, ScreenCapturePtr item = nullptr) override;

  // The user information of a shown notification about an item ("fileURL",
  // "action"); empty for other ids.
  QVariantMap userInfo(uint id) const { return userInfo_.value(id); }

 private:
  void sendAsync(const NotificationType& type, const ScreenCapturePtr& item);
  void addRequest(const NotificationType& type, const QVariantMap& userInfo, const QString& attachment);
  // The image as a new PNG file under the runtime folder; none on failure.
  std::optional<QString> makeAttachment(const QImage& image) const;
  // $XDG_RUNTIME_DIR/kelvo, where the pictures of notifications wait;
  // empty without a runtime folder.
  static QString attachmentsFolder();
  static void removeLeftoverAttachments();
  void didClick(uint id);

  Injected<ScreenCaptureStoreService> screenCaptureStore_;
  LazyInjected<ScreenCaptureActionsService> screenCaptureActions_;
  Injected<ThumbnailsService> thumbnailsService_;
  Injected<ScreenCaptureHelperService> screenCaptureHelper_;
  DesktopNotifications* desktop_;
  QHash<uint, QVariantMap> userInfo_;
};

}  // namespace kelvo
