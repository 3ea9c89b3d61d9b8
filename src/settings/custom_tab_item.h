#pragma once

#include <QColor>
#include <QIcon>
#include <QString>
#include <QWidget>

class QLabel;

namespace kelvo {

class CustomTabItem;

enum class CustomTabItemState { notSelected, selected, disabled };

// Told when a tab item was clicked (pressed and released on it).
class CustomTabItemDelegate {
 public:
  virtual ~CustomTabItemDelegate() = default;
  virtual void customTabItemDidClick(CustomTabItem& item) = 0;
};

// One tab of the settings window's strip: an icon of 23 x 23 above a title
// in the system font of 11, 5 pixels in from every edge, on a rounded
// background. An unselected tab is grey and lights up under the pointer; the
// selected one takes the selected colour on a light grey background.
class CustomTabItem final : public QWidget {
  Q_OBJECT

 public:
  static constexpr int imageSize = 23;

  CustomTabItem(QIcon image, QString text, QColor notSelectedColor, QColor selectedColor, QWidget* parent = nullptr);

  // Builds the icon and title and applies the current state.
  void setupView();
  // Restyles the item for `state` (disabled changes nothing).
  void apply(CustomTabItemState state);

  CustomTabItemState state() const { return state_; }
  void setState(CustomTabItemState state) { state_ = state; }
  // The tab's raw value.
  int tag() const { return tag_; }
  void setTag(int tag) { tag_ = tag; }
  void setDelegate(CustomTabItemDelegate* delegate) { delegate_ = delegate; }

  const QString& text() const { return text_; }
  QLabel* imageView() const { return imageView_; }
  QLabel* label() const { return label_; }
  QWidget* stackView() const { return stackView_; }
  // The background drawn behind the icon and title (transparent when clear).
  QColor backgroundColor() const { return background_; }
  // The opacity of icon and title: 0.5 while pressed.
  qreal stackOpacity() const { return stackOpacity_; }

  // Light grey at a quarter opacity: the selected and the hovered background.
  static QColor highlightColor();

 signals:
  // The item was clicked (its target's action).
  void clicked(int tag);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void setStackOpacity(qreal opacity);

  const QIcon image_;
  const QString text_;
  const QColor notSelectedColor_;
  const QColor selectedColor_;
  QLabel* imageView_ = nullptr;
  QLabel* label_ = nullptr;
  QWidget* stackView_ = nullptr;
  CustomTabItemState state_ = CustomTabItemState::notSelected;
  CustomTabItemDelegate* delegate_ = nullptr;
  int tag_ = 0;
  QColor background_ = Qt::transparent;
  qreal stackOpacity_ = 1.0;
};

}  // namespace kelvo
