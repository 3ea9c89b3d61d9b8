#pragma once

namespace kelvo {

// A view that can circle the mouse while a button is held during a
// recording; the recorder turns it on or off. Main thread.
class MouseHighligtherView {
 public:
  virtual ~MouseHighligtherView() = default;

  virtual void setNeedHiglightMouseDuringRecording(bool need) = 0;
};

}  // namespace kelvo
