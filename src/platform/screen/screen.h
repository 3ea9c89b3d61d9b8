#pragma once

#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

namespace kelvo {

// One connected monitor as the program's logic sees it.
//
// Frames are in global coordinates: points, origin at the bottom-left corner
// of the main screen, y growing upwards (see screen_coordinates.h). In these
// coordinates QRectF::y() is a rectangle's minimum y, its lower edge, and
// y() + height() its maximum y, its upper edge; QRectF::top()/bottom() keep
// their numeric meaning and are best avoided here.
struct Screen {
  // The RandR monitor's name ("DP-1", "DUMMY0"); unique among the screens
  // connected at one time and stable while the monitor stays connected.
  QString id;
  // A readable name: manufacturer and model when the monitor reports them,
  // else the id.
  QString name;
  // The whole screen, in global coordinates.
  QRectF frame;
  // The part of the frame that windows may use (the frame less panels and
  // docks that reserve space), in global coordinates.
  QRectF visibleFrame;
  // Device pixels per point: the monitor's device pixel ratio, 1 on plain X11.
  double backingScaleFactor = 1.0;
  // The physical size in millimetres; empty when the monitor or the X server
  // does not report one (Xvfb may say 0 mm).
  QSizeF physicalSize;
  // The resolution of the screen's device description in dots per inch:
  // 72 per point times the scale factor. Absent in descriptions that do not
  // carry one; the resolution helpers then compute it from the physical size.
  std::optional<QSizeF> resolution;

  friend bool operator==(const Screen&, const Screen&) = default;
};

}  // namespace kelvo
