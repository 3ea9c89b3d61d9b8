#pragma once

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace kelvo::test {

// A notification server for tests: owns org.freedesktop.Notifications on a
// connection of its own to the session bus (so it has its own unique name),
// records every Notify call and emits ActionInvoked and NotificationClosed
// on request. Lives on the main thread; pump the event loop to let calls in.
class StandInNotificationServer final : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

 public:
  struct NotifyCall {
    uint id = 0;
    QString appName;
    uint replacesId = 0;
    QString appIcon;
    QString summary;
    QString body;
    QStringList actions;
    QVariantMap hints;
    int expireTimeout = 0;
  };

  // Connects under `connectionName` to the bus of DBUS_SESSION_BUS_ADDRESS.
  explicit StandInNotificationServer(const QString& connectionName = QStringLiteral("kelvo-stand-in-notifications"));
  ~StandInNotificationServer() override;

  // Whether it owns the name and serves the object.
  bool isRunning() const { return running_; }
  QString uniqueName() const { return connection_.baseService(); }
  const QList<NotifyCall>& calls() const { return calls_; }

  // Emit the signals a real server sends for a shown notification.
  void invokeAction(uint id, const QString& actionKey = QStringLiteral("default"));
  // Reason 2: dismissed by the user.
  void closeNotification(uint id, uint reason = 2);

 public slots:
  uint Notify(const QString& app_name, uint replaces_id, const QString& app_icon, const QString& summary,
              const QString& body, const QStringList& actions, const QVariantMap& hints, int expire_timeout);
  void CloseNotification(uint id);
  QStringList GetCapabilities();
  QString GetServerInformation(QString& vendor, QString& version, QString& spec_version);

 private:
  QDBusConnection connection_;
  bool running_ = false;
  uint nextId_ = 1;
  QList<NotifyCall> calls_;
};

}  // namespace kelvo::test
