#pragma once

#include "core/screen_capture.h"

#include <QString>
#include <QUrl>

namespace kelvo {

enum class MediaKind { screenshot, screencast, gif, other };

// The kind of a capture file by its lower-cased extension: "png", "jpeg",
// "jpg" a screenshot, "mp4" a screencast, "gif" a GIF, anything else another
// item.
MediaKind mediaKind(const QUrl& fileURL);

// The localised name of a capture's kind ("title_screenshot",
// "title_screencast", "title_gif", else "title_item").
QString itemTitle(const ScreenCapture& capture);

}  // namespace kelvo
