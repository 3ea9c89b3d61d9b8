#pragma once

#include <QColor>

namespace kelvo {

// The one shared green: the result button of a capture toolbar after a
// successful action, and the highlight of a selected area while recording.
inline const QColor& accentGreen() {
  static const QColor green(0x34, 0xC7, 0x59);
  return green;
}

}  // namespace kelvo
