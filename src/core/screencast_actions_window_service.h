#pragma once

class QWidget;

namespace kelvo {

// Builds the after-recording actions window, where the user picks what
// happens to every finished recording. Container key
// `screencastActionsWindowService`. Main thread.
class ScreencastActionsWindowService {
 public:
  virtual ~ScreencastActionsWindowService() = default;

  // A new top-level window, not yet shown, that deletes itself once closed;
  // every change in it is stored at once.
  virtual QWidget* assembleScreencastActionsWindow() = 0;
};

}  // namespace kelvo
