#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QDBusServiceWatcher;

namespace kelvo {

// One notification as the desktop's notification server shows it.
struct DesktopNotification {
  QString summary;
  // Empty for none.
  QString body;
  // A sound of the freedesktop sound theme; none means silent.
  std::optional<QString> soundName;
  // A picture file shown with the notification. From the moment it is
  // posted the file belongs to DesktopNotifications, which removes it when
  // the notification closes (or cannot be posted).
  QString imagePath;
  // Whether the notification offers the "default" action (a click on it).
  bool clickable = false;
};

// Notifications through org.freedesktop.Notifications on a D-Bus connection.
//
// ActionInvoked and NotificationClosed are taken only from the unique bus
// name that owns org.freedesktop.Notifications (the one that answered our
// calls) and only for ids that this object issued; anyone else on the bus
// can emit those signals, and they are ignored. Lives on the thread it was
// created on (the main thread); answers arrive there.
class DesktopNotifications final : public QObject {
  Q_OBJECT

 public:
  static inline const QString serviceName = QStringLiteral("org.freedesktop.Notifications");
  static inline const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");
  static inline const QString interfaceName = QStringLiteral("org.freedesktop.Notifications");
  static inline const QString defaultAction = QStringLiteral("default");

  explicit DesktopNotifications(QDBusConnection connection = QDBusConnection::sessionBus(),
                                QString appName = QStringLiteral("Kelvo"), QObject* parent = nullptr);
  // Removes the picture files of notifications still shown.
  ~DesktopNotifications() override;

  // Whether a notification server is there to show notifications: true when
  // one answers. No server on the bus answers false without an error; any
  // other failure answers false with its message.
  void requestAuthorization(std::function<void(bool granted, QString error)> completion);
  // Posts the notification; the completion gets its id, or none and the
  // error message.
  void post(DesktopNotification notification, std::function<void(std::optional<uint> id, QString error)> completion);

  // The unique bus name of the server that answered last; empty before.
  QString serverOwner() const { return owner_; }
  bool isShown(uint id) const { return shown_.contains(id); }

 signals:
  // An action (the click) on a notification this object posted.
  void clicked(uint id);
  // A notification this object posted has closed; its picture is gone.
  void closed(uint id);

 private slots:
  void onActionInvoked(const QDBusMessage& message);
  void onNotificationClosed(const QDBusMessage& message);
  void onOwnerChanged(const QString& service, const QString& oldOwner, const QString& newOwner);

 private:
  bool fromServer(const QDBusMessage& message, uint* id) const;
  void forget(uint id);

  QDBusConnection connection_;
  QString appName_;
  QString owner_;
  QDBusServiceWatcher* watcher_;
  // Ids this object issued that are still shown, with their picture file.
  QHash<uint, QString> shown_;
};

}  // namespace kelvo
