#pragma once

#include <QString>

namespace kelvo {

// The minutes-and-seconds text of a count of seconds.
class TimerFormatter {
 public:
  // "%02d:%02d" of the whole minutes and the remaining seconds: 59 -> 00:59,
  // 61 -> 01:01. Minutes are not limited to two digits (6000 -> 100:00).
  static QString format(qint64 seconds);
};

}  // namespace kelvo
