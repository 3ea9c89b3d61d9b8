#pragma once

#include "capture/selection_overlay_view.h"
#include "core/capture_result.h"
#include "platform/screen/screen.h"
#include "platform/screen/screen_coordinates.h"
#include "platform/screen/screen_grabber.h"
#include "platform/screen/screen_provider.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QRectF>

#include <memory>

namespace kelvo {

class PointerGrab;

// The interactive area selection: one frameless window per screen, outside
// the window manager and above everything, showing a picture of the screen
// frozen when the selection starts (the desktop has no compositor to show
// through a translucent window), with the pointer and keyboard held for the
// overlay and a crosshair pointer. A drag selects, Escape cancels.
//
// A controller serves one selection at a time. Its windows are made once
// for the screens as they are and kept, hidden, for the next selection with
// the pictures they showed, whose memory takes the next grab: a selection
// on the same screens makes no window and no picture buffer. Main thread.
class SelectionOverlayController final : public QObject {
  Q_OBJECT

 public:
  struct Selection {
    // In the display space (display_space.h).
    QRectF rect;
    // The frame of the screen the drag started on, global coordinates.
    QRectF screenFrame;
    // The frozen picture's pixels of the selection, one per device pixel.
    QImage image;
  };

  struct OverlayEntry {
    SelectionOverlayView* window = nullptr;
    Screen screen;
    // The window's place in X11 coordinates.
    QRect geometry;
  };

  explicit SelectionOverlayController(std::shared_ptr<ScreenProvider> screens = systemScreenProvider(),
                                      std::shared_ptr<ScreenGrabber> grabber = ScreenGrabber::system());
  ~SelectionOverlayController() override;

  // Shows the overlay and calls `completion` once: with the selection, or
  // with SelectionToolError::userCancelled (Escape on any screen, cancel()),
  // captureError "No screens found" (nothing is shown then), captureError
  // when the pointer and keyboard cannot be had, or the grab's error when
  // the screen cannot be read. Every overlay window is hidden and the
  // pointer is free again before the completion runs.
  void performSelection(CaptureCompletion<Selection> completion);
  // Ends a running selection with userCancelled; nothing otherwise.
  void cancel();

  // The overlay's windows, one per screen; hidden between selections.
  const QList<OverlayEntry>& overlayEntries() const { return overlayEntries_; }

 private:
  void finish(CaptureResult<Selection> result);
  void tearDown();
  // The windows for `screens`: the kept ones when they were made for the
  // same screens, else new ones (hidden).
  void prepareWindows(const QList<Screen>& screens, const ScreenCoordinates& coordinates);
  void destroyWindows();
  void complete(const OverlayEntry& entry, const QRectF& local);
  const OverlayEntry* entryAt(QPoint root) const;
  QPointF localPoint(const OverlayEntry& entry, QPoint root) const;

  std::shared_ptr<ScreenProvider> screens_;
  std::shared_ptr<ScreenGrabber> grabber_;
  QList<OverlayEntry> overlayEntries_;
  // The conversion of the screens the windows were made for.
  ScreenCoordinates coordinates_;
  CaptureCompletion<Selection> activeContinuation_;
  std::unique_ptr<PointerGrab> grab_;
  // The screen the current drag started on.
  int activeEntry_ = -1;
};

}  // namespace kelvo
