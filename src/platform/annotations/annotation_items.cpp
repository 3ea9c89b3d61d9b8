/*
 * Draws, measures and hit-tests the annotations of a QGraphicsScene: arrows, pen strokes, boxes,
 * text and numbered discs. A drag feeds points to dragTo, which changes the geometry, and
 * isDegenerate then tells whether the result is large enough to keep. The base class widens a
 * subclass's contentRect into the bounding rectangle and wraps its paintContent in saved painter
 * state, adding the selection marks afterwards. Code that alters what contentRect returns calls
 * prepareGeometryChange before touching the fields, because the scene indexes items by their old
 * bounds.
 */
#include "platform/annotations/annotation_items.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPathStroker>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace kelvo {

namespace {

// Room around an annotation for its stroke and its selection marks.
constexpr double markMargin = 8;
// The head is derived from this width too: 4 * 6 = 24 long and 2 * 6 = 12 to each side of the
// shaft.
constexpr double arrowWidth = 6;
constexpr double penWidth = 5;
// How near the pointer must come to a thin shape to pick it.
constexpr double pickWidth = 14;
// A shape dragged less than this far is a slip of the hand.
constexpr double minimumExtent = 3;
// Highlights are see-through.
constexpr double highlightAlpha = 0.4;

// Widens a thin line into an area that can be hit. A pen stroke 5 wide gets a band of max(5, 14) =
// 14, so a press up to 7 units off its middle still picks it.
QPainterPath stroked(const QPainterPath& path, double width) {
  QPainterPathStroker stroker;
  stroker.setWidth(std::max(width, pickWidth));
  stroker.setCapStyle(Qt::RoundCap);
  stroker.setJoinStyle(Qt::RoundJoin);
  return stroker.createStroke(path) + path;
}

}  // namespace

// ---------------------------------------------------------------- base

AnnotationItem::AnnotationItem(AnnotationTool tool, ModelColor color) : tool_(tool), color_(color) {
  // Without this flag setSelected(true) has no effect, which is how programmatic boxes are kept
  // unselectable once the canvas clears it.
  setFlag(ItemIsSelectable, true);
}

// Geometry does not depend on the colour, so a repaint is enough here and prepareGeometryChange is
// not needed.
void AnnotationItem::setModelColor(const ModelColor& color) {
  color_ = color;
  update();
}

// The margin of 8 has to hold the selection marks: the frame lies 3 outside the content and its
// handles reach 3 further, which makes 6 plus half a pen width. Larger marks need a larger margin.
QRectF AnnotationItem::boundingRect() const {
  return contentRect().adjusted(-markMargin, -markMargin, markMargin, markMargin);
}

// The content is painted between save and restore, so a subclass may change pens, brushes and
// render hints freely without affecting the marks or the next item.
void AnnotationItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing, true);
  paintContent(*painter);
  painter->restore();
  if (!isSelected()) return;
  // Selection: a dashed frame with a handle at each corner.
  painter->save();
  // The frame and handles are straight lines parallel to the axes, which stay crisp without
  // antialiasing.
  painter->setRenderHint(QPainter::Antialiasing, false);
  const QRectF frame = contentRect().adjusted(-3, -3, 3, 3);
  // White dashes on a dark line show on light and dark pictures alike.
  painter->setBrush(Qt::NoBrush);
  painter->setPen(QPen(QColor(40, 40, 40), 1));
  painter->drawRect(frame);
  painter->setPen(QPen(QColor(255, 255, 255), 1, Qt::DashLine));
  painter->drawRect(frame);
  painter->setPen(QPen(QColor(40, 40, 40), 1));
  painter->setBrush(QColor(255, 255, 255));
  for (const QPointF corner : {frame.topLeft(), frame.topRight(), frame.bottomLeft(), frame.bottomRight()}) {
    painter->drawRect(QRectF(corner - QPointF(3, 3), QSizeF(6, 6)));
  }
  painter->restore();
}

// ---------------------------------------------------------------- arrow

ArrowItem::ArrowItem(const QPointF& start, ModelColor color) : AnnotationItem(AnnotationTool::arrow, color) {
  setPos(start);
}

// The item's position stays at the press and only the tip moves, so end_ is an offset from the
// start. The position must be set before the first drag.
void ArrowItem::dragTo(const QPointF& point) {
  prepareGeometryChange();
  end_ = point - pos();
}

// Arrows need 3 * 3 = 9 units of length, more than the other shapes, since a shorter one would be
// hardly more than a head.
bool ArrowItem::isDegenerate() const { return std::hypot(end_.x(), end_.y()) < minimumExtent * 3; }

QPainterPath ArrowItem::path() const {
  // Shaft from the start to the base of the head, head a filled triangle.
  QPainterPath path;
  const double length = std::hypot(end_.x(), end_.y());
  // A zero length has no direction; returning early avoids dividing by zero below.
  if (length <= 0) return path;
  const QPointF direction = end_ / length;
  const QPointF normal(-direction.y(), direction.x());
  // An arrow shorter than 24 is all head. For a tip at (100, 0) the head is 24 long, its base is
  // at (76, 0) and its corners are at (76, 12) and (76, -12).
  const double headLength = std::min(length, arrowWidth * 4);
  const double headHalfWidth = arrowWidth * 2;
  const QPointF base = end_ - direction * headLength;
  path.moveTo(0, 0);
  path.lineTo(base);
  QPolygonF head;
  head << end_ << base + normal * headHalfWidth << base - normal * headHalfWidth << end_;
  path.addPolygon(head);
  return path;
}

QPainterPath ArrowItem::shape() const { return stroked(path(), arrowWidth); }

QRectF ArrowItem::contentRect() const {
  // normalized() is needed because the arrow may point left or up, giving a negative size. The 12
  // units added on each side hold the corners of the head, which stick out across the shaft.
  return QRectF(QPointF(), end_).normalized().adjusted(-arrowWidth * 2, -arrowWidth * 2, arrowWidth * 2, arrowWidth * 2);
}

void ArrowItem::paintContent(QPainter& painter) const {
  const double length = std::hypot(end_.x(), end_.y());
  if (length <= 0) return;
  const QPointF direction = end_ / length;
  const QPointF normal(-direction.y(), direction.x());
  const double headLength = std::min(length, arrowWidth * 4);
  const QPointF base = end_ - direction * headLength;
  const QColor color = modelColor().toColor();
  painter.setPen(QPen(color, arrowWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  // The shaft runs one unit into the head, so that no gap shows where the two meet.
  painter.drawLine(QPointF(), base + direction * 1.0);
  painter.setPen(QPen(color, 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setBrush(color);
  QPolygonF head;
  head << end_ << base + normal * arrowWidth * 2 << base - normal * arrowWidth * 2;
  painter.drawPolygon(head);
}

// ---------------------------------------------------------------- pen

PenItem::PenItem(const QPointF& start, ModelColor color) : AnnotationItem(AnnotationTool::pen, color) {
  setPos(start);
  path_.moveTo(0, 0);
}

void PenItem::dragTo(const QPointF& point) {
  prepareGeometryChange();
  path_.lineTo(point - pos());
}

bool PenItem::isDegenerate() const {
  const QRectF extent = path_.boundingRect();
  // Both sides must be small, unlike for boxes: a level stroke 40 wide and 0 high is a proper line
  // and is kept.
  return extent.width() < minimumExtent && extent.height() < minimumExtent;
}

QPainterPath PenItem::shape() const { return stroked(path_, penWidth); }

QRectF PenItem::contentRect() const {
  return path_.boundingRect().adjusted(-penWidth, -penWidth, penWidth, penWidth);
}

void PenItem::paintContent(QPainter& painter) const {
  painter.setPen(QPen(modelColor().toColor(), penWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(path_);
}

// ---------------------------------------------------------------- boxes

BoxItem::BoxItem(Style style, AnnotationTool tool, const QPointF& start, ModelColor color)
    : AnnotationItem(tool, color), style_(style) {
  setPos(start);
}

void BoxItem::setCorners(const QPointF& from, const QPointF& to) {
  prepareGeometryChange();
  setPos(from);
  to_ = to - from;
}

void BoxItem::dragTo(const QPointF& point) {
  prepareGeometryChange();
  to_ = point - pos();
}

// One short side is enough to drop a box, since 40 by 2 encloses next to nothing.
bool BoxItem::isDegenerate() const { return std::abs(to_.x()) < minimumExtent || std::abs(to_.y()) < minimumExtent; }

QPainterPath BoxItem::shape() const {
  QPainterPath path;
  // An outline can be picked only along its border, so a press inside it reaches what lies
  // beneath. The other styles are picked anywhere in their area.
  if (style_ == Style::outline) {
    QPainterPath outline;
    outline.addRect(box());
    QPainterPathStroker stroker;
    stroker.setWidth(std::max(lineWidth_, pickWidth));
    return stroker.createStroke(outline);
  }
  path.addRect(box());
  return path;
}

double BoxItem::pixelationBlock(const QImage& image) {
  // Scaled by the pixel ratio so that blocks look equally large on dense pictures: 20 pixels at
  // ratio 1, 40 at ratio 2.
  return 20.0 * std::max<qreal>(1.0, image.devicePixelRatio());
}

QRectF BoxItem::contentRect() const {
  // The pen is centred on the rectangle's edge, so half of the line lies outside it.
  const double half = style_ == Style::outline ? lineWidth_ / 2 : 0;
  return box().adjusted(-half, -half, half, half);
}

void BoxItem::paintContent(QPainter& painter) const {
  const QRectF rect = box();
  const QColor color = modelColor().toColor();
  switch (style_) {
    case Style::outline:
      painter.setPen(QPen(color, lineWidth_, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
      painter.setBrush(Qt::NoBrush);
      painter.drawRect(rect);
      return;
    case Style::highlight: {
      QColor marker = color;
      marker.setAlphaF(highlightAlpha);
      painter.fillRect(rect, marker);
      return;
    }
    case Style::obfuscate:
      break;
  }
  const CanvasBackdrop* backdrop = backdrop_ ? &backdrop_() : nullptr;
  // With nothing to sample, the box is filled solid, so that it still covers what lies beneath.
  if (!backdrop || backdrop->image.isNull() || backdrop->canvasSize.isEmpty()) {
    painter.fillRect(rect, color);
    return;
  }
  // The part of the picture under the box, in its own pixels, shrunk to one
  // pixel per block and drawn back at the box's size without smoothing.
  const QImage& image = backdrop->image;
  // Picture pixels per canvas unit. A picture 2000 pixels wide on a canvas 1000 wide gives 2, so a
  // box 100 wide covers 200 pixels; at a block of 40 that makes 5 columns.
  const double sx = image.width() / backdrop->canvasSize.width();
  const double sy = image.height() / backdrop->canvasSize.height();
  const QRectF onCanvas = mapRectToScene(rect);
  // toAlignedRect rounds outwards, so pixels only partly under the box are included, and the
  // intersection keeps the copy within the picture.
  const QRect source = QRectF(onCanvas.x() * sx, onCanvas.y() * sy, onCanvas.width() * sx, onCanvas.height() * sy)
                           .toAlignedRect()
                           .intersected(image.rect());
  if (source.isEmpty()) {
    painter.fillRect(rect, color);
    return;
  }
  const double block = pixelationBlock(image);
  // At least one column and row remain, because scaling to zero would give a null image.
  const int columns = std::max(1, static_cast<int>(std::ceil(source.width() / block)));
  const int rows = std::max(1, static_cast<int>(std::ceil(source.height() / block)));
  const QImage blocks = image.copy(source).scaled(columns, rows, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.setRenderHint(QPainter::Antialiasing, false);
  // The blocks cover the picture's pixels that lie under the box.
  const QRectF target(QPointF(source.x() / sx, source.y() / sy), QSizeF(source.width() / sx, source.height() / sy));
  painter.drawImage(mapRectFromScene(target), blocks);
}

// ---------------------------------------------------------------- text

TextItem::TextItem(const QPointF& topLeft, ModelColor color, const TextParams& params)
    : AnnotationItem(AnnotationTool::text, color), params_(params) {
  setPos(topLeft);
}

void TextItem::setText(const QString& text) {
  prepareGeometryChange();
  text_ = text;
  update();
}

void TextItem::setParams(const TextParams& params) {
  prepareGeometryChange();
  params_ = params;
  update();
}

void TextItem::setEditing(bool editing) {
  prepareGeometryChange();
  editing_ = editing;
  update();
}

void TextItem::setModelColor(const ModelColor& color) { AnnotationItem::setModelColor(color); }

QFont TextItem::font() const {
  QFont font;
  if (params_.fontName && !params_.fontName->isEmpty()) {
    // Names like "HelveticaNeue-Bold" carry the weight after the dash.
    QString family = *params_.fontName;
    const qsizetype dash = family.indexOf(QLatin1Char('-'));
    // A dash in first place would leave an empty family, so such a name is used whole.
    // "Arial-BoldItalic" becomes the family Arial with both bold and italic set.
    if (dash > 0) {
      const QString style = family.mid(dash + 1);
      family = family.left(dash);
      if (style.contains(QLatin1String("Bold"), Qt::CaseInsensitive)) font.setBold(true);
      if (style.contains(QLatin1String("Italic"), Qt::CaseInsensitive)) font.setItalic(true);
    }
    font.setFamilies({family, QStringLiteral("Sans Serif")});
  } else {
    font.setBold(true);
  }
  // Qt rejects pixel sizes of zero or less, hence the lower bound of 1.
  font.setPixelSize(std::max(1, qRound(params_.fontSize.value_or(30.0))));
  return font;
}

QRectF TextItem::contentRect() const {
  const QFontMetricsF metrics(font());
  const QStringList lines = text_.split(QLatin1Char('\n'));
  double width = 0;
  for (const QString& line : lines) width = std::max(width, metrics.horizontalAdvance(line));
  // Room for the caret while typing.
  width = std::max(width + 4, editing_ ? 12.0 : 0.0);
  // Splitting an empty text still gives one empty line, so a new text is already one line high and
  // can be clicked.
  return QRectF(0, 0, width, metrics.lineSpacing() * lines.size());
}

void TextItem::paintContent(QPainter& painter) const {
  const QFont font = this->font();
  const QFontMetricsF metrics(font);
  const QStringList lines = text_.split(QLatin1Char('\n'));
  // A foreground colour in the parameters wins over the item's own colour, which then has no
  // visible effect.
  const QColor foreground = params_.foregroundColor.value_or(modelColor()).toColor();
  painter.setFont(font);
  for (int index = 0; index < lines.size(); ++index) {
    const QPointF baseline(0, metrics.ascent() + index * metrics.lineSpacing());
    if (params_.shadowColor) {
      painter.setPen(params_.shadowColor->toColor());
      painter.drawText(baseline + QPointF(params_.shadowOffsetX.value_or(0), params_.shadowOffsetY.value_or(0)),
                       lines[index]);
    }
    if (params_.outlineWidth && *params_.outlineWidth > 0) {
      QPainterPath outline;
      outline.addText(baseline, font, lines[index]);
      // The stroke is centred on the letter's edge and the fill drawn afterwards covers its inner
      // half. Doubling the width leaves the requested width visible outside.
      painter.strokePath(outline, QPen(params_.outlineColor.value_or(ModelColor{0, 0, 0, 1}).toColor(),
                                       *params_.outlineWidth * 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    }
    painter.setPen(foreground);
    painter.drawText(baseline, lines[index]);
  }
  if (editing_) {
    // The caret after the last letter.
    const double x = metrics.horizontalAdvance(lines.last()) + 1;
    const double top = (lines.size() - 1) * metrics.lineSpacing();
    painter.setPen(QPen(foreground, 2));
    painter.drawLine(QPointF(x, top + 2), QPointF(x, top + metrics.lineSpacing() - 2));
  }
}

// ---------------------------------------------------------------- numbers

NumberItem::NumberItem(const QPointF& centre, int number, ModelColor color)
    : AnnotationItem(AnnotationTool::number, color), number_(number) {
  setPos(centre);
}

QPainterPath NumberItem::shape() const {
  QPainterPath path;
  path.addEllipse(QPointF(), radius, radius);
  return path;
}

// The item's origin is the middle of the disc, so pos() is the point that was clicked.
QRectF NumberItem::contentRect() const { return QRectF(-radius, -radius, radius * 2, radius * 2); }

void NumberItem::paintContent(QPainter& painter) const {
  painter.setPen(Qt::NoPen);
  painter.setBrush(modelColor().toColor());
  painter.drawEllipse(QPointF(), radius, radius);
  QFont font;
  font.setBold(true);
  // The cast cuts 16 * 1.1 = 17.6 down to 17 pixels.
  font.setPixelSize(static_cast<int>(radius * 1.1));
  painter.setFont(font);
  painter.setPen(QColor(255, 255, 255));
  painter.drawText(contentRect(), Qt::AlignCenter, QString::number(number_));
}

}  // namespace kelvo
