#pragma once

#include "platform/screen/screen.h"

#include <QSizeF>
#include <QString>

#include <optional>
#include <variant>

namespace kelvo {

class ScreenCaptureHelperService;

// Sizes the trimming editor from the movie and the screen under the pointer.
class VideoEditorHelper {
 public:
  enum class Error { cantGetCurrentScreen, cantGetVideoAsset, cantGetNaturalSize };
  static QString description(Error error);

  // The editor size when the movie or the screen cannot be had.
  static constexpr QSizeF fallbackSize{730, 730};

  // The movie's picture size in points (pixels over the screen's scale),
  // shrunk, keeping its aspect, to at most 0.7 of the screen's width and
  // then 0.8 of its height. Pure.
  static QSizeF fittedSize(QSizeF naturalPixelSize, const Screen& screen);
  // The first video track's natural size; reads the file, so call it off
  // the main thread.
  static std::variant<QSizeF, Error> naturalSize(const QString& moviePath);
};

}  // namespace kelvo
