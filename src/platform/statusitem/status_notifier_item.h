#pragma once

#include <QDBusArgument>
#include <QDBusConnection>
#include <QIcon>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QString>

#include <functional>
#include <optional>

namespace kelvo {

// One picture of an icon as StatusNotifierItem hosts take it: ARGB32 pixels in
// network byte order.
struct StatusNotifierPixmap {
  int width = 0;
  int height = 0;
  QByteArray bytes;
};
using StatusNotifierPixmaps = QList<StatusNotifierPixmap>;

// The tool tip of a StatusNotifierItem: icon name, icon pictures, title, text.
struct StatusNotifierToolTip {
  QString iconName;
  StatusNotifierPixmaps pixmaps;
  QString title;
  QString text;
};

QDBusArgument& operator<<(QDBusArgument& argument, const StatusNotifierPixmap& pixmap);
const QDBusArgument& operator>>(const QDBusArgument& argument, StatusNotifierPixmap& pixmap);
QDBusArgument& operator<<(QDBusArgument& argument, const StatusNotifierToolTip& toolTip);
const QDBusArgument& operator>>(const QDBusArgument& argument, StatusNotifierToolTip& toolTip);

// The program's item for StatusNotifierItem hosts (the trays of KDE, XFCE,
// GNOME's AppIndicator extension and others): the freedesktop interface on
// the session bus, registered with the desktop's StatusNotifierWatcher.
//
// Unlike Qt's own tray icon, it keeps the point the host gives with a click
// (`Activate(x, y)`, in root-window coordinates), so that the popover can open
// next to the icon where the host tells no geometry. Main thread only.
class StatusNotifierItem final : public QObject {
  Q_OBJECT

 public:
  static const QString watcherService;  // "org.kde.StatusNotifierWatcher"

  explicit StatusNotifierItem(QDBusConnection connection = QDBusConnection::sessionBus(), QObject* parent = nullptr);
  ~StatusNotifierItem() override;

  // Exports the item, takes its bus name and registers it with the watcher,
  // waiting for none of the bus's answers; `done` hears later whether that
  // worked. Called again after the watcher has been replaced. The item's
  // end gives the name back without waiting either.
  void registerWithWatcher(std::function<void(bool)> done);
  QString serviceName() const { return serviceName_; }

  void setIcon(const QIcon& icon);
  void setToolTip(const QString& title);

  // Called for a primary or secondary click; the point is the one the host
  // sent, none when it sent (0, 0), which hosts use for "unknown".
  void setActivated(std::function<void(std::optional<QPoint>)> activated) { activated_ = std::move(activated); }

  // Pictures of the icon at the sizes hosts ask for.
  static StatusNotifierPixmaps pixmapsOf(const QIcon& icon);

  // What the adaptor serves.
  const StatusNotifierPixmaps& iconPixmaps() const { return pixmaps_; }
  StatusNotifierToolTip toolTip() const;
  void activate(int x, int y);

 private:
  void registerName(std::function<void(bool)> done);

  QDBusConnection connection_;
  QString serviceName_;
  bool exported_ = false;
  // The bus name asked for, and granted.
  bool nameRequested_ = false;
  bool named_ = false;
  StatusNotifierPixmaps pixmaps_;
  QString toolTip_;
  std::function<void(std::optional<QPoint>)> activated_;
};

}  // namespace kelvo

Q_DECLARE_METATYPE(kelvo::StatusNotifierPixmap)
Q_DECLARE_METATYPE(kelvo::StatusNotifierToolTip)
