#pragma once

class QWidget;

namespace kelvo {

class SelectionView;

// Where the webcam overlay puts its view: above the selection drawing of the
// selection window, which also hosts the webcam's resize knobs. Main thread.
class WebcamSourceView {
 public:
  virtual ~WebcamSourceView() = default;

  // Adds the view above the frozen image and below the dimming; it becomes a
  // child of the selection view.
  virtual void addWebcamView(QWidget* view) = 0;
  // The selection view, whose selectionRect() places the webcam; none once
  // the window is gone.
  virtual SelectionView* selectionView() const = 0;
};

}  // namespace kelvo
