/*
 * Draws the floating GIF conversion panel and decides when it exists. Reports from the tasks queue
 * hop to the main thread, where the presenter opens a panel at the first positive count, forwards
 * counts, progress and retry attempts to its view, and drops it when the count falls below 1. The
 * presenter reaches the window through a controller, whose view can be null and is checked before
 * use. The cancel handler is cached in the presenter, because it may be set before a panel is
 * there and must carry over to the next one.
 */
#include "recording/gif/gif_conversion_status_view.h"

#include "controls/asset_catalogue.h"
#include "platform/dispatch/main_queue.h"
#include "platform/screen/screen_coordinates.h"
#include "platform/screen/screen_provider.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QToolButton>

#include <cmath>

namespace kelvo {

// The child widgets have this view as parent, so Qt deletes them with it and the raw pointers need
// no cleanup.
GIFConversionStatusView::GIFConversionStatusView(QWidget* parent)
    : QWidget(parent),
      iconImageView_(new QLabel(this)),
      cancelButton_(new QToolButton(this)),
      titleLabel_(new QLabel(QStringLiteral("GIF Conversion Status"), this)),
      percentageLabel_(new QLabel(QStringLiteral("0%"), this)),
      numberOfFilesLabel_(new QLabel(this)),
      attemptLabel_(new QLabel(this)) {
  setFixedSize(panelSize);
  iconImageView_->setPixmap(AssetCatalogue::requiredImage(QStringLiteral("logo")).pixmap(20, 20));
  iconImageView_->setGeometry(3, 3, 20, 20);

  QIcon stop = style()->standardIcon(QStyle::SP_BrowserStop);
  cancelButton_->setIcon(stop);
  cancelButton_->setIconSize(QSize(16, 16));
  cancelButton_->setAutoRaise(true);
  cancelButton_->setToolTip(QStringLiteral("Cancel GIF conversion"));
  // Right-aligned with a margin of 5: 200 - 5 - 16 puts the left edge at 179.
  cancelButton_->setGeometry(panelSize.width() - 5 - 16, 5, 16, 16);
  // Stays hidden until the presenter has a cancel handler to give it; see applyCancelHandler().
  cancelButton_->hide();
  connect(cancelButton_, &QToolButton::clicked, this, &GIFConversionStatusView::cancelButtonPressed);

  QFont titleFont = titleLabel_->font();
  titleFont.setWeight(QFont::DemiBold);
  titleLabel_->setFont(titleFont);
  QFont percentageFont = percentageLabel_->font();
  percentageFont.setPointSize(20);
  percentageFont.setBold(true);
  percentageLabel_->setFont(percentageFont);
  QFont attemptFont = attemptLabel_->font();
  attemptFont.setPointSize(11);
  attemptLabel_->setFont(attemptFont);
  QPalette secondary = attemptLabel_->palette();
  secondary.setColor(QPalette::WindowText, palette().color(QPalette::PlaceholderText));
  attemptLabel_->setPalette(secondary);
  attemptLabel_->hide();

  // Centred one under the other: title at 5, percentage 5 below it, the
  // files or attempt line 2 below that.
  int top = 5;
  // sizeHint() depends on the font, so this layout has to follow the font changes above.
  for (QLabel* label : {titleLabel_, percentageLabel_}) {
    label->setAlignment(Qt::AlignCenter);
    label->setGeometry(0, top, panelSize.width(), label->sizeHint().height());
    top += label->sizeHint().height() + (label == titleLabel_ ? 5 : 2);
  }
  // Both labels get the same place, the rest of the panel's height. They take turns: the attempt
  // line is hidden until showRetryAttempt(), which hides the file count.
  for (QLabel* label : {numberOfFilesLabel_, attemptLabel_}) {
    label->setAlignment(Qt::AlignCenter);
    label->setGeometry(0, top, panelSize.width(), panelSize.height() - top);
  }
  // The icon and the stop button stay above the full-width labels.
  iconImageView_->raise();
  cancelButton_->raise();
}

void GIFConversionStatusView::setProgress(double fraction) {
  // Truncates rather than rounds, so 0.999 shows 99% and 100% waits for a full 1.0. A NaN or
  // infinite fraction shows 0%, since converting it to int would be undefined.
  const int percent = std::isfinite(fraction) ? int(fraction * 100) : 0;
  percentageLabel_->setText(QStringLiteral("%1%").arg(percent));
}

void GIFConversionStatusView::setNumberOfFiles(int count) {
  if (count < 1) {
    numberOfFilesLabel_->hide();
    numberOfFilesLabel_->clear();
    return;
  }
  // The attempt line occupies this place during retries, so a count that arrives then must not
  // bring the label back.
  if (isInRetryMode_) {
    numberOfFilesLabel_->hide();
    return;
  }
  numberOfFilesLabel_->show();
  numberOfFilesLabel_->setText(QStringLiteral("%1 %2 being converted")
                                   .arg(count)
                                   .arg(count == 1 ? QStringLiteral("file is") : QStringLiteral("files are")));
}

void GIFConversionStatusView::showRetryAttempt(int attempt, int of) {
  // Nothing resets this, so the view stays in retry mode for the rest of its life; a newly built
  // panel starts outside it.
  isInRetryMode_ = true;
  titleLabel_->setText(QStringLiteral("Reducing GIF size..."));
  attemptLabel_->setText(QStringLiteral("Attempt %1 of %2").arg(attempt).arg(of));
  attemptLabel_->show();
  numberOfFilesLabel_->hide();
  percentageLabel_->setText(QStringLiteral("0%"));
}

void GIFConversionStatusView::cancelButtonPressed() {
  if (cancelPressedHandler) cancelPressedHandler();
}

// The window's background is translucent, so this rounded rectangle is the panel's visible body
// and the corners outside it stay clear.
void GIFConversionStatusView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0xd3, 0xd3, 0xd3));
  painter.drawRoundedRect(rect(), 7, 7);
}

void GIFConversionStatusView::mousePressEvent(QMouseEvent* event) {
  // Movable by its background. The panel follows the pointer itself: a
  // window manager asked to move it would take the pointer at the press, so
  // a click would start a move that goes on after the button is up.
  if (event->button() == Qt::LeftButton) {
    // The press's place in the window, as the server gave it: the window's
    // own idea of where it stands lags behind a window manager's framing.
    drag_ = WindowDrag{event->globalPosition(), QPointF(mapTo(window(), event->position().toPoint())), false};
    event->accept();
    return;
  }
  QWidget::mousePressEvent(event);
}

void GIFConversionStatusView::mouseMoveEvent(QMouseEvent* event) {
  if (!drag_ || !(event->buttons() & Qt::LeftButton)) {
    // Without the left button held there is no drag to go on with; forgetting it here also covers
    // a release that never reached this view.
    drag_.reset();
    QWidget::mouseMoveEvent(event);
    return;
  }
  // A press becomes a drag once the pointer went the desktop's drag
  // distance; a click moves nothing.
  if (!drag_->moving &&
      (event->globalPosition() - drag_->press).manhattanLength() >= QApplication::startDragDistance()) {
    // Stays set until the drag ends, so the panel keeps following even when the pointer comes back
    // near the press. With a drag distance of 10, moving 6 across and 4 down is enough, as the two
    // are added.
    drag_->moving = true;
  }
  // Keeps the pressed point under the pointer: with an offset of (90, 30), a pointer at (1800, 60)
  // puts the window's corner at (1710, 30).
  if (drag_->moving) window()->move((event->globalPosition() - drag_->offset).toPoint());
  event->accept();
}

void GIFConversionStatusView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && drag_) {
    drag_.reset();
    event->accept();
    return;
  }
  QWidget::mouseReleaseEvent(event);
}

GIFConversionStatusWindow::GIFConversionStatusWindow(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      statusView_(new GIFConversionStatusView(this)) {
  // Together with Qt::WindowDoesNotAcceptFocus this lets the panel appear without taking keyboard
  // focus from the window the user is working in.
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_TranslucentBackground);
  setWindowTitle(QStringLiteral("GIF Conversion Status"));
  setFixedSize(GIFConversionStatusView::panelSize);
}

GIFConversionStatusWindowController::GIFConversionStatusWindowController(GIFConversionStatusWindow* window)
    : window_(window) {}

GIFConversionStatusWindowController::~GIFConversionStatusWindowController() {
  // Deletion waits for the event loop, so the controller can be dropped while an event of its own
  // window, such as a click on the stop button, is still being handled. The QPointer is null if
  // the window was destroyed elsewhere.
  if (window_) window_->deleteLater();
}

void GIFConversionStatusWindowController::showWindow() {
  if (window_) window_->show();
}

void GIFConversionStatusWindowController::close() {
  if (window_) window_->close();
}

GIFConversionStatusView* GIFConversionStatusWindowController::statusView() const {
  return window_ ? window_->statusView() : nullptr;
}

std::unique_ptr<GIFConversionAnyController> GIFConversionWindowPresenter::makeStatusWindowController() {
  const auto provider = systemScreenProvider();
  std::optional<Screen> main;
  for (const Screen& screen : provider->screens()) {
    // The main screen is taken to be the one whose frame starts at the global origin. If no screen
    // does, no panel is made.
    if (screen.frame.topLeft() == QPointF(0, 0)) {
      main = screen;
      break;
    }
  }
  if (!main) return nullptr;
  const QSize size = GIFConversionStatusView::panelSize;
  // On a 1920 by 1080 main screen this is x 1720 and y 1002, in global coordinates; they have to
  // be converted to X11 pixels before the window can be moved there.
  const QRectF global(main->frame.width() - size.width(), main->frame.height() - size.height(), size.width(),
                      size.height());
  // Has no parent; the controller made below takes charge of deleting it.
  auto* window = new GIFConversionStatusWindow;
  window->move(provider->coordinates().globalToX11Pixels(global).topLeft());
  return std::make_unique<GIFConversionStatusWindowController>(window);
}

GIFConversionWindowPresenter::GIFConversionWindowPresenter(BuildController build)
    : buildControllerClosure_(std::move(build)) {}

GIFConversionWindowPresenter::~GIFConversionWindowPresenter() {
  if (windowController_) windowController_->close();
}

void GIFConversionWindowPresenter::tasksQueueDidChangeTaskCount(int count) {
  // Holds the presenter weakly, so a report still queued when the presenter is destroyed does
  // nothing. The count is captured by value because the job runs later.
  MainQueue::async([weak = weak_from_this(), count] {
    if (auto self = weak.lock()) self->updateTasksCount(count);
  });
}

void GIFConversionWindowPresenter::tasksQueueDidUpdateProgress(double progress) {
  MainQueue::async([weak = weak_from_this(), progress] {
    if (auto self = weak.lock()) self->updateProgress(progress);
  });
}

void GIFConversionWindowPresenter::showWindowIfNeeded() {
  if (windowController_) return;
  auto controller = buildControllerClosure_ ? buildControllerClosure_() : nullptr;
  // Without a controller nothing is stored, so the next positive count or retry tries to build one
  // again.
  if (!controller) return;
  controller->showWindow();
  windowController_ = std::move(controller);
  // A new view has no handler and a hidden stop button; this gives it the handler cached so far.
  applyCancelHandler();
}

void GIFConversionWindowPresenter::applyCancelHandler() {
  if (!windowController_) return;
  GIFConversionStatusView* view = windowController_->statusView();
  if (!view) return;
  view->cancelPressedHandler = cachedCancelHandler_;
  // An empty handler hides the button, so the user isn't offered a cancel that would do nothing.
  view->cancelButton()->setVisible(bool(cachedCancelHandler_));
}

void GIFConversionWindowPresenter::updateTasksCount(int count) {
  if (count < 1) {
    if (windowController_) windowController_->close();
    // Dropping the controller makes the next positive count build a fresh panel, with its progress
    // at 0% and retry mode off. The cached cancel handler is kept.
    windowController_.reset();
    return;
  }
  showWindowIfNeeded();
  if (windowController_ && windowController_->statusView()) windowController_->statusView()->setNumberOfFiles(count);
}

void GIFConversionWindowPresenter::updateProgress(double progress) {
  // Doesn't open a panel: progress that arrives after the count fell to 0 must not bring it back.
  if (windowController_ && windowController_->statusView()) windowController_->statusView()->setProgress(progress);
}

void GIFConversionWindowPresenter::showRetryAttempt(int attempt, int of) {
  // A retry opens the panel itself, as it may be announced while no task is counted.
  showWindowIfNeeded();
  if (!windowController_ || !windowController_->statusView()) return;
  windowController_->statusView()->showRetryAttempt(attempt, of);
  windowController_->statusView()->setProgress(0);
}

void GIFConversionWindowPresenter::setCancelHandler(std::function<void()> handler) {
  cachedCancelHandler_ = std::move(handler);
  applyCancelHandler();
}

}  // namespace kelvo
