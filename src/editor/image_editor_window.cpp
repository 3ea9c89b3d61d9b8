#include "editor/image_editor_window.h"

#include "editor/image_editor_view_controller.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainterPath>
#include <QRegion>
#include <QWindow>

namespace kelvo {

QRegion roundedRegion(const QRect& rect, qreal radius) {
  QPainterPath path;
  path.addRoundedRect(QRectF(rect), radius, radius);
  return QRegion(path.toFillPolygon().toPolygon());
}

ImageEditorWindow::ImageEditorWindow(const QSize& contentSize) : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint) {
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_DeleteOnClose, false);
  setMinimumSize(100, 100);
  resize(contentSize);
  setFocusPolicy(Qt::StrongFocus);
  setWindowTitle(QStringLiteral("Kelvo"));
  aspectRatio_ = QSizeF(contentSize);
}

ImageEditorWindow::~ImageEditorWindow() {
  endWindowDrag();
  for (const QPointer<QWidget>& child : childWindows_) {
    if (child) child->hide();
  }
}

void ImageEditorWindow::setLevel(int level) {
  level_ = level;
  const bool above = level > normalLevel;
  if (QWindow* handle = windowHandle()) {
    // Changed on the native window, so the shown window stays mapped.
    handle->setFlag(Qt::WindowStaysOnTopHint, above);
  } else {
    setWindowFlag(Qt::WindowStaysOnTopHint, above);
  }
  if (above && isVisible()) raise();
}

void ImageEditorWindow::makeKeyAndOrderFront() {
  if (!isVisible()) show();
  raise();
  activateWindow();
  setFocus(Qt::ActiveWindowFocusReason);
}

void ImageEditorWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() != QEvent::ActivationChange) return;
  const bool key = isActiveWindow();
  if (key == wasKey_) return;
  wasKey_ = key;
  if (delegate == nullptr) return;
  if (key) delegate->windowDidBecomeKey(this);
  else delegate->windowDidResignKey(this);
}

void ImageEditorWindow::setCornerRadius(qreal radius) {
  cornerRadius_ = radius;
  updateShape();
}

void ImageEditorWindow::updateShape() {
  if (cornerRadius_ <= 0) {
    clearMask();
    return;
  }
  setMask(roundedRegion(rect(), cornerRadius_));
}

void ImageEditorWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  updateShape();
  if (delegate) delegate->windowDidResize(this);
}

void ImageEditorWindow::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  if (delegate) delegate->windowDidMove(this);
}

void ImageEditorWindow::keyPressEvent(QKeyEvent* event) {
  // Every key-down belongs to the editor; none is passed on.
  if (contentViewController) contentViewController->handleKeyDown(*event);
  event->accept();
}

void ImageEditorWindow::closeEvent(QCloseEvent* event) {
  // The editor service decides; it closes the window itself.
  event->ignore();
  if (delegate) delegate->windowShouldClose(this);
}

void ImageEditorWindow::performWindowDrag(const QPointF& globalPressPosition) {
  // The window follows the pointer itself, also where a window manager
  // could move it: asked to, the manager takes the pointer at the press, so
  // a click starts a move, and where the button is already up when the
  // request reaches it, the window keeps following the pointer until the
  // next click. A drag here ends with the release the program sees.
  if (!drag_) qApp->installEventFilter(this);
  drag_ = WindowDrag{globalPressPosition, globalPressPosition - QPointF(pos()), false};
}

void ImageEditorWindow::endWindowDrag() {
  if (!drag_) return;
  drag_.reset();
  qApp->removeEventFilter(this);
}

bool ImageEditorWindow::eventFilter(QObject* watched, QEvent* event) {
  if (drag_) {
    if (event->type() == QEvent::MouseMove) {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (!(mouse->buttons() & Qt::LeftButton)) {
        endWindowDrag();
        return false;
      }
      // A press becomes a drag once the pointer went the desktop's drag
      // distance; a click moves nothing.
      if (!drag_->moving &&
          (mouse->globalPosition() - drag_->press).manhattanLength() >= QApplication::startDragDistance()) {
        drag_->moving = true;
      }
      if (drag_->moving) move((mouse->globalPosition() - drag_->offset).toPoint());
      return true;
    }
    if (event->type() == QEvent::MouseButtonRelease) {
      const bool moved = drag_->moving;
      endWindowDrag();
      return moved;
    }
  }
  return QWidget::eventFilter(watched, event);
}

ImageEditorWindowController::ImageEditorWindowController(std::unique_ptr<ImageEditorWindow> window)
    : window_(std::move(window)) {}

ImageEditorWindowController::~ImageEditorWindowController() {
  if (window_) {
    window_->delegate = nullptr;
    window_->contentViewController = nullptr;
  }
  contentViewController_.reset();
}

void ImageEditorWindowController::setContentViewController(std::unique_ptr<ImageEditorViewController> controller) {
  contentViewController_ = std::move(controller);
  window_->contentViewController = contentViewController_.get();
}

void ImageEditorWindowController::close() {
  window_->delegate = nullptr;
  for (const QPointer<QWidget>& child : window_->childWindows()) {
    if (child) child->hide();
  }
  window_->hide();
}

}  // namespace kelvo
