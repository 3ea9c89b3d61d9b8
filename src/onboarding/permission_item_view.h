#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

namespace kelvo {

// What one row of the permissions window shows.
struct PermissionItemModel {
  QString id;
  QString permissionTitle;
  QString permissionStatusDescription;
  QColor statusColor;
  QString permissionButtonTitle;
  bool displayResetButton = false;
};

// The buttons of the rows, by row id.
class PermissionControlDelegate {
 public:
  virtual ~PermissionControlDelegate() = default;
  virtual void handlePermissionAction(const QString& id) = 0;
  virtual void handlePermissionReset(const QString& id) = 0;
};

// The status dot: a circle of the status colour, 15 × 15.
class PermissionCircleView final : public QWidget {
  Q_OBJECT

 public:
  explicit PermissionCircleView(QWidget* parent = nullptr);

  QSize sizeHint() const override { return {15, 15}; }
  QColor color() const { return color_; }
  void setColor(const QColor& color);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor color_;
};

// One permission: its title at the left, the dot and the status in the
// middle, the action button at the right (and a reset button where the
// permission can be reset). 300 × 25 at least. Main thread.
class PermissionItemView final : public QWidget {
  Q_OBJECT

 public:
  explicit PermissionItemView(QWidget* parent = nullptr);

  QSize sizeHint() const override { return {300, 25}; }
  QSize minimumSizeHint() const override { return {300, 25}; }

  // Not owned; a row without one ignores its buttons.
  void setDelegate(PermissionControlDelegate* delegate) { delegate_ = delegate; }
  void configure(const PermissionItemModel& model);

  const QString& id() const { return id_; }
  QLabel* titleLabel() const { return titleLabel_; }
  QLabel* statusLabel() const { return statusLabel_; }
  PermissionCircleView* circleView() const { return circleView_; }
  QPushButton* resetButton() const { return resetButton_; }
  QPushButton* permissionsButton() const { return permissionsButton_; }

  void resetButtonPressed();
  void permissionsButtonPressed();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  PermissionControlDelegate* delegate_ = nullptr;
  QString id_;
  QLabel* titleLabel_;
  QLabel* statusLabel_;
  PermissionCircleView* circleView_;
  QPushButton* resetButton_;
  QPushButton* permissionsButton_;
};

}  // namespace kelvo
