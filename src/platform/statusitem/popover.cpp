#include "platform/statusitem/popover.h"

#include "platform/logging/log.h"
#include "platform/screen/panel_struts.h"
#include "platform/screen/screen_provider.h"

#include <QApplication>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHideEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScreen>
#include <QStackedLayout>
#include <QWindow>

#include <algorithm>

namespace kelvo {

QRect Popover::workArea(const QScreen* screen) {
  QList<PanelStrut> struts = panelStruts();
  const ScreenCoordinates coordinates = systemScreenProvider()->coordinates();
  for (PanelStrut& strut : struts) strut.area = coordinates.rootPixelsToX11(QRectF(strut.area)).toRect();
  return withoutStruts(screen->availableGeometry(), struts);
}

Popover::Popover(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      stack_(new QStackedLayout),
      fadeIn_(new QPropertyAnimation(this, "windowOpacity", this)) {
  setObjectName(QStringLiteral("KelvoPopover"));
  setWindowTitle(QStringLiteral("Kelvo"));
  stack_->setContentsMargins(1, 1, 1, 1);
  setLayout(stack_);
  fadeIn_->setDuration(static_cast<int>(animationDuration.count()));
  fadeIn_->setStartValue(0.0);
  fadeIn_->setEndValue(1.0);
}

Popover::~Popover() { qApp->removeEventFilter(this); }

void Popover::setContentView(QWidget* view) {
  if (!view || view == content_) return;
  if (stack_->indexOf(view) < 0) stack_->addWidget(view);
  stack_->setCurrentWidget(view);
  content_ = view;
  fitToContent();
  if (isVisible()) {
    // Stay next to the icon it opened at; a new size keeps it on its screen.
    const QRect area = screen() ? workArea(screen()) : geometry();
    setGeometry(frameFor(size(), anchor_, pointer_, area));
  }
}

void Popover::fitToContent() {
  if (!content_) return;
  const QMargins margins = stack_->contentsMargins();
  const QSize hint = content_->sizeHint().expandedTo(content_->minimumSizeHint());
  setFixedSize(hint.grownBy(margins));
}

void Popover::show(const std::optional<QRect>& anchor, bool animated) {
  if (isVisible()) return;
  fitToContent();
  anchor_ = anchor;
  pointer_ = QCursor::pos();
  QScreen* target = QGuiApplication::screenAt(anchor ? anchor->center() : pointer_);
  if (!target) target = QGuiApplication::primaryScreen();
  const QRect area = target ? workArea(target) : QRect(QPoint(0, 0), size());
  setGeometry(frameFor(size(), anchor_, pointer_, area));

  fadeIn_->stop();
  setWindowOpacity(animated ? 0.0 : 1.0);
  QWidget::show();
  raise();
  activateWindow();
  if (animated) fadeIn_->start();
  qApp->installEventFilter(this);
  emit shown();
}

void Popover::prepareFirstShow() {
  if (isVisible()) return;
  fitToContent();
  ensurePolished();
  if (layout()) layout()->activate();
  winId();
  // The panels are read again at every show; this opens the connection
  // they are read through.
  if (QScreen* primary = QGuiApplication::primaryScreen()) workArea(primary);
  // Drawn once where nobody sees it: the first paint on screen finds the
  // style's pieces, the images and the glyphs of its texts made.
  QImage scratch(size() * devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
  scratch.setDevicePixelRatio(devicePixelRatioF());
  render(&scratch);
  Log::info(QStringLiteral("The popover is made for its first show"));
}

void Popover::close() {
  if (isVisible()) hide();
}

void Popover::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (event->spontaneous()) return;
  fadeIn_->stop();
  qApp->removeEventFilter(this);
  wasActive_ = false;
  emit closed();
}

void Popover::setDropHandler(DropHandler handler) {
  dropHandler_ = std::move(handler);
  setAcceptDrops(static_cast<bool>(dropHandler_));
}

void Popover::dragEnterEvent(QDragEnterEvent* event) {
  // A drag that started in this program (a capture of the list dragged out
  // and back) is no new file.
  if (dropHandler_ && event->mimeData()->hasUrls() && !event->source()) {
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

void Popover::dropEvent(QDropEvent* event) {
  if (dropHandler_ && dropHandler_(*event->mimeData())) {
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

bool Popover::performClose() {
  if (!isVisible()) return false;
  if (shouldClose_ && !shouldClose_()) return false;
  close();
  sinceTransientClose_.start();
  return true;
}

bool Popover::closedTransientlyWithin(std::chrono::milliseconds window) const {
  return sinceTransientClose_.isValid() && sinceTransientClose_.elapsed() <= window.count();
}

bool Popover::isInside(QObject* watched) const {
  auto* widget = qobject_cast<QWidget*>(watched);
  // A menu opened from the content is a window of its own, but part of the
  // popover: choosing one of its entries is no outside click.
  for (QWidget* window = widget ? widget->window() : nullptr; window;
       window = window->parentWidget() ? window->parentWidget()->window() : nullptr) {
    if (window == this) return true;
  }
  return false;
}

bool Popover::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::NonClientAreaMouseButtonPress:
      // Presses reach the window first and then the widget: the widget decides.
      if (qobject_cast<QWidget*>(watched) && !isInside(watched)) performClose();
      break;
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

void Popover::changeEvent(QEvent* event) {
  if (event->type() == QEvent::ActivationChange) {
    if (isActiveWindow()) {
      wasActive_ = true;
    } else if (wasActive_ && isVisible()) {
      wasActive_ = false;
      performClose();
    }
  }
  QWidget::changeEvent(event);
}

void Popover::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    performClose();
    return;
  }
  QWidget::keyPressEvent(event);
}

void Popover::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().window());
  painter.setPen(palette().color(QPalette::Mid));
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

QRect Popover::frameFor(const QSize& size, const std::optional<QRect>& anchor, const QPoint& pointer,
                        const QRect& screenArea) {
  const QRect target = anchor && anchor->isValid() ? *anchor : QRect(pointer, QSize(1, 1));
  const bool belowTarget = target.center().y() <= screenArea.center().y();
  QPoint origin(target.center().x() - size.width() / 2,
                belowTarget ? target.bottom() + 1 + anchorGap : target.top() - anchorGap - size.height());
  // Kept on the screen; a popover larger than the screen keeps its top left.
  origin.setX(std::max(screenArea.left(), std::min(origin.x(), screenArea.right() + 1 - size.width())));
  origin.setY(std::max(screenArea.top(), std::min(origin.y(), screenArea.bottom() + 1 - size.height())));
  return {origin, size};
}

}  // namespace kelvo
