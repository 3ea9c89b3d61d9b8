#pragma once

#include <QUrl>

namespace kelvo {

// The kind of a capture file by its extension, for code that holds only a
// file URL. The raw values are the case indexes.
enum class MediaKind { image = 0, video = 1, gif = 2, other = 3 };

// The URL's path extension, lower-cased: "png", "jpeg", "jpg" -> image;
// "mp4" -> video; "gif" -> gif; anything else (no extension too) -> other.
// ScreenCaptureHelper::mediaKind answers with this.
MediaKind mediaKind(const QUrl& fileURL);

}  // namespace kelvo
