/*
 * Sorts captures in two separate ways: mediaKind goes by the file's extension, itemTitle by the
 * object's run-time type.
 */
#include "menubar/media_kind.h"

#include <QFileInfo>

namespace kelvo {

MediaKind mediaKind(const QUrl& fileURL) {
  // suffix() is what follows the last dot: "clip.final.MP4" gives "mp4", and a name without a dot
  // gives "", which ends as `other`.
  const QString extension = QFileInfo(fileURL.path()).suffix().toLower();
  if (extension == QStringLiteral("png") || extension == QStringLiteral("jpeg") || extension == QStringLiteral("jpg")) {
    return MediaKind::screenshot;
  }
  if (extension == QStringLiteral("mp4")) return MediaKind::screencast;
  if (extension == QStringLiteral("gif")) return MediaKind::gif;
  return MediaKind::other;
}

QString itemTitle(const ScreenCapture& capture) {
  if (dynamic_cast<const Screenshot*>(&capture)) return qtTrId("title_screenshot");
  if (dynamic_cast<const Screencast*>(&capture)) return qtTrId("title_screencast");
  if (dynamic_cast<const GIF*>(&capture)) return qtTrId("title_gif");
  return qtTrId("title_item");
}

}  // namespace kelvo
