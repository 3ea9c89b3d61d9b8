#include "capture/embedded_toolbar_view_controller.h"

#include "capture/loading_button.h"
#include "capture/timer_view.h"

#include <QBoxLayout>
#include <QPushButton>

namespace kelvo {

namespace {

constexpr int stackGap = 15;
constexpr int stackSpacing = 8;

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
  recordButton()->setFixedSize(60, 60);
  pauseResumeButton()->setFixedSize(36, 36);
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
  layoutControls();
}

void EmbeddedToolbarViewController::layoutControls() {
  if (!buttonStack_) return;
  const QSize buttons = buttonStack_->sizeHint();
  const int buttonsX = width() - 5 - buttons.width();
  const int buttonsY = height() / 2 - 30 - buttons.height() / 2;
  buttonStack_->setGeometry(buttonsX, buttonsY, buttons.width(), buttons.height());
  const int centreX = buttonsX + buttons.width() / 2;

  const QSize selectors = selectorStack_->sizeHint();
  selectorStack_->setGeometry(centreX - selectors.width() / 2, buttonsY - stackGap - selectors.height(),
                              selectors.width(), selectors.height());

  AnnotationsFloatingView* tools = annotationsView();
  const QSize toolsSize = tools->sizeHint();
  tools->setGeometry(width() - stackGap - toolsSize.width(), buttonsY + buttons.height() + stackGap, toolsSize.width(),
                     toolsSize.height());

}

void EmbeddedToolbarViewController::resizeEvent(QResizeEvent* event) {
  AnyToolbarViewController::resizeEvent(event);
  layoutControls();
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
  const QRectF current = screens().coordinates().x11ToGlobal(QRectF(toolbarWindow->geometry()));
  const QRectF grown(current.x(), current.y(), current.width(), recordingHeight);
  toolbarWindow->setGeometry(screens().coordinates().globalToX11Pixels(grown));
}

}  // namespace kelvo
