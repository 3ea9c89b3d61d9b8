#include "capture/highlight_window_controller.h"

#include <QPainter>
#include <QPainterPath>
#include <QRegion>

namespace kelvo {

namespace {

// The system red.
QColor highlightColor() { return QColor(255, 59, 48); }

}  // namespace

HighlightWindowController::HighlightWindowController(std::shared_ptr<ScreenProvider> screens)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint),
      screens_(std::move(screens)) {
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_DeleteOnClose, false);
  setWindowOpacity(0.5);
}

void HighlightWindowController::setFrame(const QRectF& frame) {
  frame_ = frame;
  setGeometry(screens_->coordinates().globalToX11Pixels(frame));
}

void HighlightWindowController::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Only the ring of the border belongs to the window: the rounded outer edge
  // less the inside.
  const QRectF outer = rect();
  QPainterPath outside;
  outside.addRoundedRect(outer, cornerRadius, cornerRadius);
  QPainterPath inside;
  inside.addRoundedRect(outer.adjusted(borderWidth, borderWidth, -borderWidth, -borderWidth),
                        cornerRadius - borderWidth, cornerRadius - borderWidth);
  setMask(QRegion(outside.toFillPolygon().toPolygon()).subtracted(QRegion(inside.toFillPolygon().toPolygon())));
}

void HighlightWindowController::paintEvent(QPaintEvent*) {
  // The mask leaves only the border, so the whole window is red.
  QPainter painter(this);
  painter.fillRect(rect(), highlightColor());
}

std::unique_ptr<HighlightWindowController> HighlightControllerAssembler::assemble(
    std::shared_ptr<ScreenProvider> screens) {
  return std::make_unique<HighlightWindowController>(std::move(screens));
}

}  // namespace kelvo
