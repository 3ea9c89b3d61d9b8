/*
 * Builds the round camera and microphone controls, each a button with a small arrow, and the menu
 * that lists one input's devices. Presses travel upwards: an arrow reports to its control, the
 * control to the selection view, and the view to its own delegate, while a button reports to the
 * view directly. State travels down through setters that find the widgets by the input number
 * stored as their tag. The menu works on its own: each device row carries the action that is sent
 * to the settings delegate when the row is chosen. Widgets are made on first use, and setup during
 * construction already asks for them.
 */
#include "capture/input_selection_view.h"

#include <QBoxLayout>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QWidgetAction>

#include "capture/mode_selection_view.h"
#include "controls/asset_catalogue.h"
#include "controls/dropdown_button.h"
#include "controls/image_helpers.h"
#include "controls/main_thread_check.h"
#include "core/hot_key_settings_service.h"
#include "core/menu_item_with_shortcut_helper.h"
#include "core/service_keys.h"
#include "platform/dispatch/main_queue.h"

namespace kelvo {
namespace {

// A QVariant of another type would convert to a default action instead of failing, so the type is
// checked before the value is read.
bool holdsAction(const QAction* item) {
  return item && item->data().metaType() == QMetaType::fromType<CaptureSettingsAction>();
}

constexpr qreal greyAlpha = 0.8;
constexpr int circleSize = 36;
constexpr qreal disabledAlpha = 0.3;

// Whatever isn't the camera gets the microphone's image; the setters call this only after the
// input has matched a control's tag.
QString onImageName(int input) {
  return input == InputSelectionView::camera ? QStringLiteral("icon_camera") : QStringLiteral("icon_microphone");
}

QString offImageName(int input) {
  return input == InputSelectionView::camera ? QStringLiteral("icon_camera_off")
                                             : QStringLiteral("icon_microphone_off");
}

bool isInput(int tag) { return tag == InputSelectionView::camera || tag == InputSelectionView::microphone; }

}  // namespace

// ButtonViewWithDropdown

ButtonViewWithDropdown::ButtonViewWithDropdown(QPushButton* button, std::optional<qreal> buttonFixedWidth,
                                               std::optional<qreal> buttonFixedHeight, QWidget* parent)
    : QWidget(parent), button_(button), buttonFixedWidth_(buttonFixedWidth), buttonFixedHeight_(buttonFixedHeight) {
  checkMainThread("ButtonViewWithDropdown");
  // Called from a constructor, this runs the version in this class, even if a subclass overrides
  // setupView.
  setupView();
}

DropdownButton* ButtonViewWithDropdown::dropdownButton() {
  if (!dropdownButton_) {
    const QIcon image = AssetCatalogue::requiredImage(QStringLiteral("dropdown_icon_small"));
    // The control is the parent, so Qt deletes the arrow with it.
    dropdownButton_ = new DropdownButton(image, QRect(), this);
    connect(dropdownButton_, &DropdownButton::clicked, this, [this] { dropdownPressed(); });
  }
  return dropdownButton_;
}

void ButtonViewWithDropdown::setupView() {
  setAttribute(Qt::WA_TranslucentBackground);
  auto* stack = new QHBoxLayout(this);
  stack->setSpacing(1);
  // Centres the pair 3 to the right of the control's centre.
  stack->setContentsMargins(6, 0, 0, 0);
  stack->setAlignment(Qt::AlignCenter);
  // The control becomes the button's parent and so its owner; connections made to the button
  // earlier stay in place.
  button_->setParent(this);
  stack->addWidget(button_, 0, Qt::AlignCenter);
  stack->addWidget(dropdownButton(), 0, Qt::AlignCenter);
  if (buttonFixedWidth_) button_->setFixedWidth(qRound(*buttonFixedWidth_));
  if (buttonFixedHeight_) button_->setFixedHeight(qRound(*buttonFixedHeight_));
  // The arrow is as tall as the button: a fixed height of 17 gives a 13 by 17 arrow. With a
  // 15-wide button the pair takes 15 + 1 + 13 = 29 of the 30 that the left margin leaves in a
  // 36-wide control.
  const int buttonHeight = buttonFixedHeight_ ? qRound(*buttonFixedHeight_) : button_->sizeHint().height();
  dropdownButton_->setFixedSize(13, buttonHeight);
}

void ButtonViewWithDropdown::setBackground(const QColor& color, qreal cornerRadius) {
  background_ = color;
  cornerRadius_ = cornerRadius;
  update();
}

void ButtonViewWithDropdown::setAlphaValue(qreal alpha) {
  checkMainThread("ButtonViewWithDropdown::setAlphaValue");
  alpha_ = alpha;
  // Full opacity needs no effect, so the widget goes back to painting directly.
  if (qFuzzyCompare(alpha, 1.0)) {
    setGraphicsEffect(nullptr);  // deletes the effect
    // The pointer must be cleared along with the effect, or the next dimming would use a deleted
    // object.
    opacity_ = nullptr;
    return;
  }
  if (!opacity_) {
    opacity_ = new QGraphicsOpacityEffect(this);
    // The widget owns the effect from here on; later changes of opacity reuse it.
    setGraphicsEffect(opacity_);
  }
  opacity_->setOpacity(alpha);
}

void ButtonViewWithDropdown::dropdownPressed() {
  checkMainThread("ButtonViewWithDropdown::dropdownPressed");
  if (delegate_) delegate_->buttonViewDidPressDropdown(this);
}

void ButtonViewWithDropdown::paintEvent(QPaintEvent*) {
  if (!background_.isValid()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  // A radius of half the side makes a circle: 18 on the 36 by 36 controls of InputSelectionView.
  path.addRoundedRect(QRectF(rect()), cornerRadius_, cornerRadius_);
  painter.fillPath(path, background_);
}

// InputSelectionView

InputSelectionView::InputSelectionView(bool isHorizontalLayout, QWidget* parent)
    : InputSelectionView(isHorizontalLayout, Container::shared(), parent) {}

InputSelectionView::InputSelectionView(bool isHorizontalLayout, Container& container, QWidget* parent)
    : QWidget(parent),
      isHorizontalLayout_(isHorizontalLayout),
      enabledColor_(AssetCatalogue::color(QStringLiteral("input_selection_enabled_color"))),
      hotKeySettings_(service_keys::hotkeySettingsService, container) {
  checkMainThread("InputSelectionView");
  // During construction virtual calls stay in this class, so overrides of setupView and
  // makeInputButton in a subclass take no part in the first build.
  setupView();
}

QPushButton* InputSelectionView::cameraButton() {
  if (!cameraButton_) cameraButton_ = makeInputButton(camera);
  return cameraButton_;
}

QPushButton* InputSelectionView::microphoneButton() {
  if (!microphoneButton_) microphoneButton_ = makeInputButton(microphone);
  return microphoneButton_;
}

ButtonViewWithDropdown* InputSelectionView::cameraDropdownButton() {
  // 15 by 17 is the size of the inner button, not of the control, which setupView fixes at 36 by
  // 36. The new control also takes the button over as its child.
  if (!cameraDropdownButton_) cameraDropdownButton_ = new ButtonViewWithDropdown(cameraButton(), 15, 17, this);
  return cameraDropdownButton_;
}

ButtonViewWithDropdown* InputSelectionView::microphoneDropdownButton() {
  if (!microphoneDropdownButton_) {
    microphoneDropdownButton_ = new ButtonViewWithDropdown(microphoneButton(), 13, 16, this);
  }
  return microphoneDropdownButton_;
}

QBoxLayout* InputSelectionView::stackView() {
  // Made without a parent; setLayout at the end of setupView hands it to the view.
  if (!stackView_) stackView_ = new QBoxLayout(QBoxLayout::LeftToRight);
  return stackView_;
}

void InputSelectionView::setupView() {
  setAttribute(Qt::WA_TranslucentBackground);
  setControlTag(cameraButton(), camera);
  setControlTag(microphoneButton(), microphone);
  buttons_ = {cameraButton(), microphoneButton()};

  // Both arrows report to buttonViewDidPressDropdown, which tells them apart by tag.
  cameraDropdownButton()->setDelegate(this);
  microphoneDropdownButton()->setDelegate(this);
  // The control carries the same tag as its inner button, so one input number finds both.
  setControlTag(cameraDropdownButton(), camera);
  setControlTag(microphoneDropdownButton(), microphone);
  dropdownButtons_ = {cameraDropdownButton(), microphoneDropdownButton()};

  QColor grey = AssetCatalogue::color(QStringLiteral("kelvo_grey_color"));
  grey.setAlphaF(greyAlpha);
  for (ButtonViewWithDropdown* control : dropdownButtons_) {
    control->setFixedSize(circleSize, circleSize);
    control->setBackground(grey, circleSize / 2.0);
  }

  QBoxLayout* stack = stackView();
  stack->setDirection(isHorizontalLayout_ ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
  // Two circles and the gap take 36 + 10 + 36 = 82 in a row, or 81 in a column, which fits into
  // longestLength.
  stack->setSpacing(isHorizontalLayout_ ? 10 : 9);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setAlignment(Qt::AlignCenter);
  stack->addWidget(cameraDropdownButton(), 0, Qt::AlignCenter);
  stack->addWidget(microphoneDropdownButton(), 0, Qt::AlignCenter);
  setLayout(stack);
}

QPushButton* InputSelectionView::makeInputButton(int input) {
  auto* button = new QPushButton(this);
  button->setFlat(true);
  button->setFocusPolicy(Qt::NoFocus);
  button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; padding: 0; }"));
  const QIcon image = AssetCatalogue::image(onImageName(input));
  // Without an image the button stays blank but still takes clicks.
  if (!image.isNull()) {
    button->setIcon(tinted(image, enabledColor_));
    button->setIconSize(imageSize(image));
  }
  setControlTag(button, input);
  // The call is made at click time, so a subclass's buttonPressed is the one that runs.
  connect(button, &QPushButton::clicked, this, [this, button] { buttonPressed(button); });
  return button;
}

// Only stores the texts. The tooltips are put together in setInputState, so they show a new text
// after its next call.
void InputSelectionView::setShortcutTexts(const QString& cameraText, const QString& microphoneText) {
  checkMainThread("InputSelectionView::setShortcutTexts");
  // An empty text gives the stored shortcut its place back.
  cameraShortcut_ = cameraText.isEmpty() ? std::nullopt : std::optional<QString>(cameraText);
  microphoneShortcut_ = microphoneText.isEmpty() ? std::nullopt : std::optional<QString>(microphoneText);
}

std::optional<QString> InputSelectionView::shortcutText(int input) const {
  // A text that was set wins over the stored shortcut; with neither, or without the settings
  // service, the tooltip leaves the shortcut out.
  const std::optional<QString>& given = input == camera ? cameraShortcut_ : microphoneShortcut_;
  if (given) return given;
  if (!hotKeySettings_) return std::nullopt;
  const auto combo =
      hotKeySettings_->shortcut(input == camera ? ShortcutKey::webcamToggle : ShortcutKey::microphoneToggle);
  if (!combo) return std::nullopt;
  return MenuItemWithShortcutHelper::nativeText(*combo);
}

void InputSelectionView::setInputState(int input, bool isOn) {
  checkMainThread("InputSelectionView::setInputState");
  QPushButton* button = nullptr;
  for (QPushButton* candidate : buttons_) {
    if (controlTag(candidate) == input) {
      button = candidate;
      break;
    }
  }
  // An input number that no button carries changes nothing.
  if (!button) return;
  const QIcon image = AssetCatalogue::image(isOn ? onImageName(input) : offImageName(input));
  button->setIcon(image.isNull() ? QIcon() : tinted(image, enabledColor_));

  for (ButtonViewWithDropdown* control : dropdownButtons_) {
    if (controlTag(control) != input) continue;
    const QString title =
        input == camera ? qtTrId("inputselectionbutton_camera") : qtTrId("inputselectionbutton_microphone");
    // Names the change a press would bring, so the off text goes with an input that is on.
    const QString change = isOn ? qtTrId("inputselection_off") : qtTrId("inputselection_on");
    QString toolTip = title + QLatin1Char(' ') + change;
    // The shortcut the user stored, which need not be the default W or M.
    if (const auto shortcut = shortcutText(input)) toolTip += QStringLiteral("  |  ") + *shortcut;
    control->setToolTip(toolTip);
    return;
  }
}

void InputSelectionView::setInputEnabled(int input, bool isEnabled) {
  checkMainThread("InputSelectionView::setInputEnabled");
  for (ButtonViewWithDropdown* control : dropdownButtons_) {
    if (controlTag(control) != input) continue;
    // The effect covers the whole control, so the background, button and arrow fade together.
    control->setAlphaValue(isEnabled ? 1.0 : disabledAlpha);
    // Qt disables child widgets along with their parent, which stops clicks on both the button and
    // the arrow.
    control->setEnabled(isEnabled);
    // setInputState writes the same icon, so whichever of the two was called last decides the
    // image. The tooltip is left as it was.
    const QIcon image = AssetCatalogue::image(isEnabled ? onImageName(input) : offImageName(input));
    control->button()->setIcon(image.isNull() ? QIcon() : tinted(image, enabledColor_));
    return;
  }
}

void InputSelectionView::buttonPressed(QAbstractButton* sender) {
  checkMainThread("InputSelectionView::buttonPressed");
  const int tag = controlTag(sender);
  if (!isInput(tag)) return;
  if (delegate_) delegate_->inputSelectionView(this, sender, tag == microphone);
}

void InputSelectionView::buttonViewDidPressDropdown(ButtonViewWithDropdown* control) {
  checkMainThread("InputSelectionView::buttonViewDidPressDropdown");
  const int tag = controlTag(control);
  if (!control || !isInput(tag)) return;
  // The arrow's type selects the drop-down overload of the delegate's method, and the arrow itself
  // is passed, not the control around it.
  if (delegate_) delegate_->inputSelectionView(this, control->dropdownButton(), tag == microphone);
}

QSize InputSelectionView::sizeHint() const {
  // isHidden() asks whether the control itself was hidden, not whether it is on screen, so a view
  // not yet shown still reports its full length.
  const bool microphoneHidden = microphoneDropdownButton_ && microphoneDropdownButton_->isHidden();
  const int length = microphoneHidden ? 45 : longestLength;
  return isHorizontalLayout_ ? QSize(length, 36) : QSize(36, length);
}

// InputItemsMenu

InputItemsMenu::InputItemsMenu(const QString& title, CaptureDeviceType captureDeviceType,
                               const QList<CaptureDevice>& devices, QWidget* parent)
    : QMenu(title, parent), captureDeviceType_(captureDeviceType) {
  checkMainThread("InputItemsMenu");
  // The rows must exist before rebuildItems, which only adds them to the menu and makes none
  // itself.
  deviceItems_ = makeDeviceItems(captureDeviceType, devices);
  rebuildItems();
}

QList<QAction*> InputItemsMenu::makeDeviceItems(CaptureDeviceType type, const QList<CaptureDevice>& devices) {
  // The action without a device comes first, so two devices give three rows.
  QList<CaptureSettingsAction> actions{CaptureSettingsAction::selectInput(type, std::nullopt)};
  for (const CaptureDevice& device : devices) actions.append(CaptureSettingsAction::selectInput(type, device));
  QList<QAction*> items;
  for (const CaptureSettingsAction& action : actions) {
    // The menu is the parent, so the rows stay alive while rebuildItems takes them out and puts
    // them back.
    auto* item = new QAction(action.title(), this);
    item->setCheckable(true);
    item->setData(QVariant::fromValue(action));
    connect(item, &QAction::triggered, this, [this, item] { menuItemSelected(item); });
    items.append(item);
  }
  return items;
}

void InputItemsMenu::rebuildItems() {
  checkMainThread("InputItemsMenu::rebuildItems");
  // actions() returns a list of its own, so removing entries doesn't disturb the loop. Removal
  // doesn't delete an action.
  for (QAction* item : actions()) removeAction(item);
  // Null on the first build, which delete accepts. Later it also frees the old title widget, which
  // the action owns.
  delete titleItem_;

  auto* titleView = new QWidget;
  titleView->setMinimumHeight(26);
  titleView->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // The label copies the menu's title, so a title changed later appears after the next rebuild.
  auto* label = new QLabel(title(), titleView);
  QFont font = label->font();
  font.setPixelSize(12);
  label->setFont(font);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, AssetCatalogue::color(QStringLiteral("settings_header_color")));
  label->setPalette(palette);
  auto* layout = new QVBoxLayout(titleView);
  layout->setContentsMargins(10, 5, 10, 0);
  layout->addWidget(label, 0, Qt::AlignTop);

  auto* titleItem = new QWidgetAction(this);
  // The action takes over the title widget, which had no parent until here.
  titleItem->setDefaultWidget(titleView);
  titleItem_ = titleItem;
  addAction(titleItem_);
  addActions(deviceItems_);
}

void InputItemsMenu::updateItemStates() {
  checkMainThread("InputItemsMenu::updateItemStates");
  for (QAction* item : deviceItems_) {
    if (!holdsAction(item)) continue;
    const auto input = item->data().value<CaptureSettingsAction>().input();
    bool matches = false;
    if (input && input->type == captureDeviceType_) {
      // Either both sides have no device, or both have one with the same ID. With device A
      // selected, the no-device row and row B are unchecked and row A is checked; if A isn't
      // listed, no row is checked. The selected device is read only when the row has one and the
      // presence test has passed, so it is never read while empty.
      matches = input->device.has_value() == selectedDevice_.has_value() &&
                (!input->device || input->device->uniqueID == selectedDevice_->uniqueID);
    }
    item->setChecked(matches);
  }
}

void InputItemsMenu::menuItemSelected(QAction* item) {
  checkMainThread("InputItemsMenu::menuItemSelected");
  if (!holdsAction(item)) return;
  // A copy, so the later call doesn't depend on the row or the menu still existing.
  const CaptureSettingsAction action = item->data().value<CaptureSettingsAction>();
  // The menu is dropped once its pop-up closes, so the delegate is taken now
  // and told in a later turn of the main loop.
  MainQueue::async([delegate = settingsDelegate_, action] {
    // The lock keeps the delegate alive for the length of the call, and a delegate that is gone by
    // then is skipped.
    if (const auto target = delegate.lock()) target->settingsMenuDidSelect(action);
  });
}

}  // namespace kelvo
