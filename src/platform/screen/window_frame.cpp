#include "platform/screen/window_frame.h"

#include "platform/screen/x11_connection.h"

#include <QElapsedTimer>
#include <QList>

#include <poll.h>

namespace kelvo {

namespace {

// The 32-bit items of a property, none when it is unset or of another format.
QList<quint32> cardinals(const X11Connection& x11, xcb_window_t window, xcb_atom_t property, uint32_t length) {
  xcb_connection_t* c = x11.connection();
  const auto reply = xcbReply(
      xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, length), nullptr));
  QList<quint32> items;
  if (!reply || reply->format != 32) return items;
  const auto* values = static_cast<const quint32*>(xcb_get_property_value(reply.get()));
  const int count = xcb_get_property_value_length(reply.get()) / 4;
  for (int i = 0; i < count; ++i) items.append(values[i]);
  return items;
}

// Whether an EWMH window manager runs and takes the request.
bool takesFrameRequests(const X11Connection& x11) {
  const QList<quint32> check = cardinals(x11, x11.root(), x11.atom("_NET_SUPPORTING_WM_CHECK"), 1);
  if (check.isEmpty() || check.first() == XCB_WINDOW_NONE) return false;
  return cardinals(x11, x11.root(), x11.atom("_NET_SUPPORTED"), 4096).contains(x11.atom("_NET_REQUEST_FRAME_EXTENTS"));
}

std::optional<QMargins> margins(const QList<quint32>& extents) {
  if (extents.size() != 4) return std::nullopt;
  // Left, right, top, bottom.
  return QMargins(int(extents[0]), int(extents[2]), int(extents[1]), int(extents[3]));
}

}  // namespace

std::optional<QMargins> WindowFrame::extentsBeforeMapping(quint32 window, std::chrono::milliseconds patience) {
  // A connection of its own: the events it waits for are nobody else's.
  X11Connection x11;
  if (!x11.isConnected() || window == XCB_WINDOW_NONE || !takesFrameRequests(x11)) return std::nullopt;
  xcb_connection_t* c = x11.connection();
  const xcb_atom_t extents = x11.atom("_NET_FRAME_EXTENTS");

  // Told of the window's property changes before the request goes: the
  // server handles this connection's requests in order.
  const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &mask);
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = window;
  message.type = x11.atom("_NET_REQUEST_FRAME_EXTENTS");
  xcb_send_event(c, 0, x11.root(), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&message));
  xcb_flush(c);

  QElapsedTimer waited;
  waited.start();
  bool answered = false;
  while (!answered && xcb_connection_has_error(c) == 0) {
    while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
      if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
        const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        answered = answered || (change->window == window && change->atom == extents);
      }
      std::free(event);
    }
    const qint64 left = patience.count() - waited.elapsed();
    if (answered || left <= 0) break;
    pollfd ready{xcb_get_file_descriptor(c), POLLIN, 0};
    ::poll(&ready, 1, int(left));
  }
  if (!answered) return std::nullopt;
  return margins(cardinals(x11, window, extents, 4));
}

}  // namespace kelvo
