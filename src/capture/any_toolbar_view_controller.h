#pragma once

#include "capture/fading_view.h"
#include "capture/input_selection_view.h"
#include "capture/mode_selection_view.h"
#include "capture/record_button_view_controller.h"
#include "capture/selection_mode_view_controller.h"
#include "capture/toolbar_delegate.h"
#include "controls/annotations_floating_color_picker_view.h"
#include "controls/annotations_floating_view.h"
#include "core/annotation_mode.h"
#include "platform/container/container.h"
#include "platform/screen/screen_provider.h"

#include <QPointer>
#include <QPropertyAnimation>
#include <QRectF>
#include <QWidget>

#include <map>
#include <memory>
#include <optional>

class QPushButton;

namespace kelvo {

class CaptureDevicesService;
class InputItemsMenu;
class InputSettingsService;
class LoadingButton;
class TimerView;

// Told what the vertical toolbar beside the selection reports.
class EmbeddedToolbarViewControllerDelegate {
 public:
  virtual ~EmbeddedToolbarViewControllerDelegate() = default;
};

// The common controller of the capture toolbars: the annotation tools with
// their colour swatch and floating colour picker, the shutter button with
// the pause button and the countdown over it, the mode buttons and the
// camera and microphone buttons. What the user does goes to the delegates,
// all held weakly. Subclasses lay the controls out. The whole toolbar fades
// out and in with `isHidden`.
class AnyToolbarViewController : public FadingView,
                                 public SelectionModeViewController,
                                 public RecordButtonViewController,
                                 public InputSelectionViewDelegate,
                                 public ModeSelectionViewDelegate,
                                 public AnnotationsFloatingColorPickerViewDelegate {
  Q_OBJECT

 public:
  explicit AnyToolbarViewController(Container& container = Container::shared(),
                                    std::shared_ptr<ScreenProvider> screens = systemScreenProvider(),
                                    QWidget* parent = nullptr);
  ~AnyToolbarViewController() override;

  // ---- SelectionModeViewController

  InputSelectionView* inputSelectionView() override;
  ModeSelectionView* modeSelectionView() override;
  InputSettingsService& inputSettings() const override { return *inputSettings_; }
  CaptureDevicesService& captureDevicesService() const override { return *captureDevicesService_; }
  std::weak_ptr<ToolbarDelegate> modesDelegate() const override { return modesDelegate_; }
  void setModesDelegate(std::weak_ptr<ToolbarDelegate> delegate) override { modesDelegate_ = std::move(delegate); }
  void selectMode(CaptureModeType mode) override;
  void setInputState(CaptureDeviceType type, bool isOn) override;
  void setInputEnabled(CaptureDeviceType type, bool isEnabled) override;
  // Lists the devices of the type and pops their menu up at the mouse.
  void showDevicesMenu(CaptureDeviceType type) override;

  // ---- RecordButtonViewController

  LoadingButton* recordButton() override;
  void updateRecordButton(CaptureModeType mode) override;
  void setLoading(bool loading) override;
  void setPauseButtonState(bool isRecording) override;
  void showRecordingState() override;

  // ---- the countdown

  void timerBeforeRecordingDidStart(int seconds) override;
  void timerBeforeRecordingDidTick(int secondsLeft) override;
  void timerBeforeRecordingDidFinish(TimerBeforeRecordingResult result) override;

  // ---- delegates, all held weakly

  std::weak_ptr<RecordButtonViewControllerDelegate> recordButtonDelegate() const { return recordButtonDelegate_; }
  void setRecordButtonDelegate(std::weak_ptr<RecordButtonViewControllerDelegate> delegate) {
    recordButtonDelegate_ = std::move(delegate);
  }
  std::weak_ptr<AnnotationsFloatingViewDelegate> annotationToolDelegate() const { return annotationToolDelegate_; }
  void setAnnotationToolDelegate(std::weak_ptr<AnnotationsFloatingViewDelegate> delegate);
  std::weak_ptr<EmbeddedToolbarViewControllerDelegate> delegate() const { return delegate_; }
  void setDelegate(std::weak_ptr<EmbeddedToolbarViewControllerDelegate> delegate) { delegate_ = std::move(delegate); }

  // ---- the controls, each made on first use

  TimerView* timerView();
  QPushButton* pauseResumeButton();
  AnnotationsFloatingView* annotationsView();
  AnnotationsFloatingColorPickerView* colorsPickerView();

  // The open colour picker's window; none while it is closed.
  QWidget* colorsPickerWindow() const { return colorsPickerWindow_.get(); }
  bool colorPickerVisible() const { return colorPickerVisible_; }

  // ---- overridable operations

  // Where the colour picker's window opens, global coordinates; the zero
  // rectangle here.
  virtual QRectF colorsPickerFrame() const { return {}; }
  virtual bool isVerticalLayout() const { return true; }
  virtual void setupRecordButtonShadow();
  virtual void selectAnnotationTool(AnnotationMode mode);
  // Opens or closes the picker's window; colorPickerVisible() stays.
  virtual void setColorsPickerVisible(bool visible);
  virtual void setSelectedColor(const ModelColor& color);

  // ---- actions

  void recordButtonTapped();
  void pauseButtonTapped();
  void timerBeforeRecordingCancelTapped();

  // ---- what the controls report

  void modeSelectionView(AnyModeSelectionView* view, ModeSelectionButtonType didSelect) override;
  void inputSelectionView(InputSelectionView* view, QAbstractButton* didPressButton, bool isMicrophone) override;
  void inputSelectionView(InputSelectionView* view, DropdownButton* didPressDropdown, bool isMicrophone) override;
  void colorPickerViewDidSelectColor(const ModelColor& color) override;

  // The menu of the last showDevicesMenu(), while it is open.
  InputItemsMenu* devicesMenu() const { return devicesMenu_; }

 protected:
  // Closing the picker: the user's choice is off, and its window goes.
  void closeColorsPicker();
  // Keeps the picker inside the available area of the screen it opens on.
  QRectF fittedOnScreen(const QRectF& frame) const;
  // `rect` in this widget's coordinates, in global coordinates.
  QRectF globalFrame(const QWidget* view) const;
  // The swatch's handler: flips colorPickerVisible() and opens or closes.
  void toggleColorsPicker();
  // Shows the stored input states again, e.g. with new shortcut texts.
  void reapplyInputStates();

  bool eventFilter(QObject* watched, QEvent* event) override;
  // Lays the countdown over the shutter, following it from then on.
  void pinTimerViewToRecordButton();

  ScreenProvider& screens() const { return *screens_; }
  // Weak references to this controller as each of the controls' delegates.
  std::weak_ptr<AnnotationsFloatingColorPickerViewDelegate> asPickerDelegate() const { return asPickerDelegate_; }

 private:
  Container& container_;
  Injected<InputSettingsService> inputSettings_;
  Injected<CaptureDevicesService> captureDevicesService_;
  std::shared_ptr<ScreenProvider> screens_;
  std::weak_ptr<ToolbarDelegate> modesDelegate_;
  std::weak_ptr<RecordButtonViewControllerDelegate> recordButtonDelegate_;
  std::weak_ptr<AnnotationsFloatingViewDelegate> annotationToolDelegate_;
  std::weak_ptr<EmbeddedToolbarViewControllerDelegate> delegate_;

  InputSelectionView* inputSelectionView_ = nullptr;
  ModeSelectionView* modeSelectionView_ = nullptr;
  LoadingButton* recordButton_ = nullptr;
  TimerView* timerView_ = nullptr;
  QPushButton* pauseResumeButton_ = nullptr;
  QIcon pauseImage_;
  AnnotationsFloatingView* annotationsView_ = nullptr;
  AnnotationsFloatingColorPickerView* colorsPickerView_ = nullptr;
  std::unique_ptr<QWidget> colorsPickerWindow_;
  bool isDroppingPickerWindow_ = false;
  bool colorPickerVisible_ = false;
  QPointer<InputItemsMenu> devicesMenu_;
  std::map<CaptureDeviceType, bool> inputStates_;

  // Expires with the controller: the weak references the controls hold.
  std::shared_ptr<AnnotationsFloatingColorPickerViewDelegate> asPickerDelegate_;
};

}  // namespace kelvo
