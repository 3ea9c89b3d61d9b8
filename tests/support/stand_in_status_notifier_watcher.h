#pragma once

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>

#include <memory>

namespace kelvo::test {

class StandInWatcherObject;

// A StatusNotifierWatcher with a host, as a panel's tray offers it: owns
// org.kde.StatusNotifierWatcher on a connection of its own (to the session
// bus, or to the bus at `address`), records the items that register, and can
// click one of them the way a host does (`Activate(x, y)`). Made with
// `Host::later`, it is a watcher no host has registered with yet (a daemon's
// watcher beside a plain XEmbed tray) until registerHost().
//
// It answers the bus on a thread of its own, as a watcher in another process
// would, also while the thread that made it waits in a call to it (Qt's own
// tray icon asks the watcher with blocking calls).
class StandInStatusNotifierWatcher final : public QObject {
  Q_OBJECT

 public:
  enum class Host { registered, later };

  explicit StandInStatusNotifierWatcher(const QString& address = {},
                                        const QString& connectionName = QStringLiteral("kelvo-stand-in-watcher"),
                                        Host host = Host::registered);
  ~StandInStatusNotifierWatcher() override;

  bool isRunning() const { return running_; }
  QStringList registeredItems() const;
  bool isHostRegistered() const;
  // A host registers, and the watcher says so on the bus.
  void registerHost();

  // Sends Activate(x, y) to a registered item, as a host's click does.
  void activate(const QString& item, int x, int y);
  // Reads a property of a registered item's org.kde.StatusNotifierItem.
  QVariant itemProperty(const QString& item, const QString& name);

 private:
  QDBusConnection connection_;
  QThread thread_;
  std::unique_ptr<StandInWatcherObject> object_;
  bool running_ = false;
};

}  // namespace kelvo::test
