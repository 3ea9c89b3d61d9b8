/*
 * Arranges the annotation tools, the shutter with its pause button, and the mode and input
 * controls in one row, or in two or three where one row does not fit. Resizes, mode changes and
 * the recording state all lead to layoutControls(), and the window mask is cut afterwards from the
 * positions it has set. Showing the toolbar puts an event filter on the window around it and
 * registers the hot keys; hiding drops the keys, unless windowFadedOut_ says that the toolbar
 * merely faded. Key presses go out to the weakly held modes delegate and do not touch the controls
 * directly.
 */
#include "capture/bottom_toolbar_view_controller.h"

#include "capture/input_selection_view.h"
#include "capture/loading_button.h"
#include "capture/screen_capture_scene_geometry.h"
#include "controls/mode_selection_button_type.h"
#include "capture/session_keyboard.h"
#include "capture/timer_view.h"
#include "controls/main_thread_check.h"
#include "core/hot_key.h"
#include "core/hot_key_settings_service.h"
#include "core/menu_item_with_shortcut_helper.h"
#include "core/service_keys.h"

#include <QBoxLayout>

#include <algorithm>
#include <QEvent>
#include <QPainterPath>
#include <QRegion>
#include <QPushButton>

namespace kelvo {

namespace {

// stackGap separates the three groups of controls, stackSpacing the controls inside one group.
constexpr int stackGap = 15;
constexpr int stackSpacing = 8;
// Both sides are used to fix the buttons' sizes and again in largestSize() to reserve their room,
// so the two uses must stay in step.
constexpr int recordButtonSide = 56;
constexpr int pauseButtonSide = 36;
// Where the controls stand in more than one row: between the rows, and
// around them.
constexpr int rowGap = 8;
// Added only around two or three rows; a single row is measured without margins.
constexpr int rowsMargin = 6;
// Must match the arrangements rowsOfControls() can give: one more row needs another case there.
constexpr int mostRows = 3;

}  // namespace

ToolbarHotKeyRegistrar systemToolbarHotKeyRegistrar() {
  return [](const KeyCombo& combo, std::function<void()> pressed) -> std::shared_ptr<void> {
    // A plain letter stays with the session's windows: grabbed, it would be
    // taken from every program on the desktop.
    if (combo.carbonModifiers == 0) return SessionKeyboard::add(combo, std::move(pressed));
    // Both branches hand back the registration as a plain shared_ptr<void>, so the toolbar can
    // hold the two kinds in one list and end either by letting go of it.
    return std::make_shared<HotKey>(combo, std::move(pressed));
  };
}

BottomToolbarViewController::BottomToolbarViewController(Container& container, std::shared_ptr<ScreenProvider> screens,
                                                         ToolbarHotKeyRegistrar registerHotKey, QWidget* parent)
    : AnyToolbarViewController(container, std::move(screens), parent),
      hotkeysSettings_(service_keys::hotkeySettingsService, container),
      registerHotKey_(std::move(registerHotKey)) {
  // A virtual call from a constructor runs this class's version, so a subclass that overrides
  // setupLayout() does not get its own called here.
  setupLayout();
}

BottomToolbarViewController::~BottomToolbarViewController() {
  // The pointer is null by itself when the window was destroyed first.
  if (watchedWindow_) watchedWindow_->removeEventFilter(this);
  hotkeys_.clear();
}

// Runs once, from the constructor. The accessors make each control on first use, so calling them
// here is what creates the controls, and the order of the addWidget() calls is the order from left
// to right.
void BottomToolbarViewController::setupLayout() {
  // The annotation tools, the shutter with the pause button beside it in the
  // middle, the modes and inputs to the right.
  annotationsView();
  middleStack_ = new QWidget(this);
  middleLayout_ = new QHBoxLayout(middleStack_);
  middleLayout_->setContentsMargins(0, 0, 0, 0);
  middleLayout_->setSpacing(stackSpacing);
  recordButton()->setFixedSize(recordButtonSide, recordButtonSide);
  pauseResumeButton()->setFixedSize(pauseButtonSide, pauseButtonSide);
  middleLayout_->addWidget(recordButton(), 0, Qt::AlignVCenter);
  middleLayout_->addWidget(pauseResumeButton(), 0, Qt::AlignVCenter);
  // A hidden widget takes no room in a box layout, so until recording starts the stack is as wide
  // as the shutter alone and the shutter itself is centred.
  pauseResumeButton()->hide();
  setupRecordButtonShadow();

  // The countdown covers the shutter exactly.
  pinTimerViewToRecordButton();

  rightStack_ = new QWidget(this);
  auto* rightLayout = new QHBoxLayout(rightStack_);
  rightLayout->setContentsMargins(0, 0, 0, 0);
  rightLayout->setSpacing(stackSpacing);
  rightLayout->addWidget(modeSelectionView(), 0, Qt::AlignVCenter);
  rightLayout->addWidget(inputSelectionView(), 0, Qt::AlignVCenter);

  inputSelectionView()->setDelegate(this);
  modeSelectionView()->setDelegate(this);
  colorsPickerView()->delegate = asPickerDelegate();

  QPointer<BottomToolbarViewController> weakSelf(this);
  // The callback is stored in a child control, so it holds the toolbar weakly and does nothing
  // once the toolbar is gone.
  annotationsView()->colorPickerPressed = [weakSelf] {
    if (weakSelf) weakSelf->toggleColorsPicker();
  };
  // From here on layoutControls() may run. A resize or mode change arriving earlier returns at its
  // first check, because the stacks it measures would still be null.
  isLaidOut_ = true;
  layoutControls();
}

// Places the three groups by their present size hints, while the number of rows comes from the
// largest sizes, so a pause button that appears moves its neighbours but does not change the rows.
void BottomToolbarViewController::layoutControls() {
  if (!isLaidOut_) return;
  middleStack_->adjustSize();
  rightStack_->adjustSize();
  AnnotationsFloatingView* tools = annotationsView();
  tools->adjustSize();

  const QSize middle = middleStack_->sizeHint();
  const QSize toolsSize = tools->sizeHint();
  const QSize right = rightStack_->sizeHint();
  const int rows = rowsShown();
  if (rows > 1) return layoutInRows(rows);
  // The middle stack is centred where both sides fit beside it, else moved
  // toward the side with room to spare.
  const int leftNeeded = toolsSize.width() + stackGap;
  // With a width of 645, tools of 200, a middle of 56 and a right side of 300, the centred x is
  // 294. The right side would then end at 294 + 56 + 315 = 665, past the edge, so the middle moves
  // left to 645 - 56 - 315 = 274, still beyond the 215 the tools need.
  const int rightNeeded = right.width() + stackGap;
  int middleX = (width() - middle.width()) / 2;
  if (middleX < leftNeeded) {
    // Moves right only as far as the right side leaves room, and never left of the centre. If both
    // sides cannot fit, it is the tools that reach past the left edge.
    middleX = std::max(middleX, std::min(leftNeeded, width() - middle.width() - rightNeeded));
  } else if (middleX + middle.width() + rightNeeded > width()) {
    // The opposite case: the middle moves left, but not into the room of the tools, so in a view
    // too narrow for all the right side is cut.
    middleX = std::min(middleX, std::max(leftNeeded, width() - middle.width() - rightNeeded));
  }
  const int centreY = height() / 2;
  middleStack_->setGeometry(middleX, centreY - middle.height() / 2, middle.width(), middle.height());

  tools->setGeometry(middleX - stackGap - toolsSize.width(), centreY - toolsSize.height() / 2, toolsSize.width(),
                     toolsSize.height());

  rightStack_->setGeometry(middleX + middle.width() + stackGap, centreY - right.height() / 2, right.width(),
                           right.height());
}

// Adds up the size hints of the moment, unlike arrangedSize(), which reserves room for controls
// that are hidden now.
int BottomToolbarViewController::neededWidth() {
  return annotationsView()->sizeHint().width() + stackGap + middleStack_->sizeHint().width() + stackGap +
         rightStack_->sizeHint().width();
}

std::vector<std::vector<QWidget*>> BottomToolbarViewController::rowsOfControls(int rows) {
  QWidget* tools = annotationsView();
  if (rows <= 1) return {{tools, middleStack_, rightStack_}};
  if (rows == 2) return {{tools}, {middleStack_, rightStack_}};
  return {{tools}, {middleStack_}, {rightStack_}};
}

// For the middle stack this is 56 + 8 + 36 = 100 wide and 56 high, even while the pause button is
// hidden and the stack's own hint is narrower.
QSize BottomToolbarViewController::largestSize(QWidget* control) {
  // The pause button and the microphone come and go; the room for them is
  // kept, so that the arrangement does not change with them.
  if (control == middleStack_) return {recordButtonSide + stackSpacing + pauseButtonSide, recordButtonSide};
  if (control == rightStack_) {
    return {modeSelectionView()->sizeHint().width() + stackSpacing + InputSelectionView::longestLength,
            std::max(modeSelectionView()->sizeHint().height(), inputSelectionView()->sizeHint().height())};
  }
  return control->sizeHint();
}

// A gap goes before each control and row but the first. With tools of 200x40, a middle of 100x56
// and a right side of 300x40, one row is 630x56. Two rows are 415 wide and 40 + 8 + 56 = 104 high,
// or 427x116 with the margins; three rows come to 312x164.
QSize BottomToolbarViewController::arrangedSize(int rows) {
  int width = 0;
  int height = 0;
  const std::vector<std::vector<QWidget*>> lines = rowsOfControls(rows);
  for (const std::vector<QWidget*>& line : lines) {
    int lineWidth = 0;
    int lineHeight = 0;
    for (QWidget* control : line) {
      const QSize size = largestSize(control);
      lineWidth += (lineWidth > 0 ? stackGap : 0) + size.width();
      lineHeight = std::max(lineHeight, size.height());
    }
    width = std::max(width, lineWidth);
    height += (height > 0 ? rowGap : 0) + lineHeight;
  }
  if (rows <= 1) return {width, height};
  return {width + 2 * rowsMargin, height + 2 * rowsMargin};
}

// Looks at the width alone. With the sizes above, a room of 500 gives two rows and one of 400
// gives three; three is also the answer when even that is too wide.
int BottomToolbarViewController::rowsFitting(double roomWidth) {
  for (int rows = 1; rows < mostRows; ++rows) {
    if (arrangedSize(rows).width() <= roomWidth) return rows;
  }
  return mostRows;
}

int BottomToolbarViewController::rowsShown() {
  // The first arrangement the view holds whole; in none, the one row, cut
  // as little as its layout can.
  for (int rows = 1; rows <= mostRows; ++rows) {
    // Unlike rowsFitting() this checks the height too, since the view already has its size. A
    // window given exactly the size from sizeFitting() passes the same comparison and shows the
    // same number of rows, which is why equality counts as fitting.
    const QSize needed = arrangedSize(rows);
    if (needed.width() <= width() && needed.height() <= height()) return rows;
  }
  return 1;
}

std::optional<QSizeF> BottomToolbarViewController::sizeFitting(const QSizeF& room) {
  const int rows = rowsFitting(room.width());
  if (rows == 1) return std::nullopt;
  // Both sides come from arrangedSize(), so the window has room for the pause button from the
  // start and need not grow when recording begins.
  return QSizeF(arrangedSize(rows));
}

void BottomToolbarViewController::layoutInRows(int rows) {
  // Each row centred, the rows one under the other in the middle of the
  // view.
  const std::vector<std::vector<QWidget*>> lines = rowsOfControls(rows);
  // With rows 40 and 56 high in a view of 116, the total is 104, so the first row starts at 6 and
  // the second at 6 + 40 + 8 = 54, ending at 110. Centring thus brings back the margins that
  // arrangedSize() added.
  int total = 0;
  std::vector<int> lineHeights;
  for (const std::vector<QWidget*>& line : lines) {
    int lineHeight = 0;
    for (QWidget* control : line) lineHeight = std::max(lineHeight, control->sizeHint().height());
    lineHeights.push_back(lineHeight);
    total += (total > 0 ? rowGap : 0) + lineHeight;
  }
  int y = (height() - total) / 2;
  for (std::size_t index = 0; index < lines.size(); ++index) {
    int lineWidth = 0;
    for (QWidget* control : lines[index]) lineWidth += (lineWidth > 0 ? stackGap : 0) + control->sizeHint().width();
    int x = (width() - lineWidth) / 2;
    for (QWidget* control : lines[index]) {
      const QSize size = control->sizeHint();
      // Lower controls are centred on the height of the tallest one in their row.
      control->setGeometry(x, y + (lineHeights[index] - size.height()) / 2, size.width(), size.height());
      x += size.width() + stackGap;
    }
    y += lineHeights[index] + rowGap;
  }
}

void BottomToolbarViewController::resizeEvent(QResizeEvent* event) {
  AnyToolbarViewController::resizeEvent(event);
  // The layout must come before the mask, which is cut from the controls' new positions.
  layoutControls();
  // The window's shape follows its new size at once, not a turn of the
  // event loop later: until then the shape of the old layout would stand,
  // and a pointer resting on a control would fall through it to the window
  // beneath, so that the control gets no hover (and no tooltip) until the
  // pointer moves again.
  updateWindowMask();
}

void BottomToolbarViewController::selectMode(CaptureModeType mode) {
  AnyToolbarViewController::selectMode(mode);
  // Done after the base class has switched the mode, so that the sizes measured are those of the
  // controls now shown.
  layoutControls();
  scheduleWindowMask();
}

// Several changes in one turn of the event loop lead to a single cut: while one is queued, further
// calls return at once.
void BottomToolbarViewController::scheduleWindowMask() {
  if (isMaskScheduled_) return;
  isMaskScheduled_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Cleared before the cut, so that a change made during it can queue another. With `this`
        // as the context object, Qt drops the queued call if the toolbar is destroyed first.
        isMaskScheduled_ = false;
        updateWindowMask();
      },
      Qt::QueuedConnection);
}

// Joins the outlines of the shown controls, in the window's coordinates, into one region. Whatever
// lies outside it is neither drawn nor hit by the pointer.
void BottomToolbarViewController::updateWindowMask() {
  QWidget* toolbarWindow = window();
  // A toolbar that is its own top-level widget has no window around it to cut.
  if (!toolbarWindow || toolbarWindow == this) return;
  QPainterPath shapes;
  const auto addRounded = [&](QWidget* control, double radius) {
    // Visibility is asked relative to the toolbar, not the screen, so the controls already count
    // in showEvent(), before the window is mapped.
    if (!control || !control->isVisibleTo(this)) return;
    const QRectF frame(QPointF(control->mapTo(toolbarWindow, QPoint(0, 0))), QSizeF(control->size()));
    shapes.addRoundedRect(frame, radius, radius);
  };
  AnnotationsFloatingView* tools = annotationsView();
  addRounded(tools, tools->height() / 2.0);
  // The shutter and its shadow.
  LoadingButton* shutter = recordButton();
  if (shutter->isVisibleTo(this)) {
    const QRectF frame(QPointF(shutter->mapTo(toolbarWindow, QPoint(0, 0))), QSizeF(shutter->size()));
    // Two pixels more on each side, so the 56 wide shutter gets an ellipse of 60.
    shapes.addEllipse(frame.adjusted(-2, -2, 2, 2));
  }
  addRounded(pauseResumeButton(), pauseButtonSide / 2.0);
  addRounded(modeSelectionView(), 16);
  addRounded(inputSelectionView()->cameraDropdownButton(), 18);
  addRounded(inputSelectionView()->microphoneDropdownButton(), 18);
  // With the default odd-even rule, places where two shapes overlap would become holes.
  shapes.setFillRule(Qt::WindingFill);
  toolbarWindow->setMask(QRegion(shapes.simplified().toFillPolygon().toPolygon()));
}

QRectF BottomToolbarViewController::colorsPickerFrame() const {
  // The accessors are not const because they make their control on first use.
  auto* self = const_cast<BottomToolbarViewController*>(this);
  if (!window() || window() == this) return {};
  const QRectF tools = globalFrame(self->annotationsView());
  const QSize picker = self->colorsPickerView()->sizeHint();
  const double width = picker.width();
  const double height = picker.height();
  // Below the tools; where the screen's usable area ends first, above them.
  QRectF frame(tools.x(), tools.y() - height - 4, width, height);
  // Global y grows upward here, so a frame pushed up by the fitting did not fit below. With tools
  // at y 100 and 40 high and a picker 200 high, the frame starts at -104; on a screen ending at 0
  // it moves to 100 + 40 + 4 = 144, above the tools.
  const QRectF fitted = fittedOnScreen(frame);
  if (fitted.y() > frame.y()) frame.moveTo(frame.x(), tools.y() + tools.height() + 4);
  return fittedOnScreen(frame);
}

void BottomToolbarViewController::showRecordingState() {
  AnyToolbarViewController::showRecordingState();
  layoutControls();
  scheduleWindowMask();
  QWidget* toolbarWindow = window();
  if (!toolbarWindow || toolbarWindow == this) return;
  // Stacked in rows, the window has room for the pause button already.
  if (rowsShown() > 1) return;
  // The window keeps its lower-left corner (global coordinates) and takes
  // the recording size, wider only where its controls need more, and stays
  // on its screen.
  const QRectF current = screens().coordinates().x11ToGlobal(QRectF(toolbarWindow->geometry()));
  // Measured after the base class has shown the recording controls, so they count. A need of 630
  // still gives 645, a need of 700 gives 700.
  const double width = std::max(recordingWidth, static_cast<double>(neededWidth()));
  QRectF grown(current.x(), current.y(), width, recordingHeight);
  if (const std::optional<Screen> screen = scene_geometry::screenHolding(current, screens().screens())) {
    grown = scene_geometry::keptInside(grown, screen->frame);
  }
  // On a watched window this resize comes back through eventFilter() and closes an open colour
  // picker.
  toolbarWindow->setGeometry(screens().coordinates().globalToX11Pixels(grown));
}

// ---- hot keys

void BottomToolbarViewController::registerHotKeys() {
  checkMainThread("BottomToolbarViewController::registerHotKeys");
  // The old registrations go first, so that a combination is not held twice while it is registered
  // again.
  hotkeys_.clear();
  if (!registerHotKey_) return;

  QPointer<BottomToolbarViewController> weakSelf(this);
  const auto selectMode = [weakSelf](CaptureModeType mode) {
    // The key asks the modes delegate for the mode instead of calling selectMode() on the toolbar;
    // without a delegate the press does nothing.
    return [weakSelf, mode] {
      if (!weakSelf) return;
      if (auto target = weakSelf->modesDelegate().lock()) target->toolbarDidSelectMode(mode);
    };
  };
  struct ModeKey {
    ShortcutKey key;
    CaptureModeType mode;
  };
  const ModeKey modeKeys[] = {{ShortcutKey::screenshotMode, CaptureModeType::screenshot},
                              {ShortcutKey::screencastMode, CaptureModeType::screencast},
                              {ShortcutKey::gifMode, CaptureModeType::gif}};

  std::vector<std::shared_ptr<void>> made;
  for (const ModeKey& modeKey : modeKeys) {
    const std::optional<KeyCombo> combo = hotkeysSettings_->shortcut(modeKey.key);
    if (!combo) continue;
    // A registration that could not be made is null and is left out, so hotKeyCount() counts only
    // keys really held.
    if (auto hotKey = registerHotKey_(*combo, selectMode(modeKey.mode))) made.push_back(std::move(hotKey));
    const ModeSelectionButtonType type = mode_selection_button_type::fromCaptureModeType(modeKey.mode);
    modeSelectionView()->setToolTip(
        std::optional<QString>(mode_selection_button_type::title(type) + QStringLiteral("  |  ") +
                               MenuItemWithShortcutHelper::nativeText(*combo)),
        type);
  }

  if (const std::optional<KeyCombo> combo = hotkeysSettings_->shortcut(ShortcutKey::webcamToggle)) {
    cameraShortcutText_ = MenuItemWithShortcutHelper::nativeText(*combo);
    // The camera and the microphone each have their own flag and timer, so pressing one key does
    // not block the other.
    auto hotKey = registerHotKey_(*combo, [weakSelf] {
      if (weakSelf) {
        weakSelf->throttledToggle(CaptureDeviceType::video, weakSelf->canRunWebcamHotKey_,
                                  weakSelf->webcamKeyThrottleTimer_);
      }
    });
    if (hotKey) made.push_back(std::move(hotKey));
  }
  if (const std::optional<KeyCombo> combo = hotkeysSettings_->shortcut(ShortcutKey::microphoneToggle)) {
    microphoneShortcutText_ = MenuItemWithShortcutHelper::nativeText(*combo);
    auto hotKey = registerHotKey_(*combo, [weakSelf] {
      if (weakSelf) {
        weakSelf->throttledToggle(CaptureDeviceType::audio, weakSelf->canRunMicrophoneHotKey_,
                                  weakSelf->microphoneKeyThrottleTimer_);
      }
    });
    if (hotKey) made.push_back(std::move(hotKey));
  }
  // The inputs' tooltips name the keys that really toggle them.
  inputSelectionView()->setShortcutTexts(cameraShortcutText_, microphoneShortcutText_);
  reapplyInputStates();

  hotkeys_ = std::move(made);
}

// Lasts until the next registerHotKeys(), which showEvent() calls unless the window had faded out.
void BottomToolbarViewController::clearHotKeys() {
  checkMainThread("BottomToolbarViewController::clearHotKeys");
  hotkeys_.clear();
}

// Acts on the first press and ignores later ones, without queueing them, until the interval is
// over. Of presses at 0, 0.3 and 0.7 seconds, the first and the third act.
void BottomToolbarViewController::throttledToggle(CaptureDeviceType type, bool& canRun,
                                                  std::unique_ptr<EasyTimer>& timer) {
  if (!canRun) return;
  if (auto target = modesDelegate().lock()) target->toolbarDidToggleInput(type);
  canRun = false;
  // The timer fires after this call has returned, so the flag and the timer must be members of the
  // controller, not locals of the caller.
  bool* flag = &canRun;
  timer = std::make_unique<EasyTimer>([flag] { *flag = true; });
  timer->start(false, false, inputKeyThrottleInterval);
}

// ---- appearance and the window

void BottomToolbarViewController::showEvent(QShowEvent* event) {
  AnyToolbarViewController::showEvent(event);
  QWidget* toolbarWindow = window();
  // The window around the toolbar can differ from one show to the next, so the filter moves along
  // with it and is not installed twice on the same one.
  if (toolbarWindow && toolbarWindow != this && toolbarWindow != watchedWindow_) {
    if (watchedWindow_) watchedWindow_->removeEventFilter(this);
    watchedWindow_ = toolbarWindow;
    toolbarWindow->installEventFilter(this);
  }
  // Cut at once, before the window maps: its clear parts never show.
  updateWindowMask();
  // A second cut on a later turn of the event loop takes in positions that change while the show
  // is still being handled.
  scheduleWindowMask();
  // Registering on each show picks up shortcuts changed in the meantime. setWindowFadedOut(true)
  // has to come before the window hides, or hideEvent() drops the keys.
  if (!windowFadedOut_) registerHotKeys();
}

void BottomToolbarViewController::hideEvent(QHideEvent* event) {
  AnyToolbarViewController::hideEvent(event);
  if (!windowFadedOut_) hotkeys_.clear();
}

// Only watches: the event is always passed on to the base class, whose answer decides whether it
// is consumed.
bool BottomToolbarViewController::eventFilter(QObject* watched, QEvent* event) {
  if (watched == watchedWindow_) {
    switch (event->type()) {
      case QEvent::Move:
        windowDidMove();
        break;
      case QEvent::Resize:
        windowDidResize();
        break;
      case QEvent::Close:
      case QEvent::Hide:
        windowWillClose();
        break;
      default:
        break;
    }
  }
  return AnyToolbarViewController::eventFilter(watched, event);
}

// The picker is a window of its own, placed once from the tools' position, so it would stay behind
// when the toolbar moves.
void BottomToolbarViewController::windowDidMove() { closeColorsPicker(); }

void BottomToolbarViewController::windowDidResize() { closeColorsPicker(); }

// Takes only the picker's window away and leaves colorPickerVisible() as it is, whereas
// closeColorsPicker() also turns the user's choice off.
void BottomToolbarViewController::windowWillClose() { setColorsPickerVisible(false); }

}  // namespace kelvo
