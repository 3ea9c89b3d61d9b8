#pragma once

#include "capture/selection_view_frame_validator.h"
#include "platform/screen/screen.h"

#include <QRectF>
#include <QSizeF>

#include <optional>

namespace kelvo {

// The geometry of one selection session: the screen the selection lives on,
// the selection (the capture frame), the last selection that was not the
// whole screen, and the bottom toolbar's frame under the selection. All
// rectangles are in global coordinates (origin bottom left, y up, so
// QRectF::y() is the lower edge). Main thread.
class ScreenCaptureSceneFramesManager final : public SelectionViewFrameValidator {
 public:
  static constexpr double toolbarWidth = 630;
  static constexpr double toolbarHeight = 68;
  // The gap between the selection's lower edge and the toolbar's top edge.
  static constexpr double toolbarGap = 4;

  // With `isMocked`, mainFrame() is `mockedMainFrame` instead of the
  // selected screen's frame (for callers without a real screen).
  explicit ScreenCaptureSceneFramesManager(bool isMocked = false, QRectF mockedMainFrame = {});

  bool isMocked() const { return isMocked_; }
  const std::optional<Screen>& selectedScreen() const { return selectedScreen_; }
  void setSelectedScreen(std::optional<Screen> screen) { selectedScreen_ = std::move(screen); }

  // The stored frame when mocked, else the selected screen's frame; an
  // empty rectangle (and a logged error) while no screen is selected.
  QRectF mainFrame() const;

  const QRectF& captureFrame() const { return captureFrame_; }
  // Stores `frame`; the value it replaces becomes lastCaptureFrame() unless
  // it was the whole main frame.
  void setCaptureFrame(const QRectF& frame);
  const std::optional<QRectF>& lastCaptureFrame() const { return lastCaptureFrame_; }

  // 630 by 68 (or `size`, where the toolbar's controls stand in rows),
  // centred under the capture frame 4 points below it, moved sideways onto
  // the main frame; its height is not corrected.
  QRectF toolbarFrame(const QSizeF& size = {toolbarWidth, toolbarHeight}) const;

  // A rectangle that fits on the main frame ends wholly inside it; one wider
  // (taller) than the main frame starts at its left (lower) edge.
  QRectF validatedFrame(const QRectF& rect) const override;
  bool isValidFrame(const QRectF& rect) const override;

  QSizeF webcamSize() const { return {120, 120}; }

  // The pure geometry behind the members above, against any main frame.
  static QRectF toolbarFrame(const QRectF& captureFrame, const QRectF& mainFrame,
                             const QSizeF& size = {toolbarWidth, toolbarHeight});
  static QRectF validatedFrame(const QRectF& rect, const QRectF& mainFrame);
  static bool isValidFrame(const QRectF& rect, const QRectF& mainFrame);

 private:
  const bool isMocked_;
  QRectF mockedMainFrame_;
  std::optional<Screen> selectedScreen_;
  QRectF captureFrame_;
  std::optional<QRectF> lastCaptureFrame_;
};

}  // namespace kelvo
