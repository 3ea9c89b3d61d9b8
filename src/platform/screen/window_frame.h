#pragma once

#include <QMargins>

#include <chrono>
#include <optional>

namespace kelvo {

// The frame a window manager puts around a top-level window, known before
// the window is mapped, so that the program can place the window where its
// frame is to stand rather than move it once it is framed.
class WindowFrame {
 public:
  WindowFrame() = delete;

  // How long the window manager is given to answer; it answers within a
  // round trip when it runs at all.
  static constexpr std::chrono::milliseconds answerTime{1000};

  // The margins the window manager will frame the created, unmapped
  // top-level window `window` (an X id, QWidget::winId()) with, as it
  // estimates them from the window's type and hints when asked
  // (_NET_REQUEST_FRAME_EXTENTS, answered in _NET_FRAME_EXTENTS). None
  // without a window manager, with one that takes no such request, or when
  // it gave no answer in time. Waits for the answer on a connection of its
  // own. Any thread.
  static std::optional<QMargins> extentsBeforeMapping(quint32 window,
                                                      std::chrono::milliseconds patience = answerTime);
};

}  // namespace kelvo
