#pragma once

#include "platform/statusitem/status_item.h"

#include <QDBusConnection>
#include <QObject>
#include <QPoint>

#include <memory>
#include <optional>

class QDBusServiceWatcher;
class QSystemTrayIcon;

namespace kelvo {

class ScreenCoordinates;
class StatusNotifierItem;

// The status item in the desktop's tray. Where a StatusNotifierWatcher with a
// host is on the session bus (KDE, XFCE, GNOME with the AppIndicator
// extension), it is a StatusNotifierItem of our own, which keeps the point
// the host gives with each click; elsewhere (no watcher, or a watcher no host
// has registered with) a QSystemTrayIcon, which docks in XEmbed trays
// (trayer, stalonetray, many panels). A watcher that appears or goes away
// later (a panel started after the program, or restarted), or a host that
// registers later, moves the icon to the host that is there. The bus is
// never waited for: until it answers, the icon is in neither tray.
//
// The icon shows the image with the title drawn into it; the tooltip is the
// title, or the program's name without one. A left click (and a right click,
// which would otherwise do nothing) calls the action.
class SystemTrayStatusItem final : public QObject, public StatusItem {
  Q_OBJECT

 public:
  // The width given to the button while the tray tells no geometry.
  static constexpr double defaultButtonWidth = 22;

  explicit SystemTrayStatusItem(QObject* parent = nullptr);
  // `bus` is the session bus the watcher is looked for on.
  explicit SystemTrayStatusItem(QDBusConnection bus, QObject* parent = nullptr);
  ~SystemTrayStatusItem() override;

  double length() const override { return length_; }
  void setLength(double length) override { length_ = length; }

  bool hasButton() const override { return true; }
  QString title() const override { return title_; }
  void setTitle(const QString& title) override;
  void setImage(const QIcon& image) override;

  double buttonWidth() const override;
  std::optional<QFont> buttonFont() const override;
  // The icon's place: for a StatusNotifierItem host, the point of the last
  // click that told one; where an XEmbed tray tells it, the icon's window.
  // Before either, the tray's own window, else the corner of the screen
  // with a panel (top right, bottom right for a panel at the bottom).
  std::optional<QRect> buttonGeometry() const override;

  void setAction(std::function<void()> action) override { action_ = std::move(action); }

  // The icon as the tray shows it now.
  QIcon icon() const;
  QString toolTip() const;
  // Whether the icon is served to a StatusNotifierItem host now, and under
  // which bus name.
  bool isStatusNotifierItem() const { return static_cast<bool>(notifierItem_); }
  QString statusNotifierService() const;
  // Whether the icon is in an XEmbed tray now.
  bool isSystemTrayIcon() const { return static_cast<bool>(trayIcon_); }

 private slots:
  void statusNotifierHostRegistered();

 private:
  static std::optional<QRect> panelCorner(const ScreenCoordinates& coordinates);
  void askForHost();
  void useStatusNotifierItem();
  void useSystemTrayIcon();
  void refresh();

  QDBusConnection bus_;
  QDBusServiceWatcher* watcher_ = nullptr;
  std::unique_ptr<QSystemTrayIcon> trayIcon_;
  std::unique_ptr<StatusNotifierItem> notifierItem_;
  std::optional<QPoint> lastClick_;
  // The question about a host that was asked last; earlier answers are old.
  int hostQuestion_ = 0;
  QIcon image_;
  QIcon shown_;
  QString title_;
  double length_ = variableStatusItemLength;
  std::function<void()> action_;
};

}  // namespace kelvo
