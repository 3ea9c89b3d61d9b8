#include "support/stand_in_status_notifier_watcher.h"

#include <QDBusMessage>
#include <QDBusReply>

namespace kelvo::test {

namespace {

const QString kService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kPath = QStringLiteral("/StatusNotifierWatcher");
const QString kItemPath = QStringLiteral("/StatusNotifierItem");
const QString kItemInterface = QStringLiteral("org.kde.StatusNotifierItem");

QDBusConnection connectTo(const QString& address, const QString& name) {
  return address.isEmpty() ? QDBusConnection::connectToBus(QDBusConnection::SessionBus, name)
                           : QDBusConnection::connectToBus(address, name);
}

}  // namespace

StandInStatusNotifierWatcher::StandInStatusNotifierWatcher(const QString& address, const QString& connectionName)
    : connection_(connectTo(address, connectionName)) {
  if (!connection_.isConnected()) return;
  // Real watchers address items by the name they registered with: the
  // registering sender's when it passed a path only.
  running_ = connection_.registerObject(kPath, this,
                                        QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties |
                                            QDBusConnection::ExportAllSignals) &&
             connection_.registerService(kService);
}

StandInStatusNotifierWatcher::~StandInStatusNotifierWatcher() {
  if (connection_.isConnected()) {
    connection_.unregisterService(kService);
    connection_.unregisterObject(kPath);
  }
  const QString name = connection_.name();
  connection_ = QDBusConnection(QString());
  QDBusConnection::disconnectFromBus(name);
}

void StandInStatusNotifierWatcher::RegisterStatusNotifierItem(const QString& service) {
  if (!items_.contains(service)) items_.append(service);
  emit StatusNotifierItemRegistered(service);
}

void StandInStatusNotifierWatcher::RegisterStatusNotifierHost(const QString&) { emit StatusNotifierHostRegistered(); }

void StandInStatusNotifierWatcher::activate(const QString& item, int x, int y) {
  QDBusMessage call = QDBusMessage::createMethodCall(item, kItemPath, kItemInterface, QStringLiteral("Activate"));
  call << x << y;
  connection_.asyncCall(call);
}

QVariant StandInStatusNotifierWatcher::itemProperty(const QString& item, const QString& name) {
  QDBusMessage get = QDBusMessage::createMethodCall(item, kItemPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                    QStringLiteral("Get"));
  get << kItemInterface << name;
  // Also when the item lives in this process: its answer needs this loop.
  const QDBusMessage reply = connection_.call(get, QDBus::BlockWithGui, 5000);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
  return reply.arguments().first().value<QDBusVariant>().variant();
}

}  // namespace kelvo::test
