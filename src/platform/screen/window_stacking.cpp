/*
 * Restacks X11 windows, either by configuring them directly or, for a managed window, by messaging
 * the window manager through the root. Direct restacking sorts the given ids by their current
 * place among the root's children, then moves them one at a time so their relative order survives.
 * xcb buffers requests, hence the flush that ends each batch.
 */
#include "platform/screen/window_stacking.h"

#include "platform/screen/desktop_layer.h"
#include "platform/screen/window_list.h"
#include "platform/screen/x11_connection.h"

#include <algorithm>

namespace kelvo::window_stacking {

namespace {

// The windows among `windows` that are children of the root, bottom-most
// first, with their place in `order`.
QList<std::pair<qsizetype, quint32>> inStackingOrder(const QList<quint32>& order, const QList<quint32>& windows) {
  QList<std::pair<qsizetype, quint32>> found;
  for (quint32 window : windows) {
    const qsizetype place = order.indexOf(window);
    // An id that is not in the root's stacking order has no place and is dropped.
    if (place >= 0) found.append({place, window});
  }
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace

void putBelow(const QList<quint32>& windows, quint32 sibling) {
  const auto x11 = X11Connection::shared();
  if (!x11->isConnected() || windows.isEmpty()) return;
  const QList<quint32> order = DesktopLayer::stackingOrder();
  const qsizetype siblingPlace = order.indexOf(sibling);
  if (siblingPlace < 0) return;
  xcb_connection_t* c = x11->connection();
  // Bottom-most first: each goes directly below the sibling, above the one
  // placed before it.
  for (const auto& [place, window] : inStackingOrder(order, windows)) {
    // With order 5, 9, 7, 8 and sibling 9, window 7 goes below 9 and then 8 does, giving 5, 7, 8,
    // 9; 5 is already below and is skipped.
    if (place < siblingPlace) continue;
    const uint32_t values[] = {sibling, XCB_STACK_MODE_BELOW};
    xcb_configure_window(c, window, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
  }
  xcb_flush(c);
}

void raise(const QList<quint32>& windows) {
  const auto x11 = X11Connection::shared();
  if (!x11->isConnected() || windows.isEmpty()) return;
  xcb_connection_t* c = x11->connection();
  // The window that was highest is raised last and so ends on top.
  for (const auto& [place, window] : inStackingOrder(DesktopLayer::stackingOrder(), windows)) {
    const uint32_t values[] = {XCB_STACK_MODE_ABOVE};
    xcb_configure_window(c, window, XCB_CONFIG_WINDOW_STACK_MODE, values);
  }
  xcb_flush(c);
}

void keepAbove(quint32 window) {
  const auto x11 = X11Connection::shared();
  if (!x11->isConnected() || !WindowList::hasWindowManager()) return;
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  // The event is sent to the root, so this field names the window meant.
  message.window = window;
  message.type = x11->atom("_NET_WM_STATE");
  message.data.data32[0] = 1;  // add
  message.data.data32[1] = x11->atom("_NET_WM_STATE_ABOVE");
  message.data.data32[3] = 1;  // an application asks
  xcb_send_event(x11->connection(), 0, x11->root(),
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&message));
  xcb_flush(x11->connection());
}

}  // namespace kelvo::window_stacking
