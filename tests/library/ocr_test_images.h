#pragma once

// Images with known text for the recognition tests: dark text rendered by
// Qt on a light background, large enough for the engine to read reliably.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QStringList>

namespace kelvo::test {

struct RenderedText {
  QImage image;
  // Where each line was drawn (pixel coordinates, top-left origin).
  QList<QRect> lineRects;
};

inline RenderedText renderTextImage(const QStringList& lines, QSize size = QSize(1400, 400), int pixelSize = 40) {
  RenderedText rendered;
  rendered.image = QImage(size, QImage::Format_RGB32);
  rendered.image.fill(QColor(250, 250, 250));
  QPainter painter(&rendered.image);
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(pixelSize);
  painter.setFont(font);
  painter.setPen(QColor(20, 20, 20));
  int y = pixelSize;
  for (const QString& line : lines) {
    const QRect bounds = painter.boundingRect(QRect(40, y, size.width() - 80, pixelSize * 2), Qt::AlignLeft | Qt::AlignTop, line);
    painter.drawText(bounds, Qt::AlignLeft | Qt::AlignTop, line);
    rendered.lineRects.append(bounds);
    y += pixelSize * 2;
  }
  painter.end();
  return rendered;
}

}  // namespace kelvo::test
