/*
 * Turns a signed duration in seconds into text, giving none for values that are not finite or too
 * large.
 */
#include "core/time_string_formatter.h"

#include <cmath>
#include <limits>

namespace kelvo {

std::optional<QString> TimeStringFormatter::string(double seconds) const {
  if (!std::isfinite(seconds)) return std::nullopt;
  // Rounding before the split carries into the minutes: 59.6 gives "01:00", and -0.4 gives "00:00"
  // without a sign.
  const double rounded = std::round(std::fabs(seconds));
  if (rounded > static_cast<double>(std::numeric_limits<qint64>::max() / 2)) return std::nullopt;
  const auto total = static_cast<qint64>(rounded);
  const QString text = QStringLiteral("%1:%2")
                           .arg(total / 60, 2, 10, QLatin1Char('0'))
                           .arg(total % 60, 2, 10, QLatin1Char('0'));
  return seconds < 0 && total > 0 ? QStringLiteral("-") + text : text;
}

}  // namespace kelvo
