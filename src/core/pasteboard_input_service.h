#pragma once

namespace kelvo {

// Pastes into the capture list. Container key `pasteboardInputService`.
class PasteboardInputService {
 public:
  virtual ~PasteboardInputService() = default;
  // Turns every file and image on the clipboard into a capture. Main thread.
  virtual void paste() = 0;
};

}  // namespace kelvo
