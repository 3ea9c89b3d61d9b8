#pragma once

#include "core/selection_preset_type.h"
#include "platform/screen/screen.h"

#include <QImage>
#include <QList>
#include <QRectF>
#include <QSize>

#include <optional>

namespace kelvo {

// The frames of a capture session's windows around a selection. Every
// rectangle is in global coordinates (origin at the main screen's
// bottom-left corner, y up: QRectF::y() is the lower edge, y() + height()
// the upper edge). Pure functions; the scene applies their results.
namespace scene_geometry {

inline double maxX(const QRectF& r) { return r.x() + r.width(); }
inline double maxY(const QRectF& r) { return r.y() + r.height(); }

inline constexpr double headerGap = 8;
inline constexpr double headerHeight = 28;
inline constexpr double headerMinWidth = 27;
inline constexpr double embeddedToolbarWidth = 85;
inline constexpr double embeddedToolbarHeight = 585;
inline constexpr double embeddedToolbarMargin = 10;

// The header: 8 points above the capture frame, 28 high, as wide as the
// selection but at least 27.
QRectF headerFrame(const QRectF& captureFrame);
// The vertical toolbar: 85 x 585 (or `size`, where its controls stand in
// columns), 10 points from the right edge of the screen frame
// `screenFrame`, centred vertically.
QRectF embeddedToolbarFrame(const QRectF& screenFrame,
                            const QSizeF& size = {embeddedToolbarWidth, embeddedToolbarHeight});
// Inside the selection's top-right corner: 80 x 40, 10 from the right edge
// and 5 from the top.
QRectF undoRedoFrame(const QRectF& captureFrame);
// Inside the top-right corner: 28 x 28, 5 from both edges.
QRectF sizeControlFrame(const QRectF& captureFrame);
// Inside the bottom-right corner: 27 x 27, 7 from both edges.
QRectF ocrToolbarFrame(const QRectF& captureFrame);
// The undo and redo buttons need more than 160 x 80.
bool isUndoRedoHidden(const QRectF& selection);
// Whether the header, 8 points above the selection and 28 high, would end
// above the screen's upper edge.
bool headerDoesNotFit(const QRectF& captureFrame, const QRectF& screenFrame);
// The vertical toolbar replaces the header and the bottom toolbar when the
// bottom toolbar would reach below the screen or the header above it.
bool needsEmbeddedToolbar(const QRectF& toolbarFrame, const QRectF& captureFrame, const QRectF& screenFrame);

// `frame` moved into `screenFrame` by the least distance, and cut to the
// screen's size where it is larger: a tool window never reaches past the
// monitor it belongs to.
QRectF keptInside(const QRectF& frame, const QRectF& screenFrame);

// The screen a selection belongs to: the one its rectangle (global
// coordinates) overlaps most; none when it lies on no screen.
std::optional<Screen> screenHolding(const QRectF& rect, const QList<Screen>& screens);

// Every tool window's frame for one layout, each kept inside the screen.
struct ToolWindowFrames {
  QRectF header;
  QRectF embeddedToolbar;
  QRectF bottomToolbar;
  QRectF annotation;
  QRectF undoRedo;
  QRectF sizeControl;
  QRectF ocrToolbar;
  bool undoRedoHidden = false;
  bool needsEmbeddedToolbar = false;
};

// `captureFrame` is the frames manager's selection, `selection` the
// rectangle the selection view reported (the same one, except while a
// re-shaping runs), `toolbarFrame` the bottom toolbar's frame under the
// capture frame, `screenFrame` the selected screen's frame and
// `embeddedBase` the frame the vertical toolbar is centred on, and
// `embeddedSize` that toolbar's size.
ToolWindowFrames toolWindowFrames(const QRectF& captureFrame, const QRectF& selection, const QRectF& toolbarFrame,
                                  const QRectF& screenFrame, const QRectF& embeddedBase,
                                  const QSizeF& embeddedSize = {embeddedToolbarWidth, embeddedToolbarHeight});

// A selection given in the display space (origin top left of the main
// screen, y down) in global coordinates: x stays, y becomes
// mainScreenHeight - y - height.
QRectF fromDisplaySpace(const QRectF& rect, double mainScreenHeight);

// The image's pixel size in points of `screen`, centred in its frame. None
// for an image without pixels.
std::optional<QRectF> centredImageRect(QSize imagePixels, const Screen& screen);

// Where a session starts from: the selection tool's rectangle (display
// space) when there is one, else the image's size centred on the screen
// under the mouse, else none.
std::optional<QRectF> selectionRect(const std::optional<QRectF>& displaySpaceRect, const QImage& image,
                                    const Screen& mouseScreen, const Screen& primaryScreen);

// With experimental display support, an image that covers the selection
// only (`imageIsPart`) and whose whole-number aspect ratio differs from the
// whole-number rectangle's: the image's size in points centred on the
// screen. Otherwise the rectangle as it is.
QRectF correctedSelectionRect(const QRectF& rect, QSize imagePixels, const Screen& screen,
                              bool experimentalDisplaySupport, bool imageIsPart);

// A ratio preset applied to the selection `current`: its height truncated,
// the width of the ratio for it (integer division), centred horizontally on
// the old selection; when that does not lie inside `screenFrame`, the
// largest centred rectangle of the ratio on the screen.
QRectF ratioPresetRect(int ratioWidth, int ratioHeight, const QRectF& current, const QRectF& screenFrame);

// The webcam's frame in duet mode over the selection `selection` (window
// coordinates): its left half grown by 1.5 points on every side.
QRectF duetWebcamFrame(const QRectF& selection);

}  // namespace scene_geometry
}  // namespace kelvo
