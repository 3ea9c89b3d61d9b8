#include "capture/embedded_toolbar_view_controller.h"

#include "capture/input_selection_view.h"
#include "capture/loading_button.h"
#include "capture/screen_capture_scene_geometry.h"
#include "capture/timer_view.h"

#include <QBoxLayout>
#include <QEvent>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

namespace kelvo {

namespace {

// The stacks' own spacing between their controls.
constexpr int stackSpacing = 8;
// Where the controls stand in more than one column: around them.
constexpr int columnsMargin = 10;
constexpr int mostColumns = 3;
// The shutter's and the pause button's sides.
constexpr int recordButtonSide = 60;
constexpr int pauseButtonSide = 36;

// The size a control takes: its preferred one within its own limits.
QSize takenSize(const QWidget* control) {
  return control->sizeHint().expandedTo(control->minimumSize()).boundedTo(control->maximumSize());
}

}  // namespace

EmbeddedToolbarViewController::EmbeddedToolbarViewController(Container& container,
                                                             std::shared_ptr<ScreenProvider> screens, QWidget* parent)
    : AnyToolbarViewController(container, std::move(screens), parent) {
  setupLayout();
}

void EmbeddedToolbarViewController::setupLayout() {
  buttonStack_ = new QWidget(this);
  auto* buttons = new QVBoxLayout(buttonStack_);
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->setSpacing(stackSpacing);
  recordButton()->setFixedSize(recordButtonSide, recordButtonSide);
  pauseResumeButton()->setFixedSize(pauseButtonSide, pauseButtonSide);
  buttons->addWidget(recordButton(), 0, Qt::AlignHCenter);
  buttons->addWidget(pauseResumeButton(), 0, Qt::AlignHCenter);
  pauseResumeButton()->hide();

  annotationsView();

  selectorStack_ = new QWidget(this);
  auto* selectors = new QVBoxLayout(selectorStack_);
  selectors->setContentsMargins(0, 0, 0, 0);
  selectors->setSpacing(stackSpacing);
  selectors->addWidget(inputSelectionView(), 0, Qt::AlignHCenter);
  selectors->addWidget(modeSelectionView(), 0, Qt::AlignHCenter);

  pinTimerViewToRecordButton();

  QPointer<EmbeddedToolbarViewController> weakSelf(this);
  annotationsView()->colorPickerPressed = [weakSelf] {
    if (weakSelf) weakSelf->toggleColorsPicker();
  };
  inputSelectionView()->setDelegate(this);
  modeSelectionView()->setDelegate(this);
  colorsPickerView()->delegate = asPickerDelegate();
  setupRecordButtonShadow();
  // The stacks grow and shrink as their controls show and hide (the inputs
  // with the mode, the pause button while recording): the column is laid
  // out again each time.
  selectorStack_->installEventFilter(this);
  buttonStack_->installEventFilter(this);
  inputSelectionView()->installEventFilter(this);
  layoutControls();
}

void EmbeddedToolbarViewController::layoutControls() {
  if (!buttonStack_) return;
  const int columns = columnsShown();
  annotationsView()->setLineCount(columns == mostColumns ? 2 : 1);
  if (columns > 1) return layoutInColumns(columns);
  const QSize buttons = takenSize(buttonStack_);
  const QSize selectors = takenSize(selectorStack_);
  AnnotationsFloatingView* tools = annotationsView();
  const QSize toolsSize = takenSize(tools);
  const int buttonsX = width() - buttonsTrailingInset - buttons.width();
  int buttonsY = height() / 2 - buttonsAboveCentre - buttons.height() / 2;
  // A window cut to a low screen: the column moves up as far as its top
  // allows, so that its lower end stays on the screen.
  const int overflow = buttonsY + buttons.height() + stackGap + toolsSize.height() - height();
  const int room = buttonsY - stackGap - selectors.height();
  if (overflow > 0 && room > 0) buttonsY -= std::min(overflow, room);
  buttonStack_->setGeometry(buttonsX, buttonsY, buttons.width(), buttons.height());
  const int centreX = buttonsX + buttons.width() / 2;

  selectorStack_->setGeometry(centreX - selectors.width() / 2, buttonsY - stackGap - selectors.height(),
                              selectors.width(), selectors.height());

  tools->setGeometry(width() - toolsTrailingInset - toolsSize.width(), buttonsY + buttons.height() + stackGap,
                     toolsSize.width(), toolsSize.height());
}

std::vector<std::vector<QWidget*>> EmbeddedToolbarViewController::columnsOfControls(int columns) {
  QWidget* tools = annotationsView();
  if (columns <= 1) return {{selectorStack_, buttonStack_, tools}};
  if (columns == 2) return {{tools}, {selectorStack_, buttonStack_}};
  return {{tools}, {selectorStack_}, {buttonStack_}};
}

QSize EmbeddedToolbarViewController::largestSize(QWidget* control, int columns) {
  // The pause button and the microphone come and go; the room for them is
  // kept, so that the arrangement does not change with them.
  if (control == buttonStack_) return {recordButtonSide, recordButtonSide + stackSpacing + pauseButtonSide};
  if (control == selectorStack_) {
    return {std::max(modeSelectionView()->sizeHint().width(), inputSelectionView()->sizeHint().width()),
            modeSelectionView()->sizeHint().height() + stackSpacing + InputSelectionView::longestLength};
  }
  if (control == annotationsView()) return annotationsView()->sizeForLines(columns == mostColumns ? 2 : 1);
  return takenSize(control);
}

QSize EmbeddedToolbarViewController::arrangedSize(int columns) {
  if (columns <= 1) return {int(scene_geometry::embeddedToolbarWidth), int(scene_geometry::embeddedToolbarHeight)};
  int width = 0;
  int height = 0;
  for (const std::vector<QWidget*>& column : columnsOfControls(columns)) {
    int columnWidth = 0;
    int columnHeight = 0;
    for (QWidget* control : column) {
      const QSize size = largestSize(control, columns);
      columnWidth = std::max(columnWidth, size.width());
      columnHeight += (columnHeight > 0 ? stackGap : 0) + size.height();
    }
    width += (width > 0 ? stackGap : 0) + columnWidth;
    height = std::max(height, columnHeight);
  }
  return {width + 2 * columnsMargin, height + 2 * columnsMargin};
}

int EmbeddedToolbarViewController::columnsFitting(double roomHeight) {
  for (int columns = 1; columns < mostColumns; ++columns) {
    if (arrangedSize(columns).height() <= roomHeight) return columns;
  }
  return mostColumns;
}

int EmbeddedToolbarViewController::columnsShown() {
  // The first arrangement the view holds whole; in none, the one column,
  // cut as little as its layout can.
  for (int columns = 1; columns <= mostColumns; ++columns) {
    const QSize needed = arrangedSize(columns);
    if (needed.width() <= width() && needed.height() <= height()) return columns;
  }
  return 1;
}

std::optional<QSizeF> EmbeddedToolbarViewController::sizeFitting(const QSizeF& room) {
  const int columns = columnsFitting(room.height());
  if (columns == 1) return std::nullopt;
  return QSizeF(arrangedSize(columns));
}

void EmbeddedToolbarViewController::layoutInColumns(int columns) {
  // Each column centred on the view's middle, the columns side by side up
  // to the view's trailing margin.
  const std::vector<std::vector<QWidget*>> lines = columnsOfControls(columns);
  std::vector<int> columnWidths;
  int total = 0;
  for (const std::vector<QWidget*>& column : lines) {
    int columnWidth = 0;
    for (QWidget* control : column) columnWidth = std::max(columnWidth, largestSize(control, columns).width());
    columnWidths.push_back(columnWidth);
    total += (total > 0 ? stackGap : 0) + columnWidth;
  }
  int x = width() - columnsMargin - total;
  for (std::size_t index = 0; index < lines.size(); ++index) {
    int columnHeight = 0;
    for (QWidget* control : lines[index]) {
      columnHeight += (columnHeight > 0 ? stackGap : 0) + takenSize(control).height();
    }
    int y = (height() - columnHeight) / 2;
    for (QWidget* control : lines[index]) {
      const QSize size = takenSize(control);
      control->setGeometry(x + (columnWidths[index] - size.width()) / 2, y, size.width(), size.height());
      y += size.height() + stackGap;
    }
    x += columnWidths[index] + stackGap;
  }
}

void EmbeddedToolbarViewController::scheduleLayout() {
  if (isLayoutScheduled_) return;
  isLayoutScheduled_ = true;
  // After the stack's own layout has taken the change.
  QMetaObject::invokeMethod(
      this,
      [this] {
        isLayoutScheduled_ = false;
        layoutControls();
      },
      Qt::QueuedConnection);
}

bool EmbeddedToolbarViewController::eventFilter(QObject* watched, QEvent* event) {
  if ((watched == selectorStack_ || watched == buttonStack_ || watched == inputSelectionView()) &&
      event->type() == QEvent::LayoutRequest) {
    scheduleLayout();
  }
  return AnyToolbarViewController::eventFilter(watched, event);
}

void EmbeddedToolbarViewController::resizeEvent(QResizeEvent* event) {
  AnyToolbarViewController::resizeEvent(event);
  layoutControls();
}

void EmbeddedToolbarViewController::selectMode(CaptureModeType mode) {
  AnyToolbarViewController::selectMode(mode);
  layoutControls();
}

QRegion EmbeddedToolbarViewController::controlsShape() const {
  // Faded out it shows nothing, whatever its controls say.
  if (isHidden()) return {};
  auto* self = const_cast<EmbeddedToolbarViewController*>(this);
  QPainterPath shapes;
  const auto frameOf = [self](const QWidget* control) {
    return QRectF(QPointF(control->mapTo(self, QPoint(0, 0))), QSizeF(control->size()));
  };
  const auto addRounded = [&](const QWidget* control) {
    if (!control || !control->isVisibleTo(self)) return;
    const QRectF frame = frameOf(control);
    const double radius = std::min(frame.width(), frame.height()) / 2.0;
    shapes.addRoundedRect(frame, radius, radius);
  };
  InputSelectionView* inputs = self->inputSelectionView();
  addRounded(inputs->cameraDropdownButton());
  addRounded(inputs->microphoneDropdownButton());
  addRounded(self->modeSelectionView());
  // The shutter with its shadow; the countdown lies over it.
  LoadingButton* shutter = self->recordButton();
  if (shutter->isVisibleTo(self)) shapes.addEllipse(frameOf(shutter).adjusted(-2, -2, 2, 2));
  addRounded(self->pauseResumeButton());
  addRounded(self->annotationsView());
  shapes.setFillRule(Qt::WindingFill);
  return QRegion(shapes.simplified().toFillPolygon().toPolygon());
}

QRectF EmbeddedToolbarViewController::colorsPickerFrame() const {
  auto* self = const_cast<EmbeddedToolbarViewController*>(this);
  if (!window() || window() == this) return {};
  const QRectF tools = globalFrame(self->annotationsView());
  const QSize picker = self->colorsPickerView()->sizeHint();
  // To the left of the tools, level with their lower edge.
  return fittedOnScreen(QRectF(tools.x() - picker.width() - 4, tools.y(), picker.width(), picker.height()));
}

void EmbeddedToolbarViewController::showRecordingState() {
  AnyToolbarViewController::showRecordingState();
  layoutControls();
  QWidget* toolbarWindow = window();
  if (!toolbarWindow || toolbarWindow == this) return;
  // In columns, the window has room for the pause button already.
  if (columnsShown() > 1) return;
  // A new content size: the window keeps its width and its top left corner,
  // as far as its screen allows: it never reaches past the monitor.
  const QRect current = toolbarWindow->geometry();
  int height = static_cast<int>(recordingHeight);
  int y = current.y();
  if (const QScreen* screen = toolbarWindow->screen()) {
    const QRect monitor = screen->geometry();
    height = std::min(height, monitor.height());
    y = std::clamp(y, monitor.y(), monitor.y() + monitor.height() - height);
  }
  toolbarWindow->setGeometry(current.x(), y, current.width(), height);
}

}  // namespace kelvo
