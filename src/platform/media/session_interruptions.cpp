/*
 * Turns the D-Bus signals for sleep and screen lock into calls of one stored callback.
 * startObserving() subscribes two slots, which pass on only the signals that announce a beginning,
 * and both end in interrupt(). stopObserving() drops the callback and the subscriptions; the
 * destructor and a repeated start go through it too.
 */
#include "platform/media/session_interruptions.h"

#include <QDBusConnection>
#include <QObject>

namespace kelvo {

namespace {

class DBusSessionInterruptions final : public QObject, public SessionInterruptions {
  Q_OBJECT

 public:
  ~DBusSessionInterruptions() override { stopObserving(); }

  void startObserving(std::function<void()> interrupted) override {
    // Must come before the callback is stored, because stopObserving() clears it.
    stopObserving();
    interrupted_ = std::move(interrupted);
    QDBusConnection system = QDBusConnection::systemBus();
    // A bus that can't be reached is left out, and the observation goes on with the other one.
    if (system.isConnected()) {
      system.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                     QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
                     SLOT(prepareForSleep(bool)));
    }
    QDBusConnection session = QDBusConnection::sessionBus();
    if (session.isConnected()) {
      for (const auto& [service, path] : screenSavers()) {
        // For these screen savers the interface is named like the service, so one string serves as
        // both.
        session.connect(service, path, service, QStringLiteral("ActiveChanged"), this, SLOT(activeChanged(bool)));
      }
    }
    observing_ = true;
  }

  void stopObserving() override {
    if (!observing_) return;
    observing_ = false;
    interrupted_ = nullptr;
    QDBusConnection system = QDBusConnection::systemBus();
    if (system.isConnected()) {
      // The arguments have to match those of the connect() call, or the subscription stays.
      system.disconnect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
                        SLOT(prepareForSleep(bool)));
    }
    QDBusConnection session = QDBusConnection::sessionBus();
    if (session.isConnected()) {
      for (const auto& [service, path] : screenSavers()) {
        session.disconnect(service, path, service, QStringLiteral("ActiveChanged"), this, SLOT(activeChanged(bool)));
      }
    }
  }

 private Q_SLOTS:
  void prepareForSleep(bool starting) {
    // logind sends true before the sleep and false after waking; only the first interrupts.
    if (starting) interrupt();
  }
  void activeChanged(bool active) {
    if (active) interrupt();
  }

 private:
  static QList<std::pair<QString, QString>> screenSavers() {
    return {{QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver")},
            {QStringLiteral("org.gnome.ScreenSaver"), QStringLiteral("/org/gnome/ScreenSaver")}};
  }

  void interrupt() {
    if (interrupted_) {
      // Called through a copy, since the handler may call stopObserving(), which would destroy the
      // stored function while it runs.
      auto handler = interrupted_;
      handler();
    }
  }

  bool observing_ = false;
  std::function<void()> interrupted_;
};

}  // namespace

std::unique_ptr<SessionInterruptions> SessionInterruptions::system() {
  return std::make_unique<DBusSessionInterruptions>();
}

}  // namespace kelvo

#include "session_interruptions.moc"
