/*
 * Sorts a file URL into image, video, gif or other purely by the suffix of its path; the file is
 * not opened.
 */
#include "core/media_kind.h"

#include <QFileInfo>

namespace kelvo {

MediaKind mediaKind(const QUrl& fileURL) {
  const QString extension = QFileInfo(fileURL.path()).suffix().toLower();
  if (extension == u"png" || extension == u"jpeg" || extension == u"jpg") {
    return MediaKind::image;
  }
  if (extension == u"mp4") {
    return MediaKind::video;
  }
  if (extension == u"gif") {
    return MediaKind::gif;
  }
  return MediaKind::other;
}

}  // namespace kelvo
