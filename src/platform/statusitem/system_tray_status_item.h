#pragma once

#include "platform/statusitem/status_item.h"

#include <QObject>

#include <memory>

class QSystemTrayIcon;

namespace kelvo {

// The status item as a QSystemTrayIcon, so it docks in StatusNotifierItem
// hosts (KDE, GNOME with the AppIndicator extension) and in XEmbed trays
// (trayer, stalonetray, many panels). The icon shows the image with the title
// drawn into it; the tooltip is the title, or the program's name without one.
// A left click (and a right click, which would otherwise do nothing) calls
// the action.
class SystemTrayStatusItem final : public QObject, public StatusItem {
  Q_OBJECT

 public:
  // The width given to the button while the tray tells no geometry.
  static constexpr double defaultButtonWidth = 22;

  explicit SystemTrayStatusItem(QObject* parent = nullptr);
  ~SystemTrayStatusItem() override;

  double length() const override { return length_; }
  void setLength(double length) override { length_ = length; }

  bool hasButton() const override { return true; }
  QString title() const override { return title_; }
  void setTitle(const QString& title) override;
  void setImage(const QIcon& image) override;

  double buttonWidth() const override;
  std::optional<QFont> buttonFont() const override;
  std::optional<QRect> buttonGeometry() const override;

  void setAction(std::function<void()> action) override { action_ = std::move(action); }

  // The icon as the tray shows it now.
  QIcon icon() const;
  QString toolTip() const;

 private:
  void refresh();

  std::unique_ptr<QSystemTrayIcon> trayIcon_;
  QIcon image_;
  QString title_;
  double length_ = variableStatusItemLength;
  std::function<void()> action_;
};

}  // namespace kelvo
