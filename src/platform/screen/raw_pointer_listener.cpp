/*
 * Turns XInput raw events into pointerEvent signals that carry the pointer position and held
 * buttons. start() opens a private connection, select() checks the extension and subscribes on the
 * root window, and a socket notifier then runs readEvents() from the main loop. Each accepted
 * event costs one round trip to the server, for the pointer query. When the connection breaks, the
 * listener logs it and goes quiet; it does not connect again.
 */
#include "platform/screen/raw_pointer_listener.h"

#include "platform/logging/log.h"
#include "platform/screen/x11_connection.h"

#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <xcb/xinput.h>

namespace kelvo {

namespace {

// Maps the server's state mask to the signal's own bits: left and right held together give 1 | 4 =
// 5. Modifier keys and higher buttons share that mask and are dropped.
int heldButtons(uint16_t mask) {
  int buttons = 0;
  if (mask & XCB_BUTTON_MASK_1) buttons |= 1;
  if (mask & XCB_BUTTON_MASK_2) buttons |= 2;
  if (mask & XCB_BUTTON_MASK_3) buttons |= 4;
  return buttons;
}

}  // namespace

std::unique_ptr<RawPointerListener> RawPointerListener::start() {
  auto connection = std::make_unique<X11Connection>();
  if (!connection->isConnected()) {
    Log::error(QStringLiteral("Can't watch the mouse: no connection to the X server"));
    return nullptr;
  }
  std::unique_ptr<RawPointerListener> listener(new RawPointerListener(std::move(connection)));
  // On failure the half-built listener is destroyed here and closes its connection with it.
  if (!listener->select()) return nullptr;
  return listener;
}

RawPointerListener::RawPointerListener(std::unique_ptr<X11Connection> connection)
    : connection_(std::move(connection)) {}

RawPointerListener::~RawPointerListener() = default;

// Asks over the shared connection, so it needs no listener. The selection is owned by a window as
// long as a compositing manager holds it, so an owner other than none means yes.
bool RawPointerListener::compositorIsRunning() {
  const std::shared_ptr<X11Connection> shared = X11Connection::shared();
  if (!shared || !shared->isConnected()) return false;
  const xcb_atom_t atom = shared->atom("_NET_WM_CM_S0");
  if (atom == XCB_ATOM_NONE) return false;
  xcb_connection_t* c = shared->connection();
  const auto reply = xcbReply(xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom), nullptr));
  return reply && reply->owner != XCB_WINDOW_NONE;
}

bool RawPointerListener::select() {
  xcb_connection_t* c = connection_->connection();
  const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_input_id);
  if (!extension || !extension->present) {
    Log::error(QStringLiteral("Can't watch the mouse: the X server has no XInput extension"));
    return false;
  }
  // Kept because generic events name their extension by this opcode; readEvents() compares against
  // it.
  xinputOpcode_ = extension->major_opcode;
  // Raw events reach a client of XInput 2.1 or later also while another
  // client holds the pointer (a window manager's menu, a title bar being
  // dragged); one of 2.0 would miss them then.
  const auto version = xcbReply(xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr));
  if (!version || version->major_version < 2) {
    Log::error(QStringLiteral("Can't watch the mouse: the X server has no XInput 2"));
    return false;
  }

  // The request expects the mask words directly behind the head, so the two members must stay
  // adjacent and in this order. mask_len counts 4-byte words, here one.
  struct {
    xcb_input_event_mask_t head;
    uint32_t mask;
  } mask{};
  mask.head.deviceid = XCB_INPUT_DEVICE_ALL_MASTER;
  mask.head.mask_len = 1;
  mask.mask = XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE |
              XCB_INPUT_XI_EVENT_MASK_RAW_MOTION;
  // The checked form waits for the server's verdict, so a refusal shows here and start() can
  // return null.
  const xcb_void_cookie_t cookie = xcb_input_xi_select_events_checked(c, connection_->root(), 1, &mask.head);
  if (xcb_generic_error_t* error = xcb_request_check(c, cookie)) {
    Log::error(QStringLiteral("Can't watch the mouse: the X server refused the raw events (error %1)")
                   .arg(error->error_code));
    std::free(error);
    return false;
  }
  notifier_ = new QSocketNotifier(xcb_get_file_descriptor(c), QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &RawPointerListener::readEvents);
  // While waiting for the reply above, XCB may already have read events into its own queue. The
  // socket would then not turn readable for them, so the queue is read once from the main loop,
  // after the caller could connect to the signal.
  QTimer::singleShot(0, this, &RawPointerListener::readEvents);
  return true;
}

// Drains XCB's queue until it is empty. The pointer query inside the loop can pull further events
// off the socket, and these would wait unnoticed if only one event were handled per activation.
void RawPointerListener::readEvents() {
  xcb_connection_t* c = connection_->connection();
  // A slot of pointerEvent may delete this listener, and the connection with it. The guard is
  // tested before each further use of either.
  const QPointer<RawPointerListener> self(this);
  while (self) {
    xcb_generic_event_t* raw = xcb_poll_for_event(c);
    if (!raw) break;
    const auto event = xcbReply(raw);
    // The top bit only marks events sent by another client, so it is masked off before the type is
    // compared.
    if ((event->response_type & 0x7f) != XCB_GE_GENERIC) continue;
    const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event.get());
    if (generic->extension != xinputOpcode_) continue;
    Kind kind;
    switch (generic->event_type) {
      case XCB_INPUT_RAW_BUTTON_PRESS:
        kind = Kind::buttonPress;
        break;
      case XCB_INPUT_RAW_BUTTON_RELEASE:
        kind = Kind::buttonRelease;
        break;
      case XCB_INPUT_RAW_MOTION:
        kind = Kind::motion;
        break;
      default:
        continue;
    }
    // Press, release and motion raw events share one layout in XCB, so the press type reads all
    // three.
    const auto* rawEvent = reinterpret_cast<const xcb_input_raw_button_press_event_t*>(event.get());
    const int button = kind == Kind::motion ? 0 : static_cast<int>(rawEvent->detail);
    const auto pointer =
        xcbReply(xcb_query_pointer_reply(c, xcb_query_pointer(c, connection_->root()), nullptr));
    if (!pointer) continue;
    // The query answers after the event was handled: a press shows its
    // button held, a release no more.
    emit pointerEvent(kind, button, heldButtons(pointer->mask), QPoint(pointer->root_x, pointer->root_y),
                      rawEvent->time);
  }
  if (self && xcb_connection_has_error(c) != 0) {
    Log::error(QStringLiteral("The X server connection of the mouse watcher broke"));
    // The socket of a broken connection stays readable, so an enabled notifier would fire without
    // end.
    if (notifier_) notifier_->setEnabled(false);
  }
}

}  // namespace kelvo
