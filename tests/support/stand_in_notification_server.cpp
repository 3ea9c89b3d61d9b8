/*
 * Plays the desktop's notification service on the session bus, so that a test can see what a
 * program shows and react as its user would. Bus calls arrive in the exported slots, where Notify
 * records its arguments and returns an id. The test passes that id to invokeAction or
 * closeNotification, which send the matching signal over the same connection.
 */
#include "support/stand_in_notification_server.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace kelvo::test {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

}  // namespace

StandInNotificationServer::StandInNotificationServer(const QString& connectionName)
    : connection_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName)) {
  if (!connection_.isConnected()) return;
  // The object goes first, so a client that sees the name finds something behind it; if the export
  // fails, the name is not requested.
  running_ = connection_.registerObject(kPath, this, QDBusConnection::ExportAllSlots) &&
             connection_.registerService(kService);
}

StandInNotificationServer::~StandInNotificationServer() {
  if (connection_.isConnected()) {
    connection_.unregisterService(kService);
    connection_.unregisterObject(kPath);
  }
  // The name is read before the handle is replaced, and the handle is dropped because Qt keeps a
  // connection open while a QDBusConnection still refers to it.
  const QString name = connection_.name();
  connection_ = QDBusConnection(QString());
  QDBusConnection::disconnectFromBus(name);
}

void StandInNotificationServer::invokeAction(uint id, const QString& actionKey) {
  QDBusMessage signal = QDBusMessage::createSignal(kPath, kService, QStringLiteral("ActionInvoked"));
  signal << id << actionKey;
  connection_.send(signal);
}

void StandInNotificationServer::closeNotification(uint id, uint reason) {
  QDBusMessage signal = QDBusMessage::createSignal(kPath, kService, QStringLiteral("NotificationClosed"));
  signal << id << reason;
  connection_.send(signal);
}

uint StandInNotificationServer::Notify(const QString& app_name, uint replaces_id, const QString& app_icon,
                                       const QString& summary, const QString& body, const QStringList& actions,
                                       const QVariantMap& hints, int expire_timeout) {
  // A replacement keeps its id and leaves the counter alone: calls with replaces_id 0, 1, 0 return
  // 1, 1, 2, and add three records.
  const uint id = replaces_id != 0 ? replaces_id : nextId_++;
  calls_.append({id, app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout});
  return id;
}

// Reason 3 is the specification's code for a close requested through this call.
void StandInNotificationServer::CloseNotification(uint id) { closeNotification(id, 3); }

QStringList StandInNotificationServer::GetCapabilities() {
  return {QStringLiteral("actions"), QStringLiteral("body"), QStringLiteral("sound")};
}

QString StandInNotificationServer::GetServerInformation(QString& vendor, QString& version, QString& spec_version) {
  vendor = QStringLiteral("Kelvo tests");
  version = QStringLiteral("1.0");
  spec_version = QStringLiteral("1.2");
  return QStringLiteral("Kelvo stand-in notification server");
}

}  // namespace kelvo::test
