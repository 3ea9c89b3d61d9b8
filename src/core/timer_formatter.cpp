/*
 * Splits a count of seconds by integer division and pads both parts with zeros.
 */
#include "core/timer_formatter.h"

namespace kelvo {

QString TimerFormatter::format(qint64 seconds) {
  const qint64 minutes = seconds / 60;
  const qint64 rest = seconds - minutes * 60;
  return QString::asprintf("%02lld:%02lld", static_cast<long long>(minutes), static_cast<long long>(rest));
}

}  // namespace kelvo
