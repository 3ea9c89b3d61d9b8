#include "platform/statusitem/system_tray_status_item.h"

#include "platform/logging/log.h"
#include "platform/screen/panel_struts.h"
#include "platform/screen/screen_provider.h"
#include "platform/screen/system_tray_area.h"
#include "platform/statusitem/status_notifier_item.h"
#include "platform/statusitem/titled_icon.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QScreen>
#include <QSystemTrayIcon>

namespace kelvo {

namespace {

const QString watcherPath = QStringLiteral("/StatusNotifierWatcher");
// The bus must not hold the icon back for long when it hangs.
constexpr int probeTimeoutMs = 2000;

}  // namespace

SystemTrayStatusItem::SystemTrayStatusItem(QObject* parent) : SystemTrayStatusItem(QDBusConnection::sessionBus(), parent) {}

SystemTrayStatusItem::SystemTrayStatusItem(QDBusConnection bus, QObject* parent) : QObject(parent), bus_(std::move(bus)) {
  shown_ = titledIcon(image_, title_);
  if (!bus_.isConnected()) {
    useSystemTrayIcon();
    return;
  }
  watcher_ = new QDBusServiceWatcher(StatusNotifierItem::watcherService, bus_,
                                     QDBusServiceWatcher::WatchForOwnerChange, this);
  connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
          [this](const QString&, const QString&, const QString& newOwner) {
            if (newOwner.isEmpty()) {
              Log::notice(QStringLiteral("The StatusNotifierItem host went away; the icon moves to the system tray"));
              ++hostQuestion_;
              useSystemTrayIcon();
            } else {
              askForHost();
            }
          });
  // From any sender: naming the watcher here would make the bus look up its
  // owner while the program waits.
  bus_.connect(QString(), watcherPath, StatusNotifierItem::watcherService, QStringLiteral("StatusNotifierHostRegistered"),
               this, SLOT(statusNotifierHostRegistered()));
  askForHost();
}

SystemTrayStatusItem::~SystemTrayStatusItem() = default;

void SystemTrayStatusItem::askForHost() {
  // A watcher draws nothing: the icon goes to it only while a host shows
  // its items, and stays in the XEmbed tray otherwise.
  QDBusMessage get = QDBusMessage::createMethodCall(StatusNotifierItem::watcherService, watcherPath,
                                                    QStringLiteral("org.freedesktop.DBus.Properties"),
                                                    QStringLiteral("Get"));
  get << StatusNotifierItem::watcherService << QStringLiteral("IsStatusNotifierHostRegistered");
  // Only a watcher that runs; none is started for this.
  get.setAutoStartService(false);
  const int asked = ++hostQuestion_;
  auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(get, probeTimeoutMs), this);
  connect(pending, &QDBusPendingCallWatcher::finished, this, [this, asked](QDBusPendingCallWatcher* reply) {
    reply->deleteLater();
    // A later question (a watcher replaced meanwhile) has the say.
    if (asked != hostQuestion_) return;
    const QDBusPendingReply<QDBusVariant> answer = *reply;
    if (answer.isError()) {
      const QDBusError::ErrorType error = answer.error().type();
      if (error == QDBusError::NoReply || error == QDBusError::Timeout || error == QDBusError::TimedOut) {
        Log::notice(QStringLiteral("The StatusNotifierItem watcher did not answer (%1); the icon goes to the system tray")
                        .arg(answer.error().message()));
      }
      useSystemTrayIcon();
      return;
    }
    if (!answer.value().variant().toBool()) {
      Log::notice(QStringLiteral("The StatusNotifierItem watcher has no host; the icon goes to the system tray"));
      useSystemTrayIcon();
      return;
    }
    if (!notifierItem_) Log::notice(QStringLiteral("A StatusNotifierItem host is there; the icon goes to it"));
    useStatusNotifierItem();
  });
}

void SystemTrayStatusItem::statusNotifierHostRegistered() {
  if (notifierItem_) return;
  Log::notice(QStringLiteral("A StatusNotifierItem host registered; the icon moves to it"));
  ++hostQuestion_;
  useStatusNotifierItem();
}

void SystemTrayStatusItem::useStatusNotifierItem() {
  // A new watcher (a restarted panel) knows no items: register again.
  if (!notifierItem_) {
    notifierItem_ = std::make_unique<StatusNotifierItem>(bus_);
    notifierItem_->setActivated([this](std::optional<QPoint> point) {
      // Hosts send the click in root-window pixels; (0, 0) tells nothing
      // new, and the last point the host told stays.
      if (point) lastClick_ = systemScreenProvider()->coordinates().rootPixelsToX11(QPointF(*point)).toPoint();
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
  if (notifierItem_ && lastClick_) return QRect(*lastClick_, QSize(1, 1));
  const QRect geometry = trayIcon_ ? trayIcon_->geometry() : QRect();
  if (geometry.isValid() && !geometry.isEmpty()) return geometry;
  // Before the host has told a point: the tray that shows the icon.
  const ScreenCoordinates coordinates = systemScreenProvider()->coordinates();
  if (const std::optional<QRect> tray = systemTrayArea()) return coordinates.rootPixelsToX11(QRectF(*tray)).toRect();
  return panelCorner(coordinates);
}

std::optional<QRect> SystemTrayStatusItem::panelCorner(const ScreenCoordinates& coordinates) {
  // A panel across the top is where trays mostly are; else any panel.
  std::optional<PanelStrut> panel;
  for (const PanelStrut& strut : panelStruts()) {
    if (!panel || (strut.edge == PanelStrut::Edge::top && panel->edge != PanelStrut::Edge::top)) panel = strut;
  }
  const QScreen* screen = panel ? QGuiApplication::screenAt(coordinates.rootPixelsToX11(QRectF(panel->area)).toRect().center())
                                : nullptr;
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return std::nullopt;
  const QRect area = screen->geometry();
  const bool bottom = panel && panel->edge == PanelStrut::Edge::bottom;
  return QRect(QPoint(area.right(), bottom ? area.bottom() : area.top()), QSize(1, 1));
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
