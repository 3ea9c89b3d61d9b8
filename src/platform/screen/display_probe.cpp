/*
 * Tests an X display by opening a connection and closing it again.
 */
#include "platform/screen/display_probe.h"

#include <xcb/xcb.h>

namespace kelvo {

bool x11DisplayReachable(const QByteArray& displayName) {
  xcb_connection_t* connection = xcb_connect(displayName.isEmpty() ? nullptr : displayName.constData(), nullptr);
  const bool reachable = connection && xcb_connection_has_error(connection) == 0;
  // A connection in the error state must be disconnected too.
  if (connection) xcb_disconnect(connection);
  return reachable;
}

}  // namespace kelvo
