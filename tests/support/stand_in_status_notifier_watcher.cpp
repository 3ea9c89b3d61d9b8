#include "support/stand_in_status_notifier_watcher.h"

#include <QDBusMessage>
#include <QDBusReply>
#include <QMutex>
#include <QMutexLocker>

#include <atomic>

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

// The watcher as the bus sees it; lives on the stand-in's thread.
class StandInWatcherObject final : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
  Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredItems)
  Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
  Q_PROPERTY(int ProtocolVersion READ protocolVersion)

 public:
  explicit StandInWatcherObject(bool hostRegistered) : hostRegistered_(hostRegistered) {}

  QStringList registeredItems() const {
    // The test's thread reads the list directly while bus calls may be adding to it on the
    // object's thread.
    QMutexLocker lock(&mutex_);
    return items_;
  }
  bool isHostRegistered() const { return hostRegistered_; }
  int protocolVersion() const { return 0; }

  // On the object's thread.
  void hostRegisters() {
    hostRegistered_ = true;
    emit StatusNotifierHostRegistered();
  }

 public slots:
  void RegisterStatusNotifierItem(const QString& service) {
    {
      QMutexLocker lock(&mutex_);
      // An item that registers twice is listed once, but the signal below goes out both times.
      if (!items_.contains(service)) items_.append(service);
    }
    // Emitted with the lock released, since a directly connected slot that read the list would
    // otherwise block on a mutex this thread already holds.
    emit StatusNotifierItemRegistered(service);
  }
  void RegisterStatusNotifierHost(const QString&) { hostRegisters(); }

 signals:
  void StatusNotifierItemRegistered(const QString& service);
  void StatusNotifierItemUnregistered(const QString& service);
  void StatusNotifierHostRegistered();

 private:
  mutable QMutex mutex_;
  QStringList items_;
  std::atomic<bool> hostRegistered_;
};

StandInStatusNotifierWatcher::StandInStatusNotifierWatcher(const QString& address, const QString& connectionName,
                                                           Host host)
    : connection_(connectTo(address, connectionName)),
      object_(std::make_unique<StandInWatcherObject>(host == Host::registered)) {
  thread_.setObjectName(QStringLiteral("stand-in watcher"));
  // Started before the connection is checked, because the destructor's blocking calls need a
  // running event loop there even when the bus was not reached.
  thread_.start();
  object_->moveToThread(&thread_);
  if (!connection_.isConnected()) return;
  // Exported from its own thread, where the bus's relays of its signals
  // live beside it.
  bool exported = false;
  StandInWatcherObject* object = object_.get();
  // Blocks until the lambda has run, so the captured reference to the local stays valid and the
  // result is known before the name is claimed. Called from the object's own thread, this would
  // deadlock.
  QMetaObject::invokeMethod(
      object,
      [this, object, &exported] {
        exported = connection_.registerObject(kPath, object,
                                              QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties |
                                                  QDBusConnection::ExportAllSignals);
      },
      Qt::BlockingQueuedConnection);
  // Claimed last, so that whoever sees the name can already call the object.
  running_ = exported && connection_.registerService(kService);
}

StandInStatusNotifierWatcher::~StandInStatusNotifierWatcher() {
  if (connection_.isConnected()) {
    connection_.unregisterService(kService);
    QMetaObject::invokeMethod(
        object_.get(), [this] { connection_.unregisterObject(kPath); }, Qt::BlockingQueuedConnection);
  }
  const QString name = connection_.name();
  connection_ = QDBusConnection(QString());
  QDBusConnection::disconnectFromBus(name);
  // Deleted on its own thread, which then ends.
  StandInWatcherObject* object = object_.release();
  // The unique_ptr has given up the object, so this is its only deletion. It has to come before
  // quit(), as it needs the thread's loop.
  QMetaObject::invokeMethod(object, [object] { delete object; }, Qt::BlockingQueuedConnection);
  thread_.quit();
  // A QThread must have finished before it is destroyed, and the member goes right after this
  // body.
  thread_.wait();
}

QStringList StandInStatusNotifierWatcher::registeredItems() const { return object_->registeredItems(); }

bool StandInStatusNotifierWatcher::isHostRegistered() const { return object_->isHostRegistered(); }

// On return the host counts as registered and the signal has been emitted.
void StandInStatusNotifierWatcher::registerHost() {
  StandInWatcherObject* object = object_.get();
  QMetaObject::invokeMethod(object, [object] { object->hostRegisters(); }, Qt::BlockingQueuedConnection);
}

// The item is the bus name the call is sent to, at the fixed item path. The reply is not awaited,
// so a failed click goes unreported.
void StandInStatusNotifierWatcher::activate(const QString& item, int x, int y) {
  QDBusMessage call = QDBusMessage::createMethodCall(item, kItemPath, kItemInterface, QStringLiteral("Activate"));
  call << x << y;
  connection_.asyncCall(call);
}

// Returns an invalid QVariant on an error reply or after 5 seconds without one. Other events of
// the calling thread can run during the wait.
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

#include "stand_in_status_notifier_watcher.moc"
