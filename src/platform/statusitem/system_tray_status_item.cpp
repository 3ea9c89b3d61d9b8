#include "platform/statusitem/system_tray_status_item.h"

#include "platform/logging/log.h"
#include "platform/screen/screen_provider.h"
#include "platform/statusitem/status_notifier_item.h"
#include "platform/statusitem/titled_icon.h"

#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QGuiApplication>
#include <QSystemTrayIcon>

namespace kelvo {

namespace {

bool watcherIsThere(const QDBusConnection& bus) {
  return bus.isConnected() && bus.interface() &&
         bus.interface()->isServiceRegistered(StatusNotifierItem::watcherService).value();
}

}  // namespace

SystemTrayStatusItem::SystemTrayStatusItem(QObject* parent) : SystemTrayStatusItem(QDBusConnection::sessionBus(), parent) {}

SystemTrayStatusItem::SystemTrayStatusItem(QDBusConnection bus, QObject* parent) : QObject(parent), bus_(std::move(bus)) {
  shown_ = titledIcon(image_, title_);
  if (bus_.isConnected()) {
    watcher_ = new QDBusServiceWatcher(StatusNotifierItem::watcherService, bus_,
                                       QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& newOwner) {
              if (newOwner.isEmpty()) {
                Log::notice(QStringLiteral("The StatusNotifierItem host went away; the icon moves to the system tray"));
                useSystemTrayIcon();
              } else {
                Log::notice(QStringLiteral("A StatusNotifierItem host appeared; the icon moves to it"));
                useStatusNotifierItem();
              }
            });
  }
  if (watcherIsThere(bus_)) {
    useStatusNotifierItem();
  } else {
    useSystemTrayIcon();
  }
}

SystemTrayStatusItem::~SystemTrayStatusItem() = default;

void SystemTrayStatusItem::useStatusNotifierItem() {
  // A new watcher (a restarted panel) knows no items: register again.
  if (!notifierItem_) {
    notifierItem_ = std::make_unique<StatusNotifierItem>(bus_);
    notifierItem_->setActivated([this](std::optional<QPoint> point) {
      // Hosts send the click in root-window pixels.
      lastClick_ = point ? std::optional<QPoint>(
                               systemScreenProvider()->coordinates().rootPixelsToX11(QPointF(*point)).toPoint())
                         : std::nullopt;
      if (action_) action_();
    });
    notifierItem_->setIcon(shown_);
    notifierItem_->setToolTip(toolTip());
  }
  // The tray icon stays until the host has taken the item.
  notifierItem_->registerWithWatcher([this, item = notifierItem_.get()](bool registered) {
    if (item != notifierItem_.get()) return;
    if (registered) {
      trayIcon_.reset();
      return;
    }
    // Not from inside the item's own reply.
    QMetaObject::invokeMethod(
        this,
        [this, item] {
          if (item != notifierItem_.get()) return;
          notifierItem_.reset();
          useSystemTrayIcon();
        },
        Qt::QueuedConnection);
  });
}

void SystemTrayStatusItem::useSystemTrayIcon() {
  notifierItem_.reset();
  lastClick_.reset();
  if (trayIcon_) return;
  trayIcon_ = std::make_unique<QSystemTrayIcon>();
  connect(trayIcon_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    if (reason != QSystemTrayIcon::Trigger && reason != QSystemTrayIcon::Context) return;
    if (action_) action_();
  });
  trayIcon_->setIcon(shown_);
  trayIcon_->setToolTip(toolTip());
  trayIcon_->show();
}

void SystemTrayStatusItem::setTitle(const QString& title) {
  if (title == title_) return;
  title_ = title;
  refresh();
}

void SystemTrayStatusItem::setImage(const QIcon& image) {
  image_ = image;
  refresh();
}

double SystemTrayStatusItem::buttonWidth() const {
  const QRect geometry = trayIcon_ ? trayIcon_->geometry() : QRect();
  return geometry.isValid() && geometry.width() > 0 ? geometry.width() : defaultButtonWidth;
}

std::optional<QFont> SystemTrayStatusItem::buttonFont() const { return QGuiApplication::font(); }

std::optional<QRect> SystemTrayStatusItem::buttonGeometry() const {
  if (notifierItem_) return lastClick_ ? std::optional<QRect>(QRect(*lastClick_, QSize(1, 1))) : std::nullopt;
  const QRect geometry = trayIcon_ ? trayIcon_->geometry() : QRect();
  if (!geometry.isValid() || geometry.isEmpty()) return std::nullopt;
  return geometry;
}

QIcon SystemTrayStatusItem::icon() const { return shown_; }

QString SystemTrayStatusItem::toolTip() const {
  return title_.isEmpty() ? QGuiApplication::applicationDisplayName() : title_;
}

QString SystemTrayStatusItem::statusNotifierService() const {
  return notifierItem_ ? notifierItem_->serviceName() : QString();
}

void SystemTrayStatusItem::refresh() {
  shown_ = titledIcon(image_, title_);
  if (trayIcon_) {
    trayIcon_->setIcon(shown_);
    trayIcon_->setToolTip(toolTip());
  }
  if (notifierItem_) {
    notifierItem_->setIcon(shown_);
    notifierItem_->setToolTip(toolTip());
  }
}

}  // namespace kelvo
