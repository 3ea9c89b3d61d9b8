#pragma once

#include "capture/capture_settings_action.h"
#include "core/optional_injected.h"

#include <QColor>
#include <QList>
#include <QMenu>
#include <QWidget>

#include <memory>
#include <optional>

class QAbstractButton;
class QAction;
class QBoxLayout;
class QGraphicsOpacityEffect;
class QPushButton;

namespace kelvo {

class DropdownButton;
class ButtonViewWithDropdown;
class HotKeySettingsService;

class ButtonViewWithDropdownDelegate {
 public:
  virtual ~ButtonViewWithDropdownDelegate() = default;
  virtual void buttonViewDidPressDropdown(ButtonViewWithDropdown* control) = 0;
};

// A button with a small drop-down arrow to its right. While disabled it
// takes no clicks, neither on the button nor on the arrow.
class ButtonViewWithDropdown : public QWidget {
  Q_OBJECT

 public:
  ButtonViewWithDropdown(QPushButton* button, std::optional<qreal> buttonFixedWidth,
                         std::optional<qreal> buttonFixedHeight, QWidget* parent = nullptr);

  QPushButton* button() const { return button_; }
  std::optional<qreal> buttonFixedWidth() const { return buttonFixedWidth_; }
  std::optional<qreal> buttonFixedHeight() const { return buttonFixedHeight_; }
  DropdownButton* dropdownButton();

  // Not owned; its owner clears it before it goes away.
  ButtonViewWithDropdownDelegate* delegate() const { return delegate_; }
  void setDelegate(ButtonViewWithDropdownDelegate* delegate) { delegate_ = delegate; }

  // The control's opacity (1 unless set).
  qreal alphaValue() const { return alpha_; }
  void setAlphaValue(qreal alpha);

  // Fills the control with the colour, its corners rounded by the radius;
  // an invalid colour leaves it clear.
  void setBackground(const QColor& color, qreal cornerRadius);

  // The action of the arrow.
  void dropdownPressed();

 protected:
  virtual void setupView();
  void paintEvent(QPaintEvent* event) override;

 private:
  QPushButton* button_;
  std::optional<qreal> buttonFixedWidth_;
  std::optional<qreal> buttonFixedHeight_;
  DropdownButton* dropdownButton_ = nullptr;
  ButtonViewWithDropdownDelegate* delegate_ = nullptr;
  qreal alpha_ = 1.0;
  QGraphicsOpacityEffect* opacity_ = nullptr;
  QColor background_;
  qreal cornerRadius_ = 0;
};

class InputSelectionView;

class InputSelectionViewDelegate {
 public:
  virtual ~InputSelectionViewDelegate() = default;
  virtual void inputSelectionView(InputSelectionView* view, QAbstractButton* didPressButton, bool isMicrophone) = 0;
  virtual void inputSelectionView(InputSelectionView* view, DropdownButton* didPressDropdown, bool isMicrophone) = 0;
};

// The camera and microphone buttons with their drop-down arrows. Input 0 is
// the camera, 1 the microphone. The view only shows state and reports
// presses.
class InputSelectionView : public QWidget, public ButtonViewWithDropdownDelegate {
  Q_OBJECT

 public:
  static constexpr int camera = 0;
  static constexpr int microphone = 1;

  explicit InputSelectionView(bool isHorizontalLayout, QWidget* parent = nullptr);
  // The arrows' tooltips name the webcam and microphone shortcuts stored in
  // the container's hot-key settings.
  InputSelectionView(bool isHorizontalLayout, Container& container, QWidget* parent = nullptr);

  bool isHorizontalLayout() const { return isHorizontalLayout_; }
  QPushButton* cameraButton();
  QPushButton* microphoneButton();
  const QList<QPushButton*>& buttons() const { return buttons_; }
  ButtonViewWithDropdown* cameraDropdownButton();
  ButtonViewWithDropdown* microphoneDropdownButton();
  const QList<ButtonViewWithDropdown*>& dropdownButtons() const { return dropdownButtons_; }
  QColor enabledColor() const { return enabledColor_; }
  QBoxLayout* stackView();

  // Not owned; its owner clears it before it goes away.
  InputSelectionViewDelegate* delegate() const { return delegate_; }
  void setDelegate(InputSelectionViewDelegate* delegate) { delegate_ = delegate; }

  // Whether the input is on (a device is chosen): its image and its arrow's
  // tooltip.
  virtual void setInputState(int input, bool isOn);
  // Whether the input can be used: its control's opacity, enabled flag and
  // image.
  virtual void setInputEnabled(int input, bool isEnabled);

  // Texts that the arrows' tooltips show in place of the stored shortcuts;
  // an empty text shows the stored one.
  void setShortcutTexts(const QString& camera, const QString& microphone);

  // The action of both input buttons; other tags are ignored.
  virtual void buttonPressed(QAbstractButton* sender);
  void buttonViewDidPressDropdown(ButtonViewWithDropdown* control) override;

  // With L = 45 while the microphone control is hidden and 83 otherwise:
  // (L, 36) when horizontal, (36, L) otherwise.
  QSize sizeHint() const override;
  // The length with both controls shown: the most the view takes.
  static constexpr int longestLength = 83;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  virtual void setupView();
  virtual QPushButton* makeInputButton(int input);

 private:
  // The stored shortcut of the input's toggle; none when none is stored.
  std::optional<QString> shortcutText(int input) const;

  const bool isHorizontalLayout_;
  QPushButton* cameraButton_ = nullptr;
  QPushButton* microphoneButton_ = nullptr;
  QList<QPushButton*> buttons_;
  ButtonViewWithDropdown* cameraDropdownButton_ = nullptr;
  ButtonViewWithDropdown* microphoneDropdownButton_ = nullptr;
  QList<ButtonViewWithDropdown*> dropdownButtons_;
  QColor enabledColor_;
  QBoxLayout* stackView_ = nullptr;
  InputSelectionViewDelegate* delegate_ = nullptr;
  OptionalInjected<HotKeySettingsService> hotKeySettings_;
  std::optional<QString> cameraShortcut_;
  std::optional<QString> microphoneShortcut_;
};

// The menu of one input's devices: a title row, the no-device row, then one
// row per device. A chosen row's action reaches the settings delegate in a
// later turn of the main loop.
class InputItemsMenu : public QMenu {
  Q_OBJECT

 public:
  InputItemsMenu(const QString& title, CaptureDeviceType captureDeviceType, const QList<CaptureDevice>& devices,
                 QWidget* parent = nullptr);

  CaptureDeviceType captureDeviceType() const { return captureDeviceType_; }
  // Held weakly: a delegate gone by the time a row is chosen is told nothing.
  std::weak_ptr<ScreenCaptureSettingsMenuDelegate> settingsDelegate() const { return settingsDelegate_; }
  void setSettingsDelegate(std::weak_ptr<ScreenCaptureSettingsMenuDelegate> delegate) {
    settingsDelegate_ = std::move(delegate);
  }
  const QList<QAction*>& deviceItems() const { return deviceItems_; }
  std::optional<CaptureDevice> selectedDevice() const { return selectedDevice_; }
  void setSelectedDevice(std::optional<CaptureDevice> device) { selectedDevice_ = std::move(device); }

  virtual void rebuildItems();
  // Checks the row of selectedDevice() (the no-device row when none) and
  // unchecks the others.
  virtual void updateItemStates();
  virtual void menuItemSelected(QAction* item);

 protected:
  virtual QList<QAction*> makeDeviceItems(CaptureDeviceType type, const QList<CaptureDevice>& devices);

 private:
  const CaptureDeviceType captureDeviceType_;
  std::weak_ptr<ScreenCaptureSettingsMenuDelegate> settingsDelegate_;
  QList<QAction*> deviceItems_;
  std::optional<CaptureDevice> selectedDevice_;
  QAction* titleItem_ = nullptr;
};

}  // namespace kelvo
