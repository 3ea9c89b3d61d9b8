#pragma once

#include <QString>

#include <optional>

namespace kelvo {

// Formats a duration as positional minutes and seconds padded with zeros:
// 65 s is "01:05", 5 s "00:05", an hour and a half "90:00". Seconds are
// rounded to the nearest whole second.
class TimeStringFormatter {
 public:
  // None for a duration that is not a finite number.
  std::optional<QString> string(double seconds) const;
};

}  // namespace kelvo
