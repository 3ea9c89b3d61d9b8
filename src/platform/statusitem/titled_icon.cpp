/*
 * Draws the tray's icons afresh at each requested size instead of scaling stored pictures. Two
 * icon engines share a base that turns a pixmap request into a call of their own paint: one draws
 * a framed glyph, the other an image with a title over it. For the title, titleLayout tries
 * several ways to break the text and returns the one that allows the largest font, which paint
 * then centres on a dark plate.
 */
#include "platform/statusitem/titled_icon.h"

#include <QFontMetricsF>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>

namespace kelvo {
namespace {

// The sizes trays ask for most; any other size is drawn as well.
const QList<QSize> commonSizes = {{16, 16}, {22, 22}, {24, 24}, {32, 32}, {48, 48}, {64, 64}};

// Cuts the size down to whole pixels, 12.9 to 12, so that text doesn't outgrow the room it was
// measured for. At least 1, because QFont rejects a pixel size of zero.
QFont titleFont(double pixelSize) {
  QFont font;
  font.setBold(true);
  font.setPixelSize(std::max(1, static_cast<int>(pixelSize)));
  font.setHintingPreference(QFont::PreferFullHinting);
  return font;
}

// Six percent of the side, but at least one pixel: 1 at side 16 (0.96 before the limit), 2.88 at
// side 48.
double padding(int side) { return std::max(1.0, side * 0.06); }

// The largest square centred in the rectangle: 30 by 20 at the origin gives side 20 starting at x
// = 5.
QRectF squareIn(const QRect& rect) {
  const double side = std::min(rect.width(), rect.height());
  return {rect.x() + (rect.width() - side) / 2.0, rect.y() + (rect.height() - side) / 2.0, side, side};
}

// Below this size two lines of text are too small to read.
constexpr int smallestTwoLineSide = 20;

// The whole title always comes first, and titleLayout replaces a candidate only with a strictly
// larger one, so a tie leaves the title unbroken.
QList<QStringList> candidateLines(const QString& title, int side) {
  QList<QStringList> candidates{{title}};
  if (title.size() < 2) return candidates;
  if (side < smallestTwoLineSide) {
    // One line; a percentage reads larger without its sign.
    if (title.endsWith(QLatin1Char('%'))) candidates.append({title.chopped(1)});
    return candidates;
  }
  const qsizetype colon = title.indexOf(QLatin1Char(':'));
  // The colon needs text on both sides. "12:45" becomes "12:" above "45", while ":45" falls
  // through to the other splits.
  if (colon > 0 && colon < title.size() - 1) {
    candidates.append({title.left(colon + 1), title.mid(colon + 1)});
  } else if (title.endsWith(QLatin1Char('%'))) {
    candidates.append({title.chopped(1), QStringLiteral("%")});
  } else {
    // Rounded up, so the first line gets the odd character: "abcde" becomes "abc" and "de".
    const qsizetype half = (title.size() + 1) / 2;
    candidates.append({title.left(half), title.mid(half)});
  }
  return candidates;
}

class PaintedIconEngine : public QIconEngine {
 public:
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    QPixmap pixmap(size);
    // A new pixmap's content is undefined, and the engines don't paint every pixel, so it has to
    // be cleared first.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paint(&painter, QRect(QPoint(0, 0), size), mode, state);
    return pixmap;
  }
  QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return commonSizes; }
};

class FrameGlyphEngine final : public PaintedIconEngine {
 public:
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
    const QRectF square = squareIn(rect);
    const double side = square.width();
    // All measures are fractions of the side, so the glyph scales as a whole; the lower limits
    // keep thin parts visible. At side 24 the stroke is 2.04 wide, at side 16 the limit lifts it
    // from 1.36 to 1.5.
    const double inset = std::max(0.5, side * 0.04);
    const QRectF plate = square.adjusted(inset, inset, -inset, -inset);
    const double margin = side * 0.24;
    const double arm = side * 0.15;
    const double stroke = std::max(1.5, side * 0.085);
    const QRectF frame = square.adjusted(margin, margin, -margin, -margin);

    // Four separate corner marks in one path: each moveTo starts a new piece, so no line joins one
    // corner to the next.
    QPainterPath corners;
    corners.moveTo(frame.left(), frame.top() + arm);
    corners.lineTo(frame.topLeft());
    corners.lineTo(frame.left() + arm, frame.top());
    corners.moveTo(frame.right() - arm, frame.top());
    corners.lineTo(frame.topRight());
    corners.lineTo(frame.right(), frame.top() + arm);
    corners.moveTo(frame.right(), frame.bottom() - arm);
    corners.lineTo(frame.bottomRight());
    corners.lineTo(frame.right() - arm, frame.bottom());
    corners.moveTo(frame.left() + arm, frame.bottom());
    corners.lineTo(frame.bottomLeft());
    corners.lineTo(frame.left(), frame.bottom() - arm);

    // An orange plate with white marks reads on light and dark panels alike.
    const QColor plateColor = mode == QIcon::Disabled ? QColor(150, 150, 150) : QColor(245, 115, 31);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(plateColor);
    painter->drawRoundedRect(plate, side * 0.22, side * 0.22);
    // Flat caps end each arm exactly at its computed length, and the miter join keeps the corners
    // sharp.
    painter->setPen(QPen(Qt::white, stroke, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(corners);
    painter->setPen(Qt::NoPen);
    painter->setBrush(Qt::white);
    const double dotRadius = side * 0.085;
    painter->drawEllipse(square.center(), dotRadius, dotRadius);
    painter->restore();
  }
  QIconEngine* clone() const override { return new FrameGlyphEngine; }
  QString key() const override { return QStringLiteral("kelvo.StatusBarButtonImage"); }
};

class TitledIconEngine final : public PaintedIconEngine {
 public:
  TitledIconEngine(QIcon image, QString title) : image_(std::move(image)), title_(std::move(title)) {}

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    // Painted first, so the image is what remains when there is no title or no layout fits.
    // Otherwise the nearly opaque plate goes over it.
    image_.paint(painter, rect, Qt::AlignCenter, mode, state);
    if (title_.isEmpty()) return;
    const QRectF square = squareIn(rect);
    const int side = qRound(square.width());
    const TitleLayout layout = titleLayout(title_, side);
    if (layout.lines.isEmpty()) return;

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::TextAntialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(28, 28, 28, 235));
    painter->drawRoundedRect(square, side * 0.18, side * 0.18);

    const QFont font = titleFont(layout.pixelSize);
    const QFontMetricsF metrics(font);
    painter->setFont(font);
    painter->setPen(QColor(255, 255, 255));
    const double lineHeight = metrics.height();
    // Centres the block of lines using the real font's height, not the layout's estimate, as the
    // font size was cut to whole pixels. Two lines of height 10 around a centre at 12 start at 2
    // and 12.
    double y = square.center().y() - lineHeight * layout.lines.size() / 2.0;
    for (const QString& line : layout.lines) {
      painter->drawText(QRectF(square.left(), y, square.width(), lineHeight), Qt::AlignCenter, line);
      y += lineHeight;
    }
    painter->restore();
  }
  // QIcon clones the engine when a shared icon is about to change, so the copy must carry both
  // image and title.
  QIconEngine* clone() const override { return new TitledIconEngine(image_, title_); }
  QString key() const override { return QStringLiteral("kelvo.TitledIcon"); }

 private:
  QIcon image_;
  QString title_;
};

}  // namespace

// Measures each candidate once at 100 pixels and scales in proportion, instead of searching
// through font sizes. At side 22 the room is 22 - 2 * 1.32 = 19.36; a text 200 wide and 120 tall
// at 100 pixels gets 100 * min(0.0968, 0.161), about 9.7. An empty title or a side of zero or less
// returns a layout without lines, which paint checks for.
TitleLayout titleLayout(const QString& title, int side) {
  TitleLayout best;
  if (title.isEmpty() || side <= 0) return best;
  constexpr double reference = 100;
  const QFontMetricsF metrics(titleFont(reference));
  const double room = side - 2 * padding(side);
  for (const QStringList& lines : candidateLines(title, side)) {
    double widest = 0;
    for (const QString& line : lines) widest = std::max(widest, metrics.horizontalAdvance(line));
    const double tall = metrics.height() * lines.size();
    // Text without any width would divide by zero below.
    if (widest <= 0 || tall <= 0) continue;
    const double pixelSize = reference * std::min(room / widest, room / tall);
    if (pixelSize > best.pixelSize) best = {lines, pixelSize};
  }
  return best;
}

// The QIcon takes ownership of the engine, so nothing here deletes it.
QIcon titledIcon(const QIcon& image, const QString& title) { return QIcon(new TitledIconEngine(image, title)); }

QIcon statusBarButtonImage() { return QIcon(new FrameGlyphEngine); }

}  // namespace kelvo
