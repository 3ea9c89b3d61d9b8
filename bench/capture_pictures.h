// Pictures for the benchmarks that need a capture folder full of them.
#pragma once

#include "core/capture_files.h"

#include <QColor>
#include <QDateTime>
#include <QDir>
#include <QImage>
#include <QPainter>

namespace kelvo::bench {

// Writes `count` small pictures of mixed sizes, colours and dates into
// `folder`, named as screenshots are; false when one cannot be written.
inline bool writeCapturePictures(const QString& folder, int count) {
  if (!QDir().mkpath(folder)) return false;
  const QDateTime base(QDate(2024, 1, 1), QTime(0, 0));
  for (int i = 0; i < count; ++i) {
    QImage picture(320 + (i % 7) * 40, 200 + (i % 5) * 30, QImage::Format_RGB32);
    picture.fill(QColor::fromHsv((i * 37) % 360, 180, 200));
    QPainter(&picture).drawText(20, 40, QString::number(i));
    const QString path = QDir(folder).filePath(QStringLiteral("Screen Shot %1.png").arg(i));
    if (!picture.save(path, "PNG", 90)) return false;
    if (CaptureFiles::stampModificationDate(path, base.addSecs((i * 104729) % 1000000))) return false;
  }
  return true;
}

}  // namespace kelvo::bench
