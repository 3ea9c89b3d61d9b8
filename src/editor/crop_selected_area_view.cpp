/*
 * Draws the crop overlay and turns mouse drags into a new selection. The decorator's geometry is
 * the selection itself: dragging its body moves it, and dragging a knob sends the step through the
 * transformer and sets the geometry anew. Either way the decorator's move and resize events report
 * the change, which puts the knobs back on the edges, repaints the dimming and tells the delegate.
 * The settings view passes its two buttons on to a delegate of its own.
 */
#include "editor/crop_selected_area_view.h"

#include "editor/draggable_control.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

namespace kelvo {

// ------------------------------------------------------------- transformer

void CropRectangleAreaTransformer::beginDrag(CropKnob knob, const QRectF& selection) {
  // Cleared first, so that after a press on an empty selection drag finds no points and returns
  // nothing.
  pointToDrag_.reset();
  oppositePoint_.reset();
  // An empty selection has nothing to drag from.
  if (selection.isEmpty()) return;
  const QPointF topLeft = selection.topLeft(), topRight = selection.topRight();
  const QPointF bottomLeft = selection.bottomLeft(), bottomRight = selection.bottomRight();
  switch (knob) {
    case CropKnob::leftBottom: pointToDrag_ = bottomLeft, oppositePoint_ = topRight; break;
    case CropKnob::rightBottom: pointToDrag_ = bottomRight, oppositePoint_ = topLeft; break;
    case CropKnob::leftTop: pointToDrag_ = topLeft, oppositePoint_ = bottomRight; break;
    case CropKnob::rightTop: pointToDrag_ = topRight, oppositePoint_ = bottomLeft; break;
    // A middle knob borrows a corner on its side; drag moves that corner along one axis only, so
    // the adjoining edge stays put.
    case CropKnob::leftMid:
    case CropKnob::topMid: pointToDrag_ = topLeft, oppositePoint_ = bottomRight; break;
    case CropKnob::rightMid:
    case CropKnob::bottomMid: pointToDrag_ = bottomRight, oppositePoint_ = topLeft; break;
  }
}

// vector is the step since the last call, added to the stored corner. With corners 100, 100 and
// 200, 200, a leftMid step of -10, 5 moves the corner to 90, 100: the width grows to 110 and the
// height stays 100.
std::optional<TwoPointsRectangle> CropRectangleAreaTransformer::drag(CropKnob knob, const QPointF& vector) {
  if (!pointToDrag_ || !oppositePoint_) return std::nullopt;
  QPointF moved = *pointToDrag_;
  switch (knob) {
    case CropKnob::leftMid:
    case CropKnob::rightMid: moved.rx() += vector.x(); break;
    case CropKnob::topMid:
    case CropKnob::bottomMid: moved.ry() += vector.y(); break;
    default: moved += vector; break;
  }
  // Kept unrounded: three steps of 0.4 add up to 1.2, whereas a corner rounded after each step
  // would never move.
  pointToDrag_ = moved;
  return TwoPointsRectangle{moved, *oppositePoint_};
}

void CropRectangleAreaTransformer::endDrag() {
  pointToDrag_.reset();
  oppositePoint_.reset();
}

// --------------------------------------------------------------- decorator

CropDecoratorView::CropDecoratorView(QWidget* parent) : QWidget(parent) { setCursor(Qt::SizeAllCursor); }

void CropDecoratorView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  // Global coordinates, because the widget moves with the mouse and a position relative to it
  // would shift under the drag.
  lastMouseLocation = event->globalPosition();
  event->accept();
}

void CropDecoratorView::mouseMoveEvent(QMouseEvent* event) {
  if (!lastMouseLocation) return;
  const QPointF vector = event->globalPosition() - *lastMouseLocation;
  lastMouseLocation = event->globalPosition();
  move(pos() + vector.toPoint());
  if (draggableEventClosure) draggableEventClosure(DraggableEvent::mouseDragged(vector));
  event->accept();
}

void CropDecoratorView::mouseReleaseEvent(QMouseEvent* event) {
  lastMouseLocation.reset();
  event->accept();
}

void CropDecoratorView::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  if (frameDidChanged) frameDidChanged(geometry());
}

void CropDecoratorView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (frameDidChanged) frameDidChanged(geometry());
}

void CropDecoratorView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(QPen(Qt::white, 1, Qt::DashLine));
  // A one pixel pen draws the right and bottom edges just past the rectangle, so a 100 wide widget
  // needs a width of 99 to show them in its last column and row.
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

// ------------------------------------------------------------ overlay view

CropSelectedAreaView::CropSelectedAreaView(const QRect& frame, QWidget* parent)
    : QWidget(parent), decoratorView_(new CropDecoratorView(this)) {
  setGeometry(frame);
  // The callback moves the knobs, which are made only below; nothing changes the decorator's
  // geometry before setSelection at the end.
  decoratorView_->frameDidChanged = [this](const QRect& selection) {
    placeKnobs();
    update();
    if (delegate) delegate->selectionFrameDidChange(selection);
  };
  for (std::size_t index = 0; index < knobs_.size(); ++index) {
    auto* handle = new DraggableControl(QIcon(), this);
    handle->setBackgroundColor(Qt::white);
    handle->setFixedSize(knobSize, knobSize);
    handle->setCursor(Qt::CrossCursor);
    // The index doubles as the enumerator, so the points in placeKnobs must stand in the order of
    // CropKnob.
    const CropKnob knob = CropKnob(index);
    handle->draggableEventClosure = [this, knob](const DraggableEvent& event) { dragKnob(knob, event); };
    knobs_[index] = handle;
  }
  // Centres a 100 by 100 selection: a 500 by 300 frame puts it at 200, 100.
  setSelection(QRect((frame.width() - 100) / 2, (frame.height() - 100) / 2, 100, 100));
}

void CropSelectedAreaView::setSelection(const QRect& selection) {
  decoratorView_->setGeometry(selection);
  // Qt holds back move and resize events while a widget is hidden, as in the constructor, so the
  // callback cannot be relied on to place the knobs.
  placeKnobs();
  update();
}

void CropSelectedAreaView::placeKnobs() {
  const QRect s = decoratorView_->geometry();
  // QRect's right and bottom name the last pixel inside, hence the plus one: left 200 and width
  // 100 give right 299 and an edge at 300.
  const QPoint points[] = {
      {s.left(), s.bottom() + 1}, {s.right() + 1, s.bottom() + 1}, {s.left(), s.top()}, {s.right() + 1, s.top()},
      {s.left(), s.center().y()}, {s.right() + 1, s.center().y()}, {s.center().x(), s.top()}, {s.center().x(), s.bottom() + 1},
  };
  for (std::size_t index = 0; index < knobs_.size(); ++index) {
    knobs_[index]->move(points[index] - QPoint(knobSize / 2, knobSize / 2));
    knobs_[index]->raise();
  }
}

void CropSelectedAreaView::dragKnob(CropKnob knob, const DraggableEvent& event) {
  switch (event.kind) {
    case DraggableEvent::Kind::mouseDown:
      // The geometry is read once, at the press; later steps build on the transformer's own corner
      // and not on the rounded selection.
      transformer_.beginDrag(knob, QRectF(decoratorView_->geometry()));
      break;
    case DraggableEvent::Kind::mouseDragged:
      if (auto corners = transformer_.drag(knob, event.value)) setSelection(corners->rect().toRect());
      break;
    case DraggableEvent::Kind::mouseUp:
      transformer_.endDrag();
      break;
  }
}

void CropSelectedAreaView::paintEvent(QPaintEvent*) {
  // Grey at 0.8 everywhere but the selection.
  QPainter painter(this);
  QPainterPath path;
  // The selection lies inside both rectangles, and an even count leaves it unfilled, so the image
  // shows through undimmed.
  path.setFillRule(Qt::OddEvenFill);
  path.addRect(QRectF(rect()));
  path.addRect(QRectF(decoratorView_->geometry()));
  QColor grey(Qt::gray);
  grey.setAlphaF(0.8f);
  painter.fillPath(path, grey);
}

void CropSelectedAreaView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The selection keeps its place and size when the overlay is resized; only the dimming is drawn
  // again.
  update();
}

// ----------------------------------------------------------- settings view

CropSettingsView::CropSettingsView(QWidget* parent)
    : QWidget(parent),
      sizeLabel_(new QLabel(QStringLiteral("500 * 200"), this)),
      cropButton_(new QPushButton(qtTrId("cropsettingsview_crop_btn"), this)),
      cancelButton_(new QPushButton(qtTrId("cropsettingsview_cancel_btn"), this)) {
  auto* stack = new QHBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(6);
  for (QPushButton* button : {cropButton_, cancelButton_}) {
    button->setFixedSize(56, 20);
    button->setStyleSheet(QStringLiteral("QPushButton { background-color: #8e8e93; color: white; border-radius: 10px; }"));
    stack->addWidget(button);
  }
  sizeLabel_->hide();
  // The delegate is read at the click, so it can be set after construction, as showCropSettings
  // does.
  connect(cropButton_, &QPushButton::clicked, this, [this] {
    if (delegate) delegate->cropButtonPressed();
  });
  connect(cancelButton_, &QPushButton::clicked, this, [this] {
    if (delegate) delegate->cancelButtonPressed();
  });
}

}  // namespace kelvo
