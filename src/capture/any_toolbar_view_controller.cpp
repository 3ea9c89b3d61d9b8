/*
 * Runs the capture toolbar: it makes its controls on first use, reports presses through weakly
 * held delegates and shows the state it is told through calls such as selectMode and
 * setInputState, which belong on the main thread. A press on a mode or an input does not change
 * the display by itself; the delegate has to call back. The colour picker is the one control that
 * leaves the toolbar, moving into a window of its own while open and returning when it closes. The
 * geometry helpers at the end convert between screen coordinates and keep a frame on a screen.
 */
#include "capture/any_toolbar_view_controller.h"

#include "capture/loading_button.h"
#include "capture/timer_view.h"
#include "controls/annotations_button.h"
#include "controls/asset_catalogue.h"
#include "controls/image_helpers.h"
#include "controls/main_thread_check.h"
#include "core/capture_devices_service.h"
#include "core/input_settings.h"
#include "core/service_keys.h"

#include <QBoxLayout>
#include <QCursor>
#include <QEvent>
#include <QPainterPath>
#include <QRegion>
#include <QGraphicsDropShadowEffect>
#include <QPushButton>

#include <algorithm>

namespace kelvo {

namespace {

// The delegate reference the colour picker holds: it forwards to the
// toolbar and expires with it.
class PickerDelegateForwarder final : public AnnotationsFloatingColorPickerViewDelegate {
 public:
  // The pointer is neither owned nor checked. The toolbar creates the forwarder with itself and
  // lets go of it first in its destructor.
  explicit PickerDelegateForwarder(AnyToolbarViewController* toolbar) : toolbar_(toolbar) {}
  void colorPickerViewDidSelectColor(const ModelColor& color) override { toolbar_->colorPickerViewDidSelectColor(color); }

 private:
  AnyToolbarViewController* toolbar_;
};

QColor systemRed() { return QColor(255, 59, 48); }
QColor systemGreen() { return QColor(52, 199, 89); }

}  // namespace

// The screen provider must not be null: the picker window and the geometry helpers use it without
// a check.
AnyToolbarViewController::AnyToolbarViewController(Container& container, std::shared_ptr<ScreenProvider> screens,
                                                   QWidget* parent)
    : FadingView(parent),
      container_(container),
      inputSettings_(service_keys::inputSettingsService, container),
      captureDevicesService_(service_keys::captureDevicesService, container),
      screens_(std::move(screens)),
      asPickerDelegate_(std::make_shared<PickerDelegateForwarder>(this)) {
  (void)container_;
}

AnyToolbarViewController::~AnyToolbarViewController() {
  // Goes first, so that weak references to the forwarder expire before the rest of the toolbar is
  // taken down.
  asPickerDelegate_.reset();
  if (colorsPickerWindow_) {
    // The picker view belongs to the toolbar, not to its window.
    colorsPickerView()->setParent(this);
    // The picker has to be out of the window by now, because a widget deletes its children and the
    // picker would go with it.
    colorsPickerWindow_.reset();
  }
}

// ---- controls

InputSelectionView* AnyToolbarViewController::inputSelectionView() {
  // Made at the first call, as are the other controls below. The orientation is read at that
  // moment and does not follow later changes.
  if (!inputSelectionView_) inputSelectionView_ = new InputSelectionView(!isVerticalLayout(), this);
  return inputSelectionView_;
}

ModeSelectionView* AnyToolbarViewController::modeSelectionView() {
  if (!modeSelectionView_) modeSelectionView_ = new ModeSelectionView(!isVerticalLayout(), this);
  return modeSelectionView_;
}

LoadingButton* AnyToolbarViewController::recordButton() {
  if (!recordButton_) {
    recordButton_ = new LoadingButton(this);
    recordButton_->setImageNamed(QStringLiteral("icon_shutter"));
    connect(recordButton_, &QPushButton::clicked, this, [this] { recordButtonTapped(); });
  }
  return recordButton_;
}

TimerView* AnyToolbarViewController::timerView() {
  if (!timerView_) {
    timerView_ = new TimerView(this);
    // Hidden until timerBeforeRecordingDidStart shows it, although it already exists and can be
    // given a place.
    timerView_->hide();
    connect(timerView_->cancelButton(), &QPushButton::clicked, this, [this] { timerBeforeRecordingCancelTapped(); });
  }
  return timerView_;
}

QPushButton* AnyToolbarViewController::pauseResumeButton() {
  if (!pauseResumeButton_) {
    // The untinted image is kept, since setPauseButtonState makes each new tint from it and not
    // from the icon already coloured.
    pauseImage_ = AssetCatalogue::requiredImage(QStringLiteral("icon_pause"));
    pauseResumeButton_ = new QPushButton(this);
    pauseResumeButton_->setFlat(true);
    pauseResumeButton_->setFocusPolicy(Qt::NoFocus);
    // A grey disc like the other controls: with no compositor a clear
    // background would show black.
    pauseResumeButton_->setStyleSheet(
        QStringLiteral("QPushButton { border: none; border-radius: 18px; background: rgba(44, 44, 46, 80%); }"));
    pauseResumeButton_->setIcon(tinted(pauseImage_, systemRed()));
    pauseResumeButton_->setIconSize(imageSize(pauseImage_));
    connect(pauseResumeButton_, &QPushButton::clicked, this, [this] { pauseButtonTapped(); });
  }
  return pauseResumeButton_;
}

AnnotationsFloatingView* AnyToolbarViewController::annotationsView() {
  if (!annotationsView_) {
    annotationsView_ = makeAnnotationsFloatingView(isVerticalLayout() ? Qt::Vertical : Qt::Horizontal, this);
    // Hands over a delegate that was set before the view existed; setAnnotationToolDelegate covers
    // the opposite order.
    annotationsView_->delegate = annotationToolDelegate_;
  }
  return annotationsView_;
}

AnnotationsFloatingColorPickerView* AnyToolbarViewController::colorsPickerView() {
  if (!colorsPickerView_) {
    // The picker lies across the toolbar.
    colorsPickerView_ = new AnnotationsFloatingColorPickerView(isVerticalLayout() ? Qt::Horizontal : Qt::Vertical, this);
    colorsPickerView_->hide();
    // The filter is how the toolbar learns that the picker has hidden itself.
    colorsPickerView_->installEventFilter(this);
  }
  return colorsPickerView_;
}

void AnyToolbarViewController::setAnnotationToolDelegate(std::weak_ptr<AnnotationsFloatingViewDelegate> delegate) {
  annotationToolDelegate_ = std::move(delegate);
  if (annotationsView_) annotationsView_->delegate = annotationToolDelegate_;
}

// ---- record button side

void AnyToolbarViewController::setupRecordButtonShadow() {
  auto* shadow = new QGraphicsDropShadowEffect(recordButton());
  shadow->setColor(QColor(0, 0, 0, static_cast<int>(0.6 * 255)));
  shadow->setOffset(0, 0);
  // The blur radius covers both sides of the shadow's spread.
  shadow->setBlurRadius(3.0);
  // The button takes ownership of the effect and deletes an earlier one, so calling this again
  // does not stack shadows.
  recordButton()->setGraphicsEffect(shadow);
}

void AnyToolbarViewController::updateRecordButton(CaptureModeType mode) {
  checkMainThread("AnyToolbarViewController::updateRecordButton");
  // Screencast and GIF share the plain shutter; only the screenshot mode has an image of its own.
  recordButton()->setImageNamed(mode == CaptureModeType::screenshot ? QStringLiteral("icon_shutter_screenshot")
                                                                     : QStringLiteral("icon_shutter"));
}

void AnyToolbarViewController::setLoading(bool loading) {
  checkMainThread("AnyToolbarViewController::setLoading");
  recordButton()->setButtonState(loading ? LoadingButtonState::loading : LoadingButtonState::notLoading);
}

void AnyToolbarViewController::setPauseButtonState(bool isRecording) {
  checkMainThread("AnyToolbarViewController::setPauseButtonState");
  QPushButton* button = pauseResumeButton();
  if (button->icon().isNull()) return;
  // Red while the recording runs, green while it is paused.
  button->setIcon(tinted(pauseImage_, isRecording ? systemRed() : systemGreen()));
}

void AnyToolbarViewController::showRecordingState() {
  checkMainThread("AnyToolbarViewController::showRecordingState");
  recordButton()->setButtonState(LoadingButtonState::recording);
  pauseResumeButton()->show();
}

void AnyToolbarViewController::timerBeforeRecordingDidStart(int seconds) {
  checkMainThread("AnyToolbarViewController::timerBeforeRecordingDidStart");
  // A disabled button takes no clicks, so the countdown cannot be started over by a second press.
  recordButton()->setEnabled(false);
  timerView()->setSeconds(seconds);
  timerView()->show();
  timerView()->raise();
}

void AnyToolbarViewController::timerBeforeRecordingDidTick(int secondsLeft) {
  checkMainThread("AnyToolbarViewController::timerBeforeRecordingDidTick");
  timerView()->setSeconds(secondsLeft);
}

// The result does not matter here: completed or cancelled, the countdown goes away and the shutter
// can be pressed again.
void AnyToolbarViewController::timerBeforeRecordingDidFinish(TimerBeforeRecordingResult) {
  checkMainThread("AnyToolbarViewController::timerBeforeRecordingDidFinish");
  timerView()->hide();
  recordButton()->setEnabled(true);
}

void AnyToolbarViewController::recordButtonTapped() {
  // The delegate is held weakly, here and in the two handlers below, so a press after it has gone
  // is dropped.
  if (auto target = recordButtonDelegate_.lock()) target->recordButtonPressed();
}

void AnyToolbarViewController::pauseButtonTapped() {
  if (auto target = recordButtonDelegate_.lock()) target->pauseButtonPressed();
}

void AnyToolbarViewController::timerBeforeRecordingCancelTapped() {
  if (auto target = recordButtonDelegate_.lock()) target->timerBeforeRecordingCancelPressed();
}

// ---- mode and inputs

void AnyToolbarViewController::selectMode(CaptureModeType mode) {
  checkMainThread("AnyToolbarViewController::selectMode");
  // Shows the mode without reporting it, then fits the inputs to it: none for a screenshot, the
  // camera alone for a GIF, camera and microphone for a screencast.
  modeSelectionView()->selectMode(mode_selection_button_type::fromCaptureModeType(mode));
  InputSelectionView* inputs = inputSelectionView();
  switch (mode) {
    case CaptureModeType::screenshot:
      inputs->hide();
      break;
    case CaptureModeType::screencast:
      inputs->show();
      inputs->cameraDropdownButton()->show();
      // Shown by name because an earlier switch to GIF may have hidden it.
      inputs->microphoneDropdownButton()->show();
      break;
    case CaptureModeType::gif:
      inputs->show();
      inputs->cameraDropdownButton()->show();
      inputs->microphoneDropdownButton()->hide();
      break;
  }
  // The size hint changes with the buttons that are visible, so the group is measured again and
  // resized to match.
  inputs->updateGeometry();
  inputs->adjustSize();
}

void AnyToolbarViewController::setInputState(CaptureDeviceType type, bool isOn) {
  checkMainThread("AnyToolbarViewController::setInputState");
  // Remembered so that reapplyInputStates can set it again. Whether an input is enabled is not
  // remembered.
  inputStates_[type] = isOn;
  inputSelectionView()->setInputState(
      type == CaptureDeviceType::video ? InputSelectionView::camera : InputSelectionView::microphone, isOn);
}

void AnyToolbarViewController::setInputEnabled(CaptureDeviceType type, bool isEnabled) {
  checkMainThread("AnyToolbarViewController::setInputEnabled");
  inputSelectionView()->setInputEnabled(
      type == CaptureDeviceType::video ? InputSelectionView::camera : InputSelectionView::microphone, isEnabled);
}

void AnyToolbarViewController::reapplyInputStates() {
  // Walks a copy, so that what setInputState writes to inputStates_ does not touch the map being
  // read.
  for (const auto& [type, isOn] : std::map<CaptureDeviceType, bool>(inputStates_)) setInputState(type, isOn);
}

void AnyToolbarViewController::showDevicesMenu(CaptureDeviceType type) {
  checkMainThread("AnyToolbarViewController::showDevicesMenu");
  // The menu opens where the press that asked for it happened.
  const QPoint where = QCursor::pos();
  // The device list may arrive after the toolbar has been destroyed; the guarded pointer is then
  // null and no menu is made.
  QPointer<AnyToolbarViewController> weakSelf(this);
  captureDevicesService_->fetchDevices(
      CaptureDevicesService::mediaType(type), [weakSelf, type, where](const QList<CaptureDevice>& devices) {
        if (!weakSelf) return;
        const QString title = type == CaptureDeviceType::video ? qtTrId("selectionmode_vc_video_input")
                                                               : qtTrId("selectionmode_vc_audio_input");
        auto* menu = new InputItemsMenu(title, type, devices, weakSelf);
        // The menu is a child of the toolbar, but is deleted as soon as it closes, so menus do not
        // pile up over repeated presses.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->setSettingsDelegate(weakSelf->modesDelegate_);
        menu->setSelectedDevice(weakSelf->inputSettings_->device(type));
        menu->updateItemStates();
        // An earlier menu still open is closed before the new one takes its place.
        if (weakSelf->devicesMenu_) weakSelf->devicesMenu_->close();
        weakSelf->devicesMenu_ = menu;
        menu->popup(where);
      });
}

void AnyToolbarViewController::modeSelectionView(AnyModeSelectionView*, ModeSelectionButtonType didSelect) {
  if (auto target = modesDelegate_.lock()) {
    // Only reports the choice. The selection and the inputs change when selectMode is called.
    target->toolbarDidSelectMode(mode_selection_button_type::captureModeType(didSelect));
  }
}

void AnyToolbarViewController::inputSelectionView(InputSelectionView*, QAbstractButton*, bool isMicrophone) {
  if (auto target = modesDelegate_.lock()) {
    target->toolbarDidToggleInput(isMicrophone ? CaptureDeviceType::audio : CaptureDeviceType::video);
  }
}

// The type of the button picks the overload: a dropdown button opens the device menu, while other
// buttons reach the one above and ask for a toggle.
void AnyToolbarViewController::inputSelectionView(InputSelectionView*, DropdownButton*, bool isMicrophone) {
  showDevicesMenu(isMicrophone ? CaptureDeviceType::audio : CaptureDeviceType::video);
}

// ---- annotation tools and colours

void AnyToolbarViewController::selectAnnotationTool(AnnotationMode mode) {
  checkMainThread("AnyToolbarViewController::selectAnnotationTool");
  closeColorsPicker();
  QBoxLayout* stack = annotationsView()->stackView();
  for (int index = 0; index < stack->count(); ++index) {
    // The stack may also hold spacers and other widgets. The cast gives null for those and they
    // are passed over.
    auto* toolButton = qobject_cast<AnnotationsButton*>(stack->itemAt(index)->widget());
    // Each tool button carries its mode as its tag, so this selects the matching one and deselects
    // the rest in the same pass.
    if (toolButton) toolButton->setSelected(toolButton->tag() == static_cast<int>(mode));
  }
}

// Updates the swatch and the picker but tells no delegate, so it also suits a colour that comes
// from outside.
void AnyToolbarViewController::setSelectedColor(const ModelColor& color) {
  checkMainThread("AnyToolbarViewController::setSelectedColor");
  annotationsView()->roundView()->setBackgroundColor(color.toColor());
  colorsPickerView()->selectColor(color);
}

// A colour picked by the user is shown first, then reported, and the picker closes last.
void AnyToolbarViewController::colorPickerViewDidSelectColor(const ModelColor& color) {
  setSelectedColor(color);
  if (auto target = annotationToolDelegate_.lock()) target->annotationsFloatingViewDidSelectColor(color);
  closeColorsPicker();
}

void AnyToolbarViewController::toggleColorsPicker() {
  // The flag must follow the real state. If it stayed true after the picker closed in another way,
  // the next press would turn it false and open nothing.
  colorPickerVisible_ = !colorPickerVisible_;
  setColorsPickerVisible(colorPickerVisible_);
}

// An open window is always taken down first, even when the picker is to be visible, so each
// opening gets a new window at the current frame.
void AnyToolbarViewController::setColorsPickerVisible(bool visible) {
  checkMainThread("AnyToolbarViewController::setColorsPickerVisible");
  AnnotationsFloatingColorPickerView* picker = colorsPickerView();
  if (colorsPickerWindow_) {
    // Hiding the window hides the picker too. Without this flag the event filter would queue a
    // close, which would run later and shut the window about to be built.
    isDroppingPickerWindow_ = true;
    colorsPickerWindow_->hide();
    picker->hide();
    // The picker returns to the toolbar before the window is destroyed, as it would otherwise be
    // deleted as its child.
    picker->setParent(this);
    colorsPickerWindow_.reset();
    isDroppingPickerWindow_ = false;
  }
  if (!visible) return;

  const QRectF frame = colorsPickerFrame();
  auto window = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint |
                                                       Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint);
  window->setAttribute(Qt::WA_TranslucentBackground);
  window->setAttribute(Qt::WA_ShowWithoutActivating);
  window->setObjectName(QStringLiteral("colorsPickerWindow"));
  auto* layout = new QVBoxLayout(window.get());
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(picker);
  // It was hidden explicitly earlier, so showing the window alone would not bring it up.
  picker->show();
  window->setGeometry(screens_->coordinates().globalToX11Pixels(frame));
  // Only the picker's rounded shape belongs to the window.
  QPainterPath shape;
  const double radius = AnnotationsFloatingColorPickerView::thickness / 2.0;
  shape.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(window->size())), radius, radius);
  window->setMask(QRegion(shape.toFillPolygon().toPolygon()));
  window->show();
  window->raise();
  colorsPickerWindow_ = std::move(window);
  // The swatch opens and closes the picker itself: a press on it is not one
  // outside.
  picker->startMonitoringClicksOutside({annotationsView()->roundView()});
}

void AnyToolbarViewController::closeColorsPicker() {
  colorPickerVisible_ = false;
  setColorsPickerVisible(false);
}

void AnyToolbarViewController::pinTimerViewToRecordButton() {
  TimerView* countdown = timerView();
  LoadingButton* shutter = recordButton();
  if (shutter->parentWidget() && countdown->parentWidget() != shutter->parentWidget()) {
    // Changing the parent hides a widget, so its visibility is noted before the move and restored
    // after it.
    const bool shown = countdown->isVisibleTo(countdown->parentWidget());
    countdown->setParent(shutter->parentWidget());
    countdown->setVisible(shown);
  }
  // Installing the same filter again does not double it, so this method can be called repeatedly.
  shutter->installEventFilter(this);
  // Both now have the same parent, so the shutter's geometry can be used as it is.
  countdown->setGeometry(shutter->geometry());
  countdown->raise();
}

bool AnyToolbarViewController::eventFilter(QObject* watched, QEvent* event) {
  // The countdown covers the shutter exactly, wherever the layout puts it.
  if (watched == recordButton_ && timerView_ &&
      (event->type() == QEvent::Move || event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
    timerView_->setGeometry(recordButton_->geometry());
    timerView_->raise();
  }
  // A press outside the picker hid it: its window goes with it.
  if (watched == colorsPickerView_ && event->type() == QEvent::Hide && colorsPickerWindow_ && !isDroppingPickerWindow_) {
    // Queued because the picker is still handling its own hide event; closing at once would move
    // it and destroy its window in the middle of that.
    QMetaObject::invokeMethod(this, [this] { closeColorsPicker(); }, Qt::QueuedConnection);
  }
  // Nothing is swallowed here: both cases above only react, and the event goes on as usual.
  return FadingView::eventFilter(watched, event);
}

// ---- geometry

QRectF AnyToolbarViewController::globalFrame(const QWidget* view) const {
  // Only the corner is mapped to the screen; the size is taken from the widget unchanged, and the
  // whole rectangle is then converted.
  const QRect local(QPoint(0, 0), view->size());
  const QRectF inX11(QPointF(view->mapToGlobal(local.topLeft())), QSizeF(local.size()));
  return screens_->coordinates().x11ToGlobal(inX11);
}

// Moves the frame onto one screen without resizing it. With no screens known it comes back
// unchanged.
QRectF AnyToolbarViewController::fittedOnScreen(const QRectF& frame) const {
  const QList<Screen> all = screens_->screens();
  if (all.isEmpty()) return frame;
  // The screen the picker mostly lies on, else the one nearest its centre.
  const Screen* best = nullptr;
  // Starting below zero makes the first screen win even with no overlap, so best is not null after
  // the loop. On a tie the earlier screen stays.
  double bestArea = -1;
  for (const Screen& screen : all) {
    const QRectF overlap = screen.frame.intersected(frame);
    const double area = overlap.isEmpty() ? 0 : overlap.width() * overlap.height();
    if (area > bestArea) {
      bestArea = area;
      best = &screen;
    }
  }
  if (bestArea <= 0) {
    double bestDistance = -1;
    for (const Screen& screen : all) {
      const QPointF delta = screen.frame.center() - frame.center();
      // The squared distance is enough, as it is only compared.
      const double distance = delta.x() * delta.x() + delta.y() * delta.y();
      if (bestDistance < 0 || distance < bestDistance) {
        bestDistance = distance;
        best = &screen;
      }
    }
  }
  // Prefers the visible part of the screen and takes the full frame when that part is empty.
  const QRectF area = best->visibleFrame.isEmpty() ? best->frame : best->visibleFrame;
  const auto fit = [](double start, double length, double low, double high) {
    // A length that does not fit starts at the low edge and runs over the high one. This also
    // keeps the bounds of the clamp below in order.
    if (length >= high - low) return low;
    // In an area from 0 to 1920, a picker 200 long starting at 1800 moves back to 1720, and one
    // starting at -50 moves to 0.
    return std::clamp(start, low, high - length);
  };
  return {fit(frame.x(), frame.width(), area.x(), area.x() + area.width()),
          fit(frame.y(), frame.height(), area.y(), area.y() + area.height()), frame.width(), frame.height()};
}

}  // namespace kelvo
