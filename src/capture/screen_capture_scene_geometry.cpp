/*
 * Computes where the selection and the windows around it go, as free functions that keep no state.
 * Rectangles are global with y pointing up, so maxY is the upper edge. selectionRect and
 * correctedSelectionRect settle the selection itself, while toolWindowFrames combines the small
 * placement functions into one layout, choosing between the bottom and the embedded toolbar and
 * keeping visible windows on the screen.
 */
#include "capture/screen_capture_scene_geometry.h"

#include "capture/selection_preset_processor.h"
#include "core/aspect_ratio_calculator.h"
#include "platform/screen/display_space.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kelvo::scene_geometry {

namespace {

QRectF centredIn(const QRectF& frame, double width, double height) {
  return {frame.x() + frame.width() * 0.5 - width * 0.5, frame.y() + frame.height() * 0.5 - height * 0.5, width,
          height};
}

// Containment with every edge inside (NSRect's contains of a rectangle).
bool containsRect(const QRectF& outer, const QRectF& inner) {
  return outer.x() <= inner.x() && maxX(inner) <= maxX(outer) && outer.y() <= inner.y() && maxY(inner) <= maxY(outer);
}

}  // namespace

// Sits above the selection, aligned with its left edge. A selection narrower than headerMinWidth
// gets a header that sticks out to the right.
QRectF headerFrame(const QRectF& c) {
  return {c.x(), maxY(c) + headerGap, c.width() >= headerMinWidth ? c.width() : headerMinWidth, headerHeight};
}

QRectF embeddedToolbarFrame(const QRectF& f, const QSizeF& size) {
  return {f.x() + f.width() - size.width() - embeddedToolbarMargin, f.y() + f.height() * 0.5 - size.height() * 0.5,
          size.width(), size.height()};
}

// Lies in the upper right corner, 10 in from the right and 5 down: a selection of 800 by 600 at
// the origin gives x 710, y 555.
QRectF undoRedoFrame(const QRectF& c) { return {maxX(c) - 80 - 10, maxY(c) - 40 - 5, 80, 40}; }

QRectF sizeControlFrame(const QRectF& c) { return {maxX(c) - 28 - 5, maxY(c) - 28 - 5, 28, 28}; }

QRectF ocrToolbarFrame(const QRectF& c) { return {maxX(c) - 27 - 7, c.y() + 7, 27, 27}; }

// The limits themselves count as too small: 160 by 200 hides the buttons, 161 by 81 shows them.
bool isUndoRedoHidden(const QRectF& r) { return r.width() <= 160 || r.height() <= 80; }

bool headerDoesNotFit(const QRectF& c, const QRectF& screenFrame) {
  return maxY(c) + headerGap + headerHeight > maxY(screenFrame);
}

// The bottom toolbar's height is never corrected by the frames manager, so a y below the screen's
// lower edge means there is no room under the selection. A missing place for the header above it
// is reason enough too.
bool needsEmbeddedToolbar(const QRectF& toolbarFrame, const QRectF& c, const QRectF& screenFrame) {
  return toolbarFrame.y() < screenFrame.y() || headerDoesNotFit(c, screenFrame);
}

QRectF keptInside(const QRectF& frame, const QRectF& screenFrame) {
  // An empty screen frame gives nothing to clamp against, so the frame is returned as it came.
  if (screenFrame.isEmpty()) return frame;
  const double width = std::min(frame.width(), screenFrame.width());
  const double height = std::min(frame.height(), screenFrame.height());
  // Width was limited first so that the upper bound does not drop below the lower one, which
  // std::clamp requires. On a screen from 0 to 1920, a frame 100 wide at x 1900 moves to 1820.
  const double x = std::clamp(frame.x(), screenFrame.x(), maxX(screenFrame) - width);
  const double y = std::clamp(frame.y(), screenFrame.y(), maxY(screenFrame) - height);
  // A frame cut to the screen's size fills the screen on that axis.
  const double cutX = width < frame.width() ? screenFrame.x() : x;
  const double cutY = height < frame.height() ? screenFrame.y() : y;
  return {cutX, cutY, width, height};
}

std::optional<Screen> screenHolding(const QRectF& rect, const QList<Screen>& screens) {
  const Screen* holder = nullptr;
  double most = 0;
  for (const Screen& screen : screens) {
    const QRectF common = rect.intersected(screen.frame);
    const double area = common.isEmpty() ? 0.0 : common.width() * common.height();
    // The strict comparison lets the earlier screen win a tie and leaves no holder when the
    // rectangle overlaps no screen.
    if (area > most) {
      most = area;
      holder = &screen;
    }
  }
  if (!holder) return std::nullopt;
  return *holder;
}

ToolWindowFrames toolWindowFrames(const QRectF& c, const QRectF& r, const QRectF& toolbarFrame,
                                  const QRectF& screenFrame, const QRectF& embeddedBase, const QSizeF& embeddedSize) {
  ToolWindowFrames frames;
  // Which toolbar shows is decided on the frames as the layout gives them;
  // the windows that show are then kept inside the screen. The header and
  // the bottom toolbar stay where they were put while the vertical toolbar
  // stands in for them: moved inside, their invisible windows would lie
  // over the selection.
  frames.needsEmbeddedToolbar = needsEmbeddedToolbar(toolbarFrame, c, screenFrame);
  const auto shown = [&](const QRectF& frame) {
    return frames.needsEmbeddedToolbar ? frame : keptInside(frame, screenFrame);
  };
  frames.header = shown(headerFrame(c));
  frames.embeddedToolbar = keptInside(embeddedToolbarFrame(embeddedBase, embeddedSize), screenFrame);
  frames.bottomToolbar = shown(toolbarFrame);
  frames.annotation = r;
  frames.undoRedo = keptInside(undoRedoFrame(c), screenFrame);
  frames.undoRedoHidden = isUndoRedoHidden(r);
  frames.sizeControl = keptInside(sizeControlFrame(c), screenFrame);
  frames.ocrToolbar = keptInside(ocrToolbarFrame(c), screenFrame);
  return frames;
}

QRectF fromDisplaySpace(const QRectF& rect, double mainScreenHeight) {
  return displaySpaceToGlobal(rect, mainScreenHeight);
}

std::optional<QRectF> centredImageRect(QSize imagePixels, const Screen& screen) {
  if (imagePixels.isEmpty()) return std::nullopt;
  // Converts pixels to points, treating a scale that is not positive as 1. An image of 2400 by
  // 1600 pixels at scale 2 becomes 1200 by 800, placed at (360, 140) on a 1920 by 1080 screen at
  // the origin.
  const double scale = screen.backingScaleFactor > 0 ? screen.backingScaleFactor : 1.0;
  return centredIn(screen.frame, imagePixels.width() / scale, imagePixels.height() / scale);
}

std::optional<QRectF> selectionRect(const std::optional<QRectF>& displaySpaceRect, const QImage& image,
                                    const Screen& mouseScreen, const Screen& primaryScreen) {
  // A given rectangle wins over the image. Its vertical flip uses the primary screen's height,
  // even when the mouse is on another screen.
  if (displaySpaceRect) return fromDisplaySpace(*displaySpaceRect, primaryScreen.frame.height());
  if (image.isNull()) return std::nullopt;
  return centredImageRect(image.size(), mouseScreen);
}

// Replaces the selection with the image's own centred rectangle when their aspect ratios differ,
// but only for a partial image with experimental display support on.
QRectF correctedSelectionRect(const QRectF& rect, QSize imagePixels, const Screen& screen,
                              bool experimentalDisplaySupport, bool imageIsPart) {
  if (!experimentalDisplaySupport || imagePixels.isEmpty() || !imageIsPart) return rect;
  // The ratio is taken from whole numbers, so the edges are rounded outwards first; the rectangle
  // returned on a match keeps its fractions.
  const QRectF whole = rect.toAlignedRect();
  const AspectRatio selectionRatio = AspectRatioCalculator::calculate(whole.width(), whole.height());
  const AspectRatio imageRatio = AspectRatioCalculator::calculate(imagePixels.width(), imagePixels.height());
  if (selectionRatio == imageRatio) return rect;
  return centredImageRect(imagePixels, screen).value_or(rect);
}

// Keeps the selection's lower edge, whole height and horizontal centre and derives the width. For
// 16:9 and a height of 600.7, the height becomes 600 and the width 9600 / 9, cut to 1066. A result
// that leaves the screen is replaced by the preset processor's rectangle.
QRectF ratioPresetRect(int ratioWidth, int ratioHeight, const QRectF& current, const QRectF& screenFrame) {
  if (ratioWidth < 1 || ratioHeight < 1) return current;
  const double height = std::trunc(current.height());
  // A height beyond the integer range cannot lie on any screen.
  if (!std::isfinite(height) || height < 0 ||
      height * ratioWidth >= static_cast<double>(std::numeric_limits<int>::max())) {
    return SelectionPresetProcessor::apply(ratioWidth, ratioHeight, screenFrame);
  }
  // The checks above must come first: converting NaN, infinity or an oversized double to an
  // integer is undefined.
  const long long wholeHeight = static_cast<long long>(height);
  const long long width = wholeHeight * ratioWidth / ratioHeight;
  const QRectF rect(current.x() + (current.width() - static_cast<double>(width)) * 0.5, current.y(),
                    static_cast<double>(width), static_cast<double>(wholeHeight));
  if (!containsRect(screenFrame, rect)) return SelectionPresetProcessor::apply(ratioWidth, ratioHeight, screenFrame);
  return rect;
}

// Grows the rectangle by 1.5 on each side and takes the left half: 120 by 120 at (100, 100) gives
// 61.5 by 123 at (98.5, 98.5).
QRectF duetWebcamFrame(const QRectF& w) {
  return {w.x() - 1.5, w.y() - 1.5, (w.width() + 3) * 0.5, w.height() + 3};
}

}  // namespace kelvo::scene_geometry
