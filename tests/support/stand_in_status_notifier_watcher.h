#pragma once

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <QString>
#include <QStringList>

namespace kelvo::test {

// A StatusNotifierWatcher with a host, as a panel's tray offers it: owns
// org.kde.StatusNotifierWatcher on a connection of its own (to the session
// bus, or to the bus at `address`), records the items that register, and can
// click one of them the way a host does (`Activate(x, y)`). Lives on the main
// thread; pump the event loop to let calls in.
class StandInStatusNotifierWatcher final : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
  Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredItems)
  Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
  Q_PROPERTY(int ProtocolVersion READ protocolVersion)

 public:
  explicit StandInStatusNotifierWatcher(const QString& address = {},
                                        const QString& connectionName = QStringLiteral("kelvo-stand-in-watcher"));
  ~StandInStatusNotifierWatcher() override;

  bool isRunning() const { return running_; }
  QStringList registeredItems() const { return items_; }
  bool isHostRegistered() const { return true; }
  int protocolVersion() const { return 0; }

  // Sends Activate(x, y) to a registered item, as a host's click does.
  void activate(const QString& item, int x, int y);
  // Reads a property of a registered item's org.kde.StatusNotifierItem.
  QVariant itemProperty(const QString& item, const QString& name);

 public slots:
  void RegisterStatusNotifierItem(const QString& service);
  void RegisterStatusNotifierHost(const QString& service);

 signals:
  void StatusNotifierItemRegistered(const QString& service);
  void StatusNotifierItemUnregistered(const QString& service);
  void StatusNotifierHostRegistered();

 private:
  QDBusConnection connection_;
  bool running_ = false;
  QStringList items_;
};

}  // namespace kelvo::test
