/*
 * Carries a notification through a chain of asynchronous steps: send() queues it, sendAsync()
 * waits for authorization and the item's thumbnail, and addRequest() posts it with the picture
 * makeAttachment() wrote. Once the server has answered with an id, the item's file and action are
 * kept in userInfo_ under that id. A click looks them up there and performs the action; closing
 * the notification drops them. A missing picture does not stop the notification, which is then
 * posted without one.
 */
#include "library/user_notifications_manager.h"

#include "core/screen_capture_actions_service.h"
#include "core/screen_capture_helper.h"
#include "core/service_keys.h"
#include "core/thumbnails_service.h"
#include "core/screen_capture_store_service.h"
#include "platform/files/native_path.h"
#include "platform/logging/log.h"
#include "platform/notifications/desktop_notifications.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QUuid>

namespace kelvo {

namespace {

// sendAsync() writes these two keys and didClick() reads them back, both values as strings.
const QString kFileURLKey = QStringLiteral("fileURL");
const QString kActionKey = QStringLiteral("action");
// In points: at the default scale of 2.0 the thumbnail is asked for at 88 x 88 pixels.
const QSizeF kThumbnailSize(44, 44);
constexpr double kDefaultScale = 2.0;
// The freedesktop sound theme's sound for a new message.
const QString kDefaultSound = QStringLiteral("message-new-instant");

}  // namespace

UserNotificationsManager::UserNotificationsManager(Container& container, QDBusConnection connection)
    : screenCaptureStore_(service_keys::screenCaptureStoreService, container),
      screenCaptureActions_(service_keys::screenCaptureActionsService, container),
      thumbnailsService_(service_keys::thumbnailsService, container),
      screenCaptureHelper_(service_keys::screenCaptureHelperService, container),
      desktop_(new DesktopNotifications(std::move(connection), QStringLiteral("Kelvo"), this)) {
  connect(desktop_, &DesktopNotifications::clicked, this, &UserNotificationsManager::didClick);
  connect(desktop_, &DesktopNotifications::closed, this, [this](uint id) { userInfo_.remove(id); });
  // Has to run before this object writes a picture of its own, which would be removed too; send()
  // only queues, so none can exist yet.
  removeLeftoverAttachments();
}

// The folder itself may not exist yet; makeAttachment() creates it when the first picture is
// written.
QString UserNotificationsManager::attachmentsFolder() {
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (runtime.isEmpty() || !QFileInfo(runtime).isDir()) return {};
  return QDir(runtime).filePath(QStringLiteral("kelvo"));
}

void UserNotificationsManager::removeLeftoverAttachments() {
  // One Kelvo runs per user: pictures there now belong to notifications of
  // an earlier run that ended without closing them.
  const QString folder = attachmentsFolder();
  // isDir() follows links, so a link is ruled out by itself; otherwise the PNG files of the folder
  // it points to would be removed.
  if (folder.isEmpty() || QFileInfo(folder).isSymLink() || !QFileInfo(folder).isDir()) return;
  const QFileInfoList pictures = QDir(folder).entryInfoList({QStringLiteral("*.png")}, QDir::Files | QDir::NoSymLinks);
  for (const QFileInfo& picture : pictures) QFile::remove(picture.absoluteFilePath());
  if (!pictures.isEmpty()) Log::info(QStringLiteral("Removed %1 notification pictures left from before").arg(pictures.size()));
}

UserNotificationsManager::~UserNotificationsManager() = default;

// Queued even when called on this object's own thread, so the caller never waits for the work; Qt
// drops the call if the object is destroyed first.
void UserNotificationsManager::send(NotificationType type, ScreenCapturePtr item) {
  QMetaObject::invokeMethod(
      this, [this, type = std::move(type), item = std::move(item)] { sendAsync(type, item); }, Qt::QueuedConnection);
}

void UserNotificationsManager::sendAsync(const NotificationType& type, const ScreenCapturePtr& item) {
  // The answer may come after this method has returned, so the type and the item are captured by
  // value. A refusal without an error text ends here silently.
  desktop_->requestAuthorization([this, type, item](bool granted, const QString& error) {
    if (!granted) {
      if (!error.isEmpty()) {
        Log::error(QStringLiteral("Error requesting permissions for notification center. ") + errorSuffix(error));
      }
      return;
    }
    if (!item) {
      // Without an item the user information stays empty, which makes the notification one that
      // can't be clicked and is not remembered.
      addRequest(type, {}, {});
      return;
    }
    const auto action = type.action();
    // The file is kept as a text key, which didClick() turns back into a URL; a type without an
    // action stores an empty string.
    const QVariantMap info{{kFileURLKey, NativePath::textKey(item->fileURL())},
                           {kActionKey, action ? rawValue(*action) : QString()}};
    // The thumbnail is made for the screen the mouse is on; without a screen provider or a
    // matching screen the default scale applies.
    const auto provider = screenCaptureHelper_->screenProvider();
    const auto screen = provider ? screenCaptureHelper_->screenWithMouse(provider->mouseLocation()) : std::nullopt;
    const double scale = screen ? screen->backingScaleFactor : kDefaultScale;
    // Passing this as the context runs the continuation on this object's thread, where userInfo_
    // is used, and keeps it from running once the object is gone. A type icon counts as a success
    // and is attached like a thumbnail.
    thumbnailsService_->thumbnailForFileWithFallback(item->fileURL(), kThumbnailSize, scale)
        .then(this, [this, type, info](ThumbnailImageResult result) {
          QString attachment;
          if (result.ok()) attachment = makeAttachment(result.image).value_or(QString());
          addRequest(type, info, attachment);
        });
  });
}

void UserNotificationsManager::addRequest(const NotificationType& type, const QVariantMap& userInfo,
                                          const QString& attachment) {
  DesktopNotification notification;
  notification.summary = type.title();
  notification.body = type.subtitle().value_or(QString());
  if (type.playsSound()) notification.soundName = kDefaultSound;
  notification.imagePath = attachment;
  notification.clickable = !userInfo.isEmpty();
  // The id comes with the answer, so the entry can't be stored before posting; a failed post
  // leaves none behind.
  desktop_->post(std::move(notification), [this, userInfo](std::optional<uint> id, const QString& error) {
    if (!id) {
      Log::error(QStringLiteral("Error executing notification request. ") + errorSuffix(error));
      return;
    }
    if (!userInfo.isEmpty()) userInfo_.insert(*id, userInfo);
  });
}

// Encodes in memory first, so an image that can't be encoded leaves the disk untouched. The inner
// scope closes the buffer before its bytes are used.
std::optional<QString> UserNotificationsManager::makeAttachment(const QImage& image) const {
  if (image.isNull()) return std::nullopt;
  QByteArray png;
  {
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG") || png.isEmpty()) return std::nullopt;
  }
  const auto fail = [](const QString& description) -> std::optional<QString> {
    Log::error(QStringLiteral("Error creating notification attachment. ") + errorSuffix(description));
    return std::nullopt;
  };
  // Only the user's own runtime folder, never the shared temporary folder.
  const QString folder = attachmentsFolder();
  if (folder.isEmpty()) return fail(QStringLiteral("XDG_RUNTIME_DIR is not set"));
  const QFileInfo folderInfo(folder);
  // A missing folder is fine, as it is created below. The link test stands apart because exists()
  // and isDir() look at a link's target, and a dangling link would pass as missing.
  if (folderInfo.isSymLink() || (folderInfo.exists() && !folderInfo.isDir())) {
    return fail(QStringLiteral("%1 is not a folder").arg(folder));
  }
  // mkpath() also succeeds for a folder that is already there, so its permissions are set to owner
  // only each time.
  if (!QDir().mkpath(folder) ||
      !QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
    return fail(QStringLiteral("Cannot create %1").arg(folder));
  }
  // A fresh UUID keeps pictures of notifications shown together apart; the .png ending is what
  // removeLeftoverAttachments() looks for.
  const QString path =
      QDir(folder).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".png"));
  // QSaveFile puts the file in place only on commit(), so a failed or short write leaves no
  // partial picture under this path.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size() || !file.commit()) {
    return fail(file.errorString());
  }
  return path;
}

// An unknown id, or a notification without an item, yields an empty map and ends at the type
// check. The entry is only read here; the closed handler removes it.
void UserNotificationsManager::didClick(uint id) {
  const QVariantMap info = userInfo_.value(id);
  const QVariant fileURL = info.value(kFileURLKey);
  if (fileURL.typeId() != QMetaType::QString) return;
  const ScreenCapturePtr item = screenCaptureStore_->screenCapture(NativePath::fromTextKey(fileURL.toString()));
  const QVariant actionValue = info.value(kActionKey);
  if (!item || actionValue.typeId() != QMetaType::QString) return;
  const auto action = screenCaptureAction(actionValue.toString());
  if (!action) return;
  // A click only ever shows or opens, and only a capture the library holds.
  if (*action == ScreenCaptureAction::deleteItem || *action == ScreenCaptureAction::deleteFromS3 ||
      !screenCaptureStore_->itemModel(item->fileURL())) {
    Log::error(QStringLiteral("Notification clicked for an item the capture library does not hold; ignored"));
    return;
  }
  // Queued on the main thread; the result is not looked at.
  QMetaObject::invokeMethod(
      this, [this, action = *action, item] { screenCaptureActions_->perform(action, {item}); }, Qt::QueuedConnection);
}

}  // namespace kelvo
