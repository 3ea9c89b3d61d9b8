#include "platform/statusitem/system_tray_status_item.h"

#include "platform/statusitem/titled_icon.h"

#include <QGuiApplication>
#include <QSystemTrayIcon>

namespace kelvo {

SystemTrayStatusItem::SystemTrayStatusItem(QObject* parent)
    : QObject(parent), trayIcon_(std::make_unique<QSystemTrayIcon>()) {
  connect(trayIcon_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    if (reason != QSystemTrayIcon::Trigger && reason != QSystemTrayIcon::Context) return;
    if (action_) action_();
  });
  refresh();
  trayIcon_->show();
}

SystemTrayStatusItem::~SystemTrayStatusItem() = default;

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
  const QRect geometry = trayIcon_->geometry();
  return geometry.isValid() && geometry.width() > 0 ? geometry.width() : defaultButtonWidth;
}

std::optional<QFont> SystemTrayStatusItem::buttonFont() const { return QGuiApplication::font(); }

std::optional<QRect> SystemTrayStatusItem::buttonGeometry() const {
  const QRect geometry = trayIcon_->geometry();
  if (!geometry.isValid() || geometry.isEmpty()) return std::nullopt;
  return geometry;
}

QIcon SystemTrayStatusItem::icon() const { return trayIcon_->icon(); }

QString SystemTrayStatusItem::toolTip() const { return trayIcon_->toolTip(); }

void SystemTrayStatusItem::refresh() {
  trayIcon_->setIcon(titledIcon(image_, title_));
  trayIcon_->setToolTip(title_.isEmpty() ? QGuiApplication::applicationDisplayName() : title_);
}

}  // namespace kelvo
