#pragma once

#include <QString>

namespace kelvo {

// Whether `path` opens as a movie with a video stream and its first frame
// decodes: what a player needs to show anything of it. Reads the file's
// index and its first frame only; blocking, so call it off the main
// thread. `why` gets the reason when it does not open.
bool isPlayableMovie(const QString& path, QString* why = nullptr);

}  // namespace kelvo
