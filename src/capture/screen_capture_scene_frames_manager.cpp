#include "capture/screen_capture_scene_frames_manager.h"

#include "platform/logging/log.h"

namespace kelvo {

namespace {

// One axis of validatedFrame: the start of a span of `length` at `start`
// placed on [low, high]. A span that starts before the screen is moved to
// its start; one that ends past the screen is moved back by its overflow,
// counted from where it was given. A span longer than the screen is thus
// shifted by its overflow at the far edge and stays partly outside.
double validatedStart(double start, double length, double low, double high) {
  const double moved = start < low ? low : start;
  const double overflow = high - (start + length);
  return overflow < 0 ? moved + overflow : moved;
}

}  // namespace

ScreenCaptureSceneFramesManager::ScreenCaptureSceneFramesManager(bool isMocked, QRectF mockedMainFrame)
    : isMocked_(isMocked), mockedMainFrame_(mockedMainFrame) {}

QRectF ScreenCaptureSceneFramesManager::mainFrame() const {
  if (isMocked_) return mockedMainFrame_;
  if (!selectedScreen_) {
    Log::error(QStringLiteral("The selection's main frame was read before its screen was chosen"));
    return {};
  }
  return selectedScreen_->frame;
}

void ScreenCaptureSceneFramesManager::setCaptureFrame(const QRectF& frame) {
  if (captureFrame_ != mainFrame()) lastCaptureFrame_ = captureFrame_;
  captureFrame_ = frame;
}

QRectF ScreenCaptureSceneFramesManager::toolbarFrame(const QSizeF& size) const {
  return toolbarFrame(captureFrame_, mainFrame(), size);
}

QRectF ScreenCaptureSceneFramesManager::validatedFrame(const QRectF& rect) const {
  return validatedFrame(rect, mainFrame());
}

bool ScreenCaptureSceneFramesManager::isValidFrame(const QRectF& rect) const { return isValidFrame(rect, mainFrame()); }

QRectF ScreenCaptureSceneFramesManager::toolbarFrame(const QRectF& captureFrame, const QRectF& mainFrame,
                                                      const QSizeF& size) {
  double x = captureFrame.center().x() - size.width() / 2;
  const double y = captureFrame.y() - size.height() - toolbarGap;
  const double mainMaxX = mainFrame.x() + mainFrame.width();
  if (x < mainFrame.x()) {
    x = mainFrame.x();
  } else if (x + size.width() > mainMaxX) {
    x = mainMaxX - size.width();
  }
  return {x, y, size.width(), size.height()};
}

QRectF ScreenCaptureSceneFramesManager::validatedFrame(const QRectF& rect, const QRectF& mainFrame) {
  const double x = validatedStart(rect.x(), rect.width(), mainFrame.x(), mainFrame.x() + mainFrame.width());
  const double y = validatedStart(rect.y(), rect.height(), mainFrame.y(), mainFrame.y() + mainFrame.height());
  return {x, y, rect.width(), rect.height()};
}

bool ScreenCaptureSceneFramesManager::isValidFrame(const QRectF& rect, const QRectF& mainFrame) {
  return mainFrame.x() <= rect.x() && rect.x() + rect.width() <= mainFrame.x() + mainFrame.width() &&
         mainFrame.y() <= rect.y() && rect.y() + rect.height() <= mainFrame.y() + mainFrame.height();
}

}  // namespace kelvo
