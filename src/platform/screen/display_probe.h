#pragma once

#include <QByteArray>

namespace kelvo {

// Whether an X server accepts a connection on `displayName` ($DISPLAY when
// empty). Needs no application object: it runs before Qt opens the display.
bool x11DisplayReachable(const QByteArray& displayName);

}  // namespace kelvo
