#pragma once

#include <QAbstractButton>
#include <QString>

class QVariantAnimation;

namespace kelvo {

class MenuBarItemButton;

// Told when the pointer enters and leaves a cell's upload button.
class MenuBarItemButtonDelegate {
 public:
  virtual ~MenuBarItemButtonDelegate() = default;
  virtual void menuBarItemButtonMouseEntered(MenuBarItemButton* button) = 0;
  virtual void menuBarItemButtonMouseExited(MenuBarItemButton* button) = 0;
};

// The upload-state button of a capture cell: an image of the program's
// own, shown unchanged also while disabled, that can spin about its centre.
class MenuBarItemButton final : public QAbstractButton {
  Q_OBJECT

 public:
  // One full turn (anticlockwise) takes this long.
  static constexpr int rotationPeriodMs = 2000;

  explicit MenuBarItemButton(QWidget* parent = nullptr);

  void setDelegate(MenuBarItemButtonDelegate* delegate) { delegate_ = delegate; }

  // The image by its asset name; an empty name shows nothing.
  void setImageName(const QString& name);
  const QString& imageName() const { return imageName_; }

  // Starts the spin again from 0, replacing any running one.
  void startRotationAnimation();
  void removeRotationAnimation();
  bool isRotating() const;
  // The current angle in degrees (0 to −360).
  double rotationAngle() const { return angle_; }

  // The pointer moved in or out (also when the button is drawn into a list
  // instead of shown, and gets no enter and leave events of its own).
  void pointerEntered();
  void pointerExited();

  QSize sizeHint() const override { return {27, 27}; }

 signals:
  // Its look changed: the image, or a step of the spin.
  void appearanceChanged();

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  MenuBarItemButtonDelegate* delegate_ = nullptr;
  QString imageName_;
  QIcon image_;
  QVariantAnimation* rotation_;
  double angle_ = 0;
};

}  // namespace kelvo
