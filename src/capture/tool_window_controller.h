#pragma once

#include "platform/screen/screen_provider.h"

#include <QRectF>
#include <QRegion>
#include <QWidget>

#include <functional>
#include <memory>

namespace kelvo {

// The common recipe of the small tool windows around a selection: a
// frameless, translucent window without shadow outside the window manager,
// placed in global coordinates, holding one view controller as its
// content. The window does not take the keyboard when shown. Where no
// compositor runs (transparent pixels would show black), the window is cut
// to the shape its content gives. Stacking among the session's windows is
// left to the capture scene. Main thread.
class FadedOutWindowUnmapper;
class FadingView;

class ToolWindowController {
 public:
  // The window's part that shows: in its own coordinates.
  using Shape = std::function<QRegion()>;

  // Takes the window (made by the caller, for its class) and puts `content`
  // into it, filling it.
  ToolWindowController(std::unique_ptr<QWidget> window, QWidget* content, std::shared_ptr<ScreenProvider> screens,
                       Shape shape);
  virtual ~ToolWindowController();
  ToolWindowController(const ToolWindowController&) = delete;
  ToolWindowController& operator=(const ToolWindowController&) = delete;

  // The top-level window, for stacking and inspection.
  QWidget* window() const { return window_.get(); }
  QWidget* contentView() const { return content_; }

  // The frame last set, in global coordinates; zero until the first one.
  QRectF frame() const { return frame_; }
  // Moves the window to the frame (global coordinates) at once.
  void setFrame(const QRectF& frame);

  // Shows the window and brings it to the front of its level's windows.
  void showWindow();
  void close();

  // Takes the window off the screen while `view` is faded out (see
  // FadedOutWindowUnmapper).
  void unmapWhenFadedOut(FadingView& view);

  // Cuts the window to its content's shape again (where no compositor
  // runs); the content calls it when what it shows changes.
  void refreshShape();

 protected:
  ScreenProvider& screens() const { return *screens_; }
  // Records the frame without moving the window (an animated move does
  // that itself).
  void storeFrame(const QRectF& frame) { frame_ = frame; }

 private:
  class ShapeWatcher;

  std::unique_ptr<QWidget> window_;
  QWidget* content_;
  std::shared_ptr<ScreenProvider> screens_;
  Shape shape_;
  bool composited_;
  QRectF frame_;
  ShapeWatcher* watcher_ = nullptr;
  FadedOutWindowUnmapper* unmapper_ = nullptr;
};

// The window flags and attributes of a tool window, set on `window`.
void applyToolWindowRecipe(QWidget& window);

}  // namespace kelvo
