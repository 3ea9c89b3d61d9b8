#pragma once

#include <QString>

namespace kelvo {

// The characters (user-perceived characters, so an accented letter or an
// emoji counts once) of `text` from `from` up to, not including, `to`.
// `from` is clamped to 0..n; `to` below 0 counts as 0 and above n as n; an
// end before the start gives the empty text.
QString substring(const QString& text, qsizetype from, qsizetype to);

}  // namespace kelvo
