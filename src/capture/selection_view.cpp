/*
 * Lets the user move and resize an existing selection, and draws the dimming and border around it.
 * Geometry is held in y-up view coordinates: mouse events are converted on entry, and
 * paintOverlay() flips the painter back. A drag ends in updateSelection(), which has the validator
 * adjust the rectangle in screen coordinates, then derives the border, the hole in the dimming and
 * the knob positions from it and tells the delegate. Without a SelectionWindow around the view
 * that call does nothing. Child widgets are layered by a "zPosition" property, which restack()
 * applies after additions.
 */
#include "capture/selection_view.h"

#include "capture/rectangle_knob.h"
#include "capture/selection_preset_processor.h"
#include "capture/selection_view_frame_validator.h"
#include "capture/selection_window.h"
#include "controls/asset_catalogue.h"
#include "controls/main_thread_check.h"
#include "core/rect_corner.h"
#include "core/selection_preset_service.h"
#include "core/service_keys.h"

#include <QEasingCurve>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace kelvo {

namespace {

// The damping has to stay below 2·√(stiffness·mass), about 28.3 here. At or above that, 1 - ζ² is
// no longer positive and the spring formulas divide by zero or take the root of a negative number.
constexpr double kDamping = 20;
constexpr double kStiffness = 200;
constexpr double kMass = 1;
// The spring counts as settled once its swing stays within this fraction of
// the distance.
constexpr double kSettledWithin = 0.001;

const char* const kZPosition = "zPosition";
constexpr double kImageZ = 1.0;
constexpr double kWebcamZ = 2.0;
constexpr double kOverlayZ = 3.0;

double zPositionOf(const QObject* object) {
  const QVariant value = object->property(kZPosition);
  // A child without the property counts as webcam level, between the frozen image and the overlay.
  return value.isValid() ? value.toDouble() : kWebcamZ;
}

// The ease-in timing curve, a cubic Bézier through (0.42, 0) and (1, 1).
double easeIn(double t) {
  // One coordinate of a curve that runs from 0 to 1, where a and b are that coordinate of the two
  // control points.
  const auto bezier = [](double a, double b, double s) {
    const double u = 1 - s;
    return 3 * u * u * s * a + 3 * u * s * s * b + s * s * s;
  };
  // The curve gives both time and progress in terms of s, so s is first found by bisection for the
  // wanted time, which works because time rises steadily with s. Forty halvings narrow it to about
  // 1e-12. For t = 0.6575, s is 0.5 and the result is 0.5.
  double low = 0;
  double high = 1;
  for (int i = 0; i < 40; ++i) {
    const double mid = (low + high) / 2;
    if (bezier(0.42, 1.0, mid) < t) {
      low = mid;
    } else {
      high = mid;
    }
  }
  return bezier(0.0, 1.0, (low + high) / 2);
}

// Half-open containment, as a selection hit test: the upper and right edges
// are outside.
bool containsPoint(const QRectF& rect, QPointF point) {
  return point.x() >= rect.left() && point.x() < rect.left() + rect.width() && point.y() >= rect.y() &&
         point.y() < rect.y() + rect.height();
}

QRectF spanned(QPointF a, QPointF b) {
  return {std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::abs(a.x() - b.x()), std::abs(a.y() - b.y())};
}

// The value none shares the answer of maxXMaxY, so the result is a corner of `rect` in every case.
QPointF cornerPoint(RectCorner corner, const QRectF& rect) {
  const double maxX = rect.x() + rect.width();
  const double maxY = rect.y() + rect.height();
  switch (corner) {
    case RectCorner::minXMinY:
      return {rect.x(), rect.y()};
    case RectCorner::minXMaxY:
      return {rect.x(), maxY};
    case RectCorner::maxXMinY:
      return {maxX, rect.y()};
    case RectCorner::maxXMaxY:
    case RectCorner::none:
      break;
  }
  return {maxX, maxY};
}

QPainterPath borderPath(const QRectF& rect) {
  const QRectF e = SelectionView::borderRect(rect);
  QPainterPath path;
  path.moveTo(e.x(), e.y());
  path.lineTo(e.x(), e.y() + e.height());
  path.lineTo(e.x() + e.width(), e.y() + e.height());
  path.lineTo(e.x() + e.width(), e.y());
  path.closeSubpath();
  return path;
}

qreal springEasing(qreal t) { return SelectionView::springProgress(t); }

// The frozen picture of the screen, under everything else; clicks go through
// it to the selection view.
class FrozenImageView final : public QWidget {
 public:
  FrozenImageView(QImage image, bool scaleToFit, QWidget* parent)
      : QWidget(parent), image_(std::move(image)), scaleToFit_(scaleToFit) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setProperty(kZPosition, kImageZ);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (image_.isNull()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The size with the device pixel ratio divided out: 800 pixels at ratio 2 count as 400, the
    // unit the widget's own size is in.
    const QSizeF natural = image_.deviceIndependentSize();
    QSizeF size = natural;
    // The whole-screen image scales up or down to the view; a partial one
    // only shrinks when it is too large.
    if (scaleToFit_ || natural.width() > width() || natural.height() > height()) {
      size = natural.scaled(QSizeF(this->size()), Qt::KeepAspectRatio);
    }
    // Centres the picture: 800 by 600 shrunk into a 400 by 400 view becomes 400 by 300, with 50
    // free above and below.
    const QRectF target((width() - size.width()) / 2, (height() - size.height()) / 2, size.width(), size.height());
    painter.drawImage(target, image_);
  }

 private:
  QImage image_;
  bool scaleToFit_;
};

}  // namespace

// The dimming, the recording border and the mouse circle, above the frozen
// image and the webcam.
class SelectionOverlayLayer final : public QWidget {
 public:
  // A widget's own painting lies beneath its children, so the dimming needs a child of its own to
  // come out above the image and webcam views. Mouse events pass through it to the selection view.
  explicit SelectionOverlayLayer(SelectionView* view) : QWidget(view), view_(view) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setProperty(kZPosition, kOverlayZ);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    view_->paintOverlay(painter);
  }

 private:
  SelectionView* view_;
};

QColor SelectionView::kelvoOrangeColor() { return AssetCatalogue::color(QStringLiteral("kelvo_orange_color")); }
QColor SelectionView::systemGreenColor() { return QColor(0x34, 0xC7, 0x59); }

SelectionView::SelectionView(QWidget* parent, Container& container)
    : QWidget(parent),
      presetManager_(container.resolve<SelectionPresetService>(service_keys::selectionPresetsService)) {
  checkMainThread("SelectionView::SelectionView");
  highlightedShape_.strokeColor = kelvoOrangeColor();
  // Has to exist from here on: resizeEvent() and selectionShapeChanged() use it without a null
  // check.
  overlayLayer_ = new SelectionOverlayLayer(this);
  overlayLayer_->setGeometry(rect());
}

SelectionView::~SelectionView() = default;

// Null when the view is itself the top-level widget or sits in another kind of window. The
// coordinate conversions then return their input unchanged.
SelectionWindow* SelectionView::selectionWindow() const {
  QWidget* top = window();
  return top == this ? nullptr : qobject_cast<SelectionWindow*>(top);
}

void SelectionView::removeImageView() {
  checkMainThread("SelectionView::removeImageView");
  if (!imageView_) return;
  QWidget* view = imageView_;
  // Cleared first and detached at once, so neither this class nor restack() meets the old view
  // while it waits for the event loop to delete it.
  imageView_ = nullptr;
  view->hide();
  view->setParent(nullptr);
  view->deleteLater();
}

// Adds four knobs without removing any that exist, so removeKnobs() comes first when there are
// some. Siblings made later are stacked higher, and restack() keeps the order of equals, so the
// index order here settles which knob is on top where they overlap.
void SelectionView::addKnobs() {
  checkMainThread("SelectionView::addKnobs");
  for (int index : {0, 1, 3, 2}) {
    auto* knob = new RectangleKnob(index, knobSize, kOverlayZ, this);
    knob->show();
  }
  layoutKnobs();
  restack();
}

void SelectionView::removeKnobs() {
  checkMainThread("SelectionView::removeKnobs");
  // A knob may be the receiver of the mouse event being handled.
  for (RectangleKnob* knob : knobs()) {
    knob->hide();
    knob->setParent(nullptr);
    knob->deleteLater();
  }
}

// Returns a snapshot, not a live view of children(), so that removeKnobs() can detach knobs while
// looping over it.
std::vector<RectangleKnob*> SelectionView::knobs() const {
  std::vector<RectangleKnob*> result;
  for (QObject* child : children()) {
    if (auto* knob = qobject_cast<RectangleKnob*>(child)) result.push_back(knob);
  }
  return result;
}

void SelectionView::layoutKnobs() {
  checkMainThread("SelectionView::layoutKnobs");
  const std::vector<RectangleKnob*> all = knobs();
  if (all.empty()) return;
  const QRectF& r = selectionRect_;
  // Indices 0 to 3 go round the rectangle starting at its least x and y. Each knob is centred on
  // its corner: with knobs 10 wide and a selection of (100, 100, 400, 300), index 2 belongs to
  // (500, 400) and its frame starts at (495, 395).
  const QPointF points[4] = {{r.x(), r.y()},
                             {r.x() + r.width(), r.y()},
                             {r.x() + r.width(), r.y() + r.height()},
                             {r.x(), r.y() + r.height()}};
  const double half = all.front()->frame().width() / 2;
  for (int index = 0; index < 4; ++index) {
    const auto found =
        std::find_if(all.begin(), all.end(), [index](RectangleKnob* knob) { return knob->positionIndex() == index; });
    if (found == all.end()) continue;
    const QRectF frame = (*found)->frame();
    (*found)->setFrame(QRectF(points[index] - QPointF(half, half), frame.size()));
  }
}

// Takes view coordinates, while the validator and the delegate work in screen coordinates. The
// rectangle, border, hole and knobs are all up to date before the delegate is told, so it can read
// a consistent state.
void SelectionView::updateSelection(const QRectF& requested, bool notifyDelegate, bool resetOverlay,
                                    const QImage& image, std::optional<InitialImageMode> imageMode) {
  checkMainThread("SelectionView::updateSelection");
  (void)resetOverlay;  // The dimming always spans the whole view.
  if (!selectionWindow()) return;
  QRectF frame = requested;
  if (frameValidator_) frame = fromScreen(frameValidator_->validatedFrame(toScreen(frame)));

  selectionRect_ = frame;
  highlightedShape_.path = borderPath(selectionRect_);
  maskHole_ = borderRect(selectionRect_);
  layoutKnobs();
  if (notifyDelegate && delegate_) delegate_->selectionViewDidChange(toScreen(selectionRect_));

  // A partial image matches only the rectangle it was added with, so the next update takes it
  // away. A full image stays.
  if (initialImageMode_ == InitialImageMode::part) removeImageView();
  if (!image.isNull() && !initialImageAdded_) {
    const bool full = imageMode == InitialImageMode::full;
    auto* view = new FrozenImageView(image, full, this);
    view->setGeometry(full ? rect() : toQt(selectionRect_).toRect());
    view->show();
    imageView_ = view;
    initialImageMode_ = imageMode;
    restack();
  }
  // Set even when no image was passed: only the first update that gets this far can add one.
  initialImageAdded_ = true;
  selectionShapeChanged();
}

// Only the hole in the dimming moves while the animation runs. selectionRect_ and the border keep
// their old values until the finished handler sets them to the target, and the knobs are gone for
// that time.
void SelectionView::animateSelection(const QRectF& target, std::function<void()> completion) {
  checkMainThread("SelectionView::animateSelection");
  removeKnobs();
  // Starts from where the hole is now, so an animation that replaces a running one goes on without
  // a jump.
  const QRectF from = maskHole_.value_or(borderRect(selectionRect_));
  const QRectF to = borderRect(target);
  // stop() before the end does not emit finished(), so the replaced animation never applies its
  // target or calls its completion.
  if (animation_) {
    animation_->stop();
    animation_->deleteLater();
  }
  auto* animation = new QVariantAnimation(this);
  animation_ = animation;
  QEasingCurve curve;
  curve.setCustomType(&springEasing);
  animation->setEasingCurve(curve);
  // In milliseconds: the settling time of about 0.725 s times 0.75 gives 544.
  animation->setDuration(static_cast<int>(std::lround(springSettlingDuration() * 0.75 * 1000)));
  animation->setStartValue(from);
  animation->setEndValue(to);
  connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    maskHole_ = value.toRectF();
    overlayLayer_->update();
  });
  connect(animation, &QVariantAnimation::finished, this,
          [this, animation, target, completion = std::move(completion)] {
            // Cleared before the completion runs, so the completion may start another animation.
            if (animation_ == animation) animation_ = nullptr;
            animation->deleteLater();
            selectionRect_ = target;
            highlightedShape_.path = borderPath(target);
            maskHole_ = borderRect(target);
            addKnobs();
            selectionShapeChanged();
            if (completion) completion();
          });
  animation->start();
}

void SelectionView::setMouseLayer(std::optional<MouseLayer> layer) {
  checkMainThread("SelectionView::setMouseLayer");
  mouseLayer_ = std::move(layer);
  selectionShapeChanged();
}

QRegion SelectionView::mouseLayerRegion() const {
  if (!mouseLayer_) return {};
  QPainterPathStroker stroker;
  stroker.setWidth(std::max(1.0, mouseLayer_->lineWidth) + 1.0);
  const QPainterPath ring = stroker.createStroke(mouseLayer_->path);
  const QTransform flip(1, 0, 0, -1, 0, height());
  return QRegion(flip.map(ring).toFillPolygon().toPolygon(), Qt::WindingFill);
}

void SelectionView::addWebcamView(QWidget* view) {
  checkMainThread("SelectionView::addWebcamView");
  if (!view) return;
  view->setProperty(kZPosition, kWebcamZ);
  view->setParent(this);
  // setParent() hides a widget, so it has to be shown again.
  view->show();
  restack();
}

void SelectionView::setBackdrop(const QImage& backdrop) {
  checkMainThread("SelectionView::setBackdrop");
  backdrop_ = backdrop;
  update();
}

// Decides what the following drags do: resize when a knob is hit, move when the inside is hit,
// nothing otherwise. Knobs are tested first because part of each lies over the selection, where
// the press would otherwise count as a move.
void SelectionView::mouseDown(QPointF location, int clickCount) {
  checkMainThread("SelectionView::mouseDown");
  selectionOriginPoint_ = location;
  if (delegate_) delegate_->selectionViewMouseDown();
  if (!parentWidget()) return;
  const QPointF p = location;
  isResizingByEdgeCorner_ = false;
  for (RectangleKnob* knob : knobs()) {
    if (knob->frame().contains(p)) {
      isResizingByEdgeCorner_ = true;
      // The corner opposite the pressed knob, which stays fixed for the whole resize.
      selectionDestinationPoint_ = resizeAnchor(p, selectionRect_);
      return;
    }
  }
  if (!containsPoint(selectionRect_, p)) {
    // Without a last location mouseDragged() ignores the drag.
    lastMouseLocation_.reset();
    return;
  }
  if (clickCount == 2 && delegate_) delegate_->selectionViewDoubleClicked();
  lastMouseLocation_ = toScreen(location);
}

// A move adds the pointer's step since the last event to the current rectangle. A free resize
// spans the anchor and the pointer, so crossing the anchor flips the rectangle over. With a preset
// ratio a candidate is tried and either accepted or dropped for the last good rectangle.
void SelectionView::mouseDragged(QPointF location) {
  checkMainThread("SelectionView::mouseDragged");
  if (!isResizingByEdgeCorner_) {
    if (!selectionWindow() || !lastMouseLocation_) return;
    const QPointF s = toScreen(location);
    const QPointF delta = s - *lastMouseLocation_;
    updateSelection(selectionRect_.translated(delta), true, false);
    lastMouseLocation_ = s;
    return;
  }
  const QPointF anchor = selectionDestinationPoint_;
  const std::optional<PresetRatio> ratio =
      presetManager_ ? presetRatio(presetManager_->currentPresetType()) : std::nullopt;
  if (!ratio) {
    updateSelection(spanned(anchor, location), true, false);
    return;
  }
  // The last accepted rectangle, from the anchor to the dragged corner; at the first event that
  // corner is still the point where the knob was pressed.
  const QRectF r0 = spanned(selectionOriginPoint_, anchor);
  const RectCorner anchorCorner = corner(anchor, r0);
  const RectCorner originCorner = corner(selectionOriginPoint_, r0);
  const QRectF r = aspectRect(location, anchor, ratio->width, ratio->height);
  const bool valid = !frameValidator_ || frameValidator_->isValidFrame(toScreen(r));
  // Refuses a candidate when the pointer has crossed the anchor, so that the anchor would become
  // another corner, when the ratio is not met, or when the validator rejects it. The selection
  // then stays at r0.
  if (corner(anchor, r) != anchorCorner || !matchesAspectRatio(ratio->width, ratio->height, r) || !valid) {
    updateSelection(r0, true, false);
    return;
  }
  // Remembers the accepted dragged corner, not the pointer, as the next event builds r0 from it.
  selectionOriginPoint_ = cornerPoint(originCorner, r);
  updateSelection(r, true, false);
}

// Clears both drag states, so moves are ignored until the next mouseDown().
void SelectionView::mouseUp() {
  checkMainThread("SelectionView::mouseUp");
  isResizingByEdgeCorner_ = false;
  lastMouseLocation_.reset();
}

// Shared by the border and the hole in the dimming, which keeps them aligned: (100, 100, 200, 100)
// becomes (98.5, 98.5, 203, 103).
QRectF SelectionView::borderRect(const QRectF& rect) { return rect.adjusted(-1.5, -1.5, 1.5, 1.5); }

// Picks the corner diagonally opposite the quarter that p lies in. For (100, 100, 400, 300) the
// centre is (300, 250), so a press at (500, 400) gives the anchor (100, 100).
QPointF SelectionView::resizeAnchor(QPointF p, const QRectF& rect) {
  const double cx = rect.x() + rect.width() / 2;
  const double cy = rect.y() + rect.height() / 2;
  const double minX = rect.x();
  const double maxX = rect.x() + rect.width();
  const double minY = rect.y();
  const double maxY = rect.y() + rect.height();
  const double y = p.y() < cy ? maxY : minY;
  return {p.x() < cx ? maxX : minX, y};
}

QRectF SelectionView::aspectRect(QPointF point, QPointF anchor, int rw, int rh) {
  if (rw <= 0 || rh <= 0) return {};
  const double w = std::abs(anchor.x() - point.x());
  const double h = std::abs(anchor.y() - point.y());
  double width = 0;
  double height = 0;
  // Compares h/w with rh/rw without dividing. The side that is longer in terms of the ratio leads
  // and is cut to a multiple of its term, and the other follows, possibly past the pointer. For
  // 16:9, a drag of 330 by 100 gives 320 by 180, and 330 by 250 gives 432 by 243. A leading side
  // shorter than its term gives an empty rectangle.
  if (h * rw <= w * rh) {
    width = static_cast<double>((static_cast<long long>(w) / rw) * rw);
    height = rh * width / rw;
  } else {
    height = static_cast<double>((static_cast<long long>(h) / rh) * rh);
    width = rw * height / rh;
  }
  const double x = point.x() < anchor.x() ? anchor.x() - width : anchor.x();
  const double y = point.y() < anchor.y() ? anchor.y() - height : anchor.y();
  return {x, y, width, height};
}

// With the constants above, ω is about 14.14 and ζ about 0.707, so the envelope decays at 10 per
// second and the result is ln(1414)/10, about 0.725 s.
double SelectionView::springSettlingDuration() {
  const double omega = std::sqrt(kStiffness / kMass);
  const double zeta = kDamping / (2 * std::sqrt(kStiffness * kMass));
  // The swing's envelope e^(-ζωt)/√(1-ζ²) falls below the threshold.
  return std::log(1 / (kSettledWithin * std::sqrt(1 - zeta * zeta))) / (zeta * omega);
}

double SelectionView::springProgress(double t) {
  t = std::clamp(t, 0.0, 1.0);
  const double omega = std::sqrt(kStiffness / kMass);
  const double zeta = kDamping / (2 * std::sqrt(kStiffness * kMass));
  const double decay = zeta * omega;
  const double omegaD = omega * std::sqrt(1 - zeta * zeta);
  // Eased time is mapped onto the first three quarters of the settling time. The spring overshoots
  // to about 1.043 at 0.314 s and ends near 1.0004, so the finished handler of animateSelection()
  // sets the exact target.
  const double u = easeIn(t) * springSettlingDuration() * 0.75;
  return 1 - std::exp(-decay * u) * (std::cos(omegaD * u) + decay / omegaD * std::sin(omegaD * u));
}

void SelectionView::paintEvent(QPaintEvent*) {
  if (backdrop_.isNull()) return;
  QPainter painter(this);
  painter.drawImage(QRectF(rect()), backdrop_);
}

void SelectionView::paintOverlay(QPainter& painter) const {
  painter.setRenderHint(QPainter::Antialiasing);
  // Everything below is drawn in the view's y-up coordinates.
  painter.setTransform(QTransform(1, 0, 0, -1, 0, height()));
  if (maskHole_) {
    QPainterPath dimming;
    // Under the odd-even rule the hole, lying inside the outer rectangle, counts twice and is left
    // unpainted.
    dimming.setFillRule(Qt::OddEvenFill);
    dimming.addRect(QRectF(0, 0, width(), height()));
    dimming.addRect(*maskHole_);
    painter.fillPath(dimming, QColor(0, 0, 0, static_cast<int>(std::lround(255 * overlayOpacity))));
  }
  if (!highlightedShape_.hidden && !highlightedShape_.path.isEmpty()) {
    painter.strokePath(highlightedShape_.path, QPen(highlightedShape_.strokeColor, highlightedShape_.lineWidth));
  }
  if (mouseLayer_) {
    painter.strokePath(mouseLayer_->path, QPen(mouseLayer_->strokeColor, mouseLayer_->lineWidth));
  }
}

void SelectionView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  overlayLayer_->setGeometry(rect());
  // The frames are y-up, so the same frame lands at another Qt position once the height changes
  // and has to be applied again.
  for (RectangleKnob* knob : knobs()) knob->setFrame(knob->frame());
  if (imageView_ && initialImageMode_ == InitialImageMode::full) imageView_->setGeometry(rect());
}

void SelectionView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  event->accept();
  mouseDown(fromQt(event->position()), 1);
}

// Qt sends this event in place of the second press, so it has to start a drag as well as report
// the double click.
void SelectionView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseDoubleClickEvent(event);
  event->accept();
  mouseDown(fromQt(event->position()), 2);
}

void SelectionView::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton)) return QWidget::mouseMoveEvent(event);
  event->accept();
  mouseDragged(fromQt(event->position()));
}

void SelectionView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  event->accept();
  mouseUp();
}

QRectF SelectionView::toScreen(const QRectF& rect) const {
  const SelectionWindow* w = selectionWindow();
  return w ? w->convertToScreen(rect) : rect;
}

QRectF SelectionView::fromScreen(const QRectF& rect) const {
  const SelectionWindow* w = selectionWindow();
  return w ? w->convertFromScreen(rect) : rect;
}

QPointF SelectionView::toScreen(QPointF point) const {
  const SelectionWindow* w = selectionWindow();
  // In y-up coordinates topLeft(), the corner with the least x and y, is the window's lower left
  // corner.
  return w ? point + w->frame().topLeft() : point;
}

// Raises the children from the lowest z to the highest, so the last one raised ends on top. They
// are collected first because raise() reorders children(), and the stable sort keeps the present
// order among equals.
void SelectionView::restack() {
  std::vector<QWidget*> layers;
  for (QObject* child : children()) {
    if (auto* widget = qobject_cast<QWidget*>(child); widget && !widget->isWindow()) layers.push_back(widget);
  }
  std::stable_sort(layers.begin(), layers.end(),
                   [](const QWidget* a, const QWidget* b) { return zPositionOf(a) < zPositionOf(b); });
  for (QWidget* layer : layers) layer->raise();
}

void SelectionView::selectionShapeChanged() {
  overlayLayer_->update();
  if (SelectionWindow* w = selectionWindow()) w->refreshShape();
}

}  // namespace kelvo
