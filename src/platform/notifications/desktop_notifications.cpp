/*
 * Shows desktop notifications through asynchronous D-Bus calls and follows each one until it
 * closes. A successful post enters the server's id and the picture file in shown_, and the
 * server's signals are matched against that table and the known owner. The picture file is removed
 * on a failed post, a click, a close, a change of server or destruction, whichever comes first.
 */
#include "platform/notifications/desktop_notifications.h"

#include "platform/logging/log.h"

#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QFile>
#include <QUrl>
#include <QVariantMap>

namespace kelvo {

namespace {

// Qt has no error type for NameHasNoOwner, so that one is compared by name.
bool isNoServer(const QDBusError& error) {
  return error.type() == QDBusError::ServiceUnknown || error.name() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner");
}

void removeFile(const QString& path) {
  // An empty path stands for no picture or one already removed, which lets callers pass the result
  // of a lookup that found nothing.
  if (!path.isEmpty()) QFile::remove(path);
}

}  // namespace

DesktopNotifications::DesktopNotifications(QDBusConnection connection, QString appName, QObject* parent)
    : QObject(parent),
      connection_(std::move(connection)),
      appName_(std::move(appName)),
      watcher_(new QDBusServiceWatcher(serviceName, connection_, QDBusServiceWatcher::WatchForOwnerChange, this)) {
  connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this, &DesktopNotifications::onOwnerChanged);
  // No sender in the match: whoever emits reaches the slots, which check the
  // sender against the owner themselves.
  connection_.connect(QString(), objectPath, interfaceName, QStringLiteral("ActionInvoked"), this,
                      SLOT(onActionInvoked(QDBusMessage)));
  connection_.connect(QString(), objectPath, interfaceName, QStringLiteral("NotificationClosed"), this,
                      SLOT(onNotificationClosed(QDBusMessage)));
}

DesktopNotifications::~DesktopNotifications() {
  for (const QString& path : std::as_const(shown_)) removeFile(path);
}

// Any answer to GetServerInformation will do; its contents are not read. The pending watcher is a
// child of this object, so if the object goes first, the completion is not called.
void DesktopNotifications::requestAuthorization(std::function<void(bool, QString)> completion) {
  QDBusMessage call = QDBusMessage::createMethodCall(serviceName, objectPath, interfaceName,
                                                     QStringLiteral("GetServerInformation"));
  auto* pending = new QDBusPendingCallWatcher(connection_.asyncCall(call), this);
  connect(pending, &QDBusPendingCallWatcher::finished, this,
          [this, completion = std::move(completion)](QDBusPendingCallWatcher* watcher) {
            // Deleted later because its own signal is still being delivered.
            watcher->deleteLater();
            const QDBusMessage reply = watcher->reply();
            if (watcher->isError()) {
              const QDBusError error = watcher->error();
              completion(false, isNoServer(error) ? QString() : error.message());
              return;
            }
            // This is the sender's unique name, such as :1.42, and signals carry the same form.
            // The well-known service name would not match them.
            owner_ = reply.service();
            completion(true, QString());
          });
}

void DesktopNotifications::post(DesktopNotification notification,
                                std::function<void(std::optional<uint>, QString)> completion) {
  QVariantMap hints;
  hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("kelvo"));
  if (notification.soundName) {
    hints.insert(QStringLiteral("sound-name"), *notification.soundName);
  } else {
    hints.insert(QStringLiteral("suppress-sound"), true);
  }
  if (!notification.imagePath.isEmpty()) {
    hints.insert(QStringLiteral("image-path"), QUrl::fromLocalFile(notification.imagePath).toString());
  }
  QStringList actions;
  // Actions travel as pairs of key and label, so the default action needs a second string even
  // with nothing to label.
  if (notification.clickable) actions << defaultAction << QString();

  QDBusMessage call = QDBusMessage::createMethodCall(serviceName, objectPath, interfaceName, QStringLiteral("Notify"));
  // The order and types are fixed by Notify, hence the casts. The 0 asks for a new notification
  // instead of replacing one, the empty string gives no icon, and -1 leaves the display time to
  // the server.
  call << appName_ << uint(0) << QString() << notification.summary << notification.body << actions << hints
       << int(-1);
  auto* pending = new QDBusPendingCallWatcher(connection_.asyncCall(call), this);
  connect(pending, &QDBusPendingCallWatcher::finished, this,
          [this, imagePath = notification.imagePath,
           completion = std::move(completion)](QDBusPendingCallWatcher* watcher) {
            watcher->deleteLater();
            QDBusPendingReply<uint> reply = *watcher;
            if (reply.isError()) {
              removeFile(imagePath);
              completion(std::nullopt, reply.error().message());
              return;
            }
            owner_ = reply.reply().service();
            const uint id = reply.value();
            removeFile(shown_.value(id));  // a server that reuses a shown id replaced it
            // Entered even without a picture, as the key alone marks the id as shown, and before
            // the completion, which can then rely on isShown().
            shown_.insert(id, imagePath);
            completion(id, QString());
          });
}

bool DesktopNotifications::fromServer(const QDBusMessage& message, uint* id) const {
  // Until an owner is known nothing is accepted; without the first check, a message with an empty
  // sender would equal the empty owner.
  if (owner_.isEmpty() || message.service() != owner_) return false;
  const QList<QVariant> arguments = message.arguments();
  // Any sender can reach the slots with any arguments, so the type is checked before the id is
  // read.
  if (arguments.isEmpty() || arguments.first().typeId() != QMetaType::UInt) return false;
  *id = arguments.first().toUInt();
  // The id is already written when this answers false, so callers use it only after true.
  return shown_.contains(*id);
}

void DesktopNotifications::onActionInvoked(const QDBusMessage& message) {
  uint id = 0;
  if (!fromServer(message, &id)) {
    Log::debug(QStringLiteral("Ignored a notification action from %1").arg(message.service()));
    return;
  }
  // Answered: the server has shown the picture and needs it no more, even
  // when it keeps the notification open.
  removeFile(shown_.value(id));
  // The id stays with an empty path: a later close is still reported, and a second click finds no
  // file to remove. The action's key is not looked at, since post() offers only the default one.
  shown_.insert(id, QString());
  emit clicked(id);
}

void DesktopNotifications::onNotificationClosed(const QDBusMessage& message) {
  uint id = 0;
  if (!fromServer(message, &id)) return;
  forget(id);
}

void DesktopNotifications::onOwnerChanged(const QString&, const QString& oldOwner, const QString& newOwner) {
  // A new server knows nothing of the old one's notifications.
  if (!oldOwner.isEmpty() && oldOwner == owner_) {
    // A copy of the keys, because forget() takes entries out of the table during the loop.
    const QList<uint> ids = shown_.keys();
    for (uint id : ids) forget(id);
  }
  // Empty when the server left without a successor, which makes fromServer() refuse all signals
  // until a new owner appears.
  owner_ = newOwner;
}

void DesktopNotifications::forget(uint id) {
  // Taken out before the signal, so slots of closed() find the id no longer shown and the file
  // removed.
  removeFile(shown_.take(id));
  emit closed(id);
}

}  // namespace kelvo
