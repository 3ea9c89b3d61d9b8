#pragma once

#include "platform/annotations/model_color.h"

#include <QPointF>
#include <QString>

namespace kelvo {

// The kinds of rectangle the canvas draws: an outline in a colour, or a box
// that hides what lies under it.
enum class RectType { regular, obfuscate };

// A rectangle the program puts on the canvas itself, in the canvas's
// coordinates (those of its background image), from origin to `to`.
struct Rect {
  RectType rectType = RectType::regular;
  QString id;
  ModelColor color;
  double zPosition = 0;
  double lineWidth = 5;
  QPointF origin;
  QPointF to;

  friend bool operator==(const Rect&, const Rect&) = default;
};

// What the program can place on the canvas without the user drawing it.
using AnnotationModel = Rect;

}  // namespace kelvo
