#include "platform/screen/pointer_grab.h"

#include "platform/logging/log.h"
#include "platform/screen/x11_connection.h"

#include <QPointer>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <chrono>

namespace kelvo {

namespace {

constexpr quint32 kEscapeKeysym = 0xff1b;
// The crosshair of the standard cursor font and its mask.
constexpr uint16_t kCrosshairGlyph = 34;

PointerGrab::Button buttonOf(uint8_t detail) {
  switch (detail) {
    case 1:
      return PointerGrab::Button::left;
    case 2:
      return PointerGrab::Button::middle;
    case 3:
      return PointerGrab::Button::right;
    default:
      return PointerGrab::Button::other;
  }
}

// Makes sure the server has handled every request sent so far.
void roundTrip(xcb_connection_t* c) { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }

}  // namespace

std::unique_ptr<PointerGrab> PointerGrab::start(std::chrono::milliseconds patience, QString* error) {
  auto connection = std::make_unique<X11Connection>();
  if (!connection->isConnected()) {
    if (error) *error = QStringLiteral("No connection to the X server");
    return nullptr;
  }
  std::unique_ptr<PointerGrab> grab(new PointerGrab(std::move(connection)));
  QString why;
  if (!grab->grab(patience, &why)) {
    if (error) *error = why;
    return nullptr;
  }
  return grab;
}

PointerGrab::PointerGrab(std::unique_ptr<X11Connection> connection) : connection_(std::move(connection)) {}

PointerGrab::~PointerGrab() { release(); }

bool PointerGrab::grab(std::chrono::milliseconds patience, QString* error) {
  xcb_connection_t* c = connection_->connection();
  const xcb_window_t root = connection_->root();

  const xcb_font_t font = xcb_generate_id(c);
  xcb_open_font(c, font, 6, "cursor");
  cursor_ = xcb_generate_id(c);
  xcb_create_glyph_cursor(c, cursor_, font, font, kCrosshairGlyph, kCrosshairGlyph + 1, 0, 0, 0, 0xffff, 0xffff,
                          0xffff);
  xcb_close_font(c, font);

  const auto deadline = std::chrono::steady_clock::now() + patience;
  auto retry = [&deadline] {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    QThread::msleep(25);
    return true;
  };

  const uint16_t mask = XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION;
  for (;;) {
    const auto reply = xcbReply(xcb_grab_pointer_reply(
        c,
        xcb_grab_pointer(c, 0, root, mask, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_WINDOW_NONE, cursor_,
                         XCB_CURRENT_TIME),
        nullptr));
    if (reply && reply->status == XCB_GRAB_STATUS_SUCCESS) break;
    if (!reply || reply->status != XCB_GRAB_STATUS_ALREADY_GRABBED || !retry()) {
      *error = !reply ? QStringLiteral("The X server did not answer the pointer grab")
                      : QStringLiteral("The pointer is held by another program (grab status %1)").arg(reply->status);
      return false;
    }
  }
  for (;;) {
    const auto reply = xcbReply(xcb_grab_keyboard_reply(
        c, xcb_grab_keyboard(c, 0, root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr));
    if (reply && reply->status == XCB_GRAB_STATUS_SUCCESS) break;
    if (!reply || reply->status != XCB_GRAB_STATUS_ALREADY_GRABBED || !retry()) {
      *error = !reply ? QStringLiteral("The X server did not answer the keyboard grab")
                      : QStringLiteral("The keyboard is held by another program (grab status %1)").arg(reply->status);
      xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
      roundTrip(c);
      return false;
    }
  }
  active_ = true;

  const xcb_setup_t* setup = xcb_get_setup(c);
  minKeycode_ = setup->min_keycode;
  const auto mapping = xcbReply(xcb_get_keyboard_mapping_reply(
      c, xcb_get_keyboard_mapping(c, setup->min_keycode, static_cast<uint8_t>(setup->max_keycode - setup->min_keycode + 1)),
      nullptr));
  if (mapping) {
    keysymsPerKeycode_ = mapping->keysyms_per_keycode;
    const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(mapping.get());
    const int count = xcb_get_keyboard_mapping_keysyms_length(mapping.get());
    keysyms_.reserve(count);
    for (int i = 0; i < count; ++i) keysyms_.append(keysyms[i]);
  }

  notifier_ = new QSocketNotifier(xcb_get_file_descriptor(c), QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &PointerGrab::readEvents);
  // Events that arrived with the replies above are already in xcb's queue.
  QTimer::singleShot(0, this, &PointerGrab::readEvents);
  return true;
}

void PointerGrab::release() {
  if (!active_) return;
  active_ = false;
  if (notifier_) notifier_->setEnabled(false);
  xcb_connection_t* c = connection_->connection();
  xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
  xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
  if (cursor_) xcb_free_cursor(c, cursor_);
  cursor_ = 0;
  roundTrip(c);
}

QPoint PointerGrab::pointerPosition() const {
  xcb_connection_t* c = connection_->connection();
  const auto reply = xcbReply(xcb_query_pointer_reply(c, xcb_query_pointer(c, connection_->root()), nullptr));
  if (active_) QTimer::singleShot(0, this, &PointerGrab::readEvents);
  if (!reply) return {};
  return {reply->root_x, reply->root_y};
}

void PointerGrab::readEvents() {
  xcb_connection_t* c = connection_->connection();
  // A handler may release the grab or destroy this object: both end the loop.
  const QPointer<PointerGrab> self(this);
  while (self && active_) {
    xcb_generic_event_t* raw = xcb_poll_for_event(c);
    if (!raw) break;
    const auto event = xcbReply(raw);
    switch (event->response_type & 0x7f) {
      case XCB_MOTION_NOTIFY: {
        const auto* motion = reinterpret_cast<const xcb_motion_notify_event_t*>(event.get());
        emit pointerMoved(QPoint(motion->root_x, motion->root_y));
        break;
      }
      case XCB_BUTTON_PRESS: {
        const auto* press = reinterpret_cast<const xcb_button_press_event_t*>(event.get());
        emit buttonPressed(QPoint(press->root_x, press->root_y), buttonOf(press->detail));
        break;
      }
      case XCB_BUTTON_RELEASE: {
        const auto* release = reinterpret_cast<const xcb_button_release_event_t*>(event.get());
        emit buttonReleased(QPoint(release->root_x, release->root_y), buttonOf(release->detail));
        break;
      }
      case XCB_KEY_PRESS: {
        const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event.get());
        const qsizetype index = static_cast<qsizetype>(key->detail - minKeycode_) * keysymsPerKeycode_;
        const quint32 keysym = index >= 0 && index < keysyms_.size() ? keysyms_[index] : 0;
        if (keysym == kEscapeKeysym) {
          emit escapePressed();
        } else {
          emit keyPressed(keysym);
        }
        break;
      }
      default:
        break;
    }
  }
  if (self && active_ && xcb_connection_has_error(c) != 0) {
    Log::error(QStringLiteral("The X server connection of the pointer grab broke"));
    active_ = false;
    if (notifier_) notifier_->setEnabled(false);
    emit escapePressed();
  }
}

}  // namespace kelvo
