#pragma once

#include "platform/container/container.h"
#include "platform/screen/screen.h"
#include "platform/screen/screen_coordinates.h"

#include <QImage>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <memory>

namespace kelvo {

class ScreenProvider;
class SelectionView;

// The frameless window that covers one whole screen during a capture
// session, with a SelectionView as its content. It bypasses the window
// manager; the scene stacks it by its level. Without a compositor it is
// opaque and its view shows the screen as it was when it appeared. Main
// thread.
class SelectionWindow final : public QWidget {
  Q_OBJECT

 public:
  SelectionWindow(const Screen& screen, int level, ScreenCoordinates coordinates,
                  Container& container = Container::shared());
  ~SelectionWindow() override;

  SelectionView* selectionView() const { return view_; }
  const Screen& screen() const { return screen_; }

  // The window's frame in global coordinates.
  const QRectF& frame() const { return frame_; }
  void setFrame(const QRectF& frame);
  // Between the window's own y-up coordinates and global ones.
  QRectF convertToScreen(const QRectF& rect) const { return rect.translated(frame_.topLeft()); }
  QRectF convertFromScreen(const QRectF& rect) const { return rect.translated(-frame_.topLeft()); }

  int level() const { return level_; }
  void setLevel(int level) { level_ = level; }

  // Whether clicks go through the window to what lies beneath it.
  bool ignoresMouseEvents() const { return ignoresMouseEvents_; }
  void setIgnoresMouseEvents(bool ignores);

  // While set, the selection is cut out of the window (X shape), so what is
  // recorded there is the real screen; the mouse circle stays in.
  bool cutsOutSelection() const { return cutsOutSelection_; }
  void setCutsOutSelection(bool cuts);
  // The cut-out follows the selection and the mouse circle.
  void refreshShape();

  // Keys this window is given go to `target` while it shows.
  void setKeyTarget(QWidget* target) { keyTarget_ = target; }

 private:
  Screen screen_;
  ScreenCoordinates coordinates_;
  QRectF frame_;
  int level_;
  bool ignoresMouseEvents_ = false;
  bool cutsOutSelection_ = false;
  SelectionView* view_;
  QPointer<QWidget> keyTarget_;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;
};

// Makes the selection window of a screen.
class SelectionWindowControllerAssembler {
 public:
  struct Made {
    std::unique_ptr<SelectionWindow> window;
    SelectionView* view = nullptr;
  };

  // `backdrop`: the screen's picture for a desktop without a compositor;
  // when none is given the screen is grabbed now, before the window shows.
  // With a compositor the window is translucent and has no backdrop.
  static Made makeWindow(const Screen& screen, int level, const QImage& backdrop = QImage(),
                         std::shared_ptr<ScreenProvider> screens = nullptr, Container& container = Container::shared());
};

}  // namespace kelvo
