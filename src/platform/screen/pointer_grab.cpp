/*
 * Grabs the pointer and the keyboard over an X connection of its own and passes their events on as
 * signals. start() makes the first attempt; if another client holds either device, a timer calls
 * retry() until both are held or the deadline passes. becomeActive() then loads the key map and
 * has readEvents() called whenever the socket has data. release() ends it all, whether called from
 * outside, by the destructor, after a failed retry or when the connection breaks.
 */
#include "platform/screen/pointer_grab.h"

#include "platform/hotkeys/hot_key_grabber.h"
#include "platform/logging/log.h"
#include "platform/screen/x11_connection.h"

#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <chrono>

#include <sys/socket.h>

namespace kelvo {

namespace {

constexpr quint32 kEscapeKeysym = 0xff1b;
// The crosshair of the standard cursor font and its mask.
constexpr uint16_t kCrosshairGlyph = 34;
// How often a grab held by someone else is asked for again.
constexpr std::chrono::milliseconds kRetryInterval(25);

// The core protocol counts buttons from 1; the scroll wheel arrives as buttons 4 and 5 and so
// becomes other.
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

// Null means failure, with the reason in `error` if given. An object may still be waiting for its
// grab: it then reports through grabbed() or failed(), which needs a running event loop for the
// timer.
std::unique_ptr<PointerGrab> PointerGrab::start(std::chrono::milliseconds patience, QString* error) {
  auto connection = std::make_unique<X11Connection>();
  if (!connection->isConnected()) {
    if (error) *error = QStringLiteral("No connection to the X server");
    return nullptr;
  }
  std::unique_ptr<PointerGrab> grab(new PointerGrab(std::move(connection), patience));
  QString why;
  switch (grab->attempt(&why)) {
    case Attempt::held:
      grab->becomeActive();
      break;
    case Attempt::busy:
      grab->retryTimer_->start();
      break;
    case Attempt::failed:
      if (error) *error = why;
      return nullptr;
  }
  return grab;
}

PointerGrab::PointerGrab(std::unique_ptr<X11Connection> connection, std::chrono::milliseconds patience)
    : connection_(std::move(connection)),
      retryTimer_(new QTimer(this)),
      patience_(patience),
      deadline_(std::chrono::steady_clock::now() + patience),
      started_(std::chrono::steady_clock::now()) {
  xcb_connection_t* c = connection_->connection();
  const xcb_font_t font = xcb_generate_id(c);
  xcb_open_font(c, font, 6, "cursor");
  cursor_ = xcb_generate_id(c);
  // In the cursor font each shape is followed by its mask, hence the + 1. The colours are black on
  // white.
  xcb_create_glyph_cursor(c, cursor_, font, font, kCrosshairGlyph, kCrosshairGlyph + 1, 0, 0, 0, 0xffff, 0xffff,
                          0xffff);
  // The cursor does not need the font any more once it is created.
  xcb_close_font(c, font);
  retryTimer_->setInterval(kRetryInterval);
  connect(retryTimer_, &QTimer::timeout, this, &PointerGrab::retry);
}

PointerGrab::~PointerGrab() { release(); }

// Asks only for what is not held yet, so a retry after a busy keyboard keeps the pointer it
// already has. After a failure one of the two may still be held, and the caller has to release it.
// `error` must not be null.
PointerGrab::Attempt PointerGrab::attempt(QString* error) {
  xcb_connection_t* c = connection_->connection();
  const xcb_window_t root = connection_->root();
  if (!pointerHeld_) {
    const uint16_t mask = XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION;
    // The grab is on the root window without owner events, so events are reported relative to the
    // root; the asynchronous modes keep them flowing.
    const auto reply = xcbReply(xcb_grab_pointer_reply(
        c,
        xcb_grab_pointer(c, 0, root, mask, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_WINDOW_NONE, cursor_,
                         XCB_CURRENT_TIME),
        nullptr));
    if (!reply) {
      *error = QStringLiteral("The X server did not answer the pointer grab");
      return Attempt::failed;
    }
    // This status is the one treated as passing; any other refusal ends the attempt for good.
    if (reply->status == XCB_GRAB_STATUS_ALREADY_GRABBED) {
      *error = QStringLiteral("The pointer is held by another program (grab status %1)").arg(reply->status);
      return Attempt::busy;
    }
    if (reply->status != XCB_GRAB_STATUS_SUCCESS) {
      *error = QStringLiteral("The X server refused the pointer grab (grab status %1)").arg(reply->status);
      return Attempt::failed;
    }
    pointerHeld_ = true;
  }
  if (!keyboardHeld_) {
    const auto reply = xcbReply(xcb_grab_keyboard_reply(
        c, xcb_grab_keyboard(c, 0, root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr));
    if (!reply) {
      *error = QStringLiteral("The X server did not answer the keyboard grab");
      return Attempt::failed;
    }
    if (reply->status == XCB_GRAB_STATUS_ALREADY_GRABBED) {
      *error = QStringLiteral("The keyboard is held by another program (grab status %1)").arg(reply->status);
      return Attempt::busy;
    }
    if (reply->status != XCB_GRAB_STATUS_SUCCESS) {
      *error = QStringLiteral("The X server refused the keyboard grab (grab status %1)").arg(reply->status);
      return Attempt::failed;
    }
    keyboardHeld_ = true;
  }
  return Attempt::held;
}

void PointerGrab::retry() {
  if (released_) return;
  // The shortcut that opened the selection holds the keyboard until its key
  // is let go, however long that is: only other programs run out of time.
  if (HotKeyGrabber::shared().isKeyDown()) {
    const auto now = std::chrono::steady_clock::now();
    // Logged once, though the timer comes by every 25 ms.
    if (!heldPastPatienceLogged_ && now - started_ >= patience_) {
      heldPastPatienceLogged_ = true;
      Log::info(QStringLiteral("The shortcut's keys are held past %1 ms: the grab waits until they are let go")
                    .arg(patience_.count()));
    }
    // The deadline moves along while the key is down. With a patience of 500 ms and a key held for
    // 2 s, other programs have until about 2.5 s after the start.
    deadline_ = now + patience_;
  }
  QString why;
  switch (attempt(&why)) {
    case Attempt::held:
      retryTimer_->stop();
      becomeActive();
      emit grabbed();
      return;
    case Attempt::busy:
      // The timer is still running and brings the next attempt.
      if (std::chrono::steady_clock::now() < deadline_) return;
      break;
    case Attempt::failed:
      break;
  }
  // Released before the signal, so a handler finds the devices free.
  release();
  emit failed(why);
}

void PointerGrab::becomeActive() {
  xcb_connection_t* c = connection_->connection();
  const xcb_setup_t* setup = xcb_get_setup(c);
  minKeycode_ = setup->min_keycode;
  // The count includes both ends: keycodes 8 to 255 make 248. Without a reply the table stays
  // empty and key presses report keysym 0.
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
}

// Runs once; later calls return at the flag, so the destructor may follow an explicit release.
void PointerGrab::release() {
  if (released_) return;
  released_ = true;
  retryTimer_->stop();
  if (notifier_) notifier_->setEnabled(false);
  xcb_connection_t* c = connection_->connection();
  if (keyboardHeld_) xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
  if (pointerHeld_) xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
  keyboardHeld_ = false;
  pointerHeld_ = false;
  if (cursor_) xcb_free_cursor(c, cursor_);
  cursor_ = 0;
  // Waits until the server has handled the ungrabs, so that whoever grabs next does not find them
  // still in place.
  if (xcb_connection_has_error(c) == 0) roundTrip(c);
}

// Shuts the socket down but leaves the descriptor to xcb, which then finds the connection broken;
// readEvents() reports that as a lost connection.
void PointerGrab::breakConnection() {
  ::shutdown(xcb_get_file_descriptor(connection_->connection()), SHUT_RDWR);
}

QPoint PointerGrab::pointerPosition() const {
  xcb_connection_t* c = connection_->connection();
  const auto reply = xcbReply(xcb_query_pointer_reply(c, xcb_query_pointer(c, connection_->root()), nullptr));
  // While waiting for the reply xcb may read events into its own queue, where the socket notifier
  // does not see them.
  if (isActive()) QTimer::singleShot(0, this, &PointerGrab::readEvents);
  if (!reply) return {};
  return {reply->root_x, reply->root_y};
}

void PointerGrab::readEvents() {
  xcb_connection_t* c = connection_->connection();
  // A handler may release the grab or destroy this object: both end the loop.
  const QPointer<PointerGrab> self(this);
  // `self` comes first: after destruction no member may be touched.
  while (self && isActive()) {
    xcb_generic_event_t* raw = xcb_poll_for_event(c);
    // Null stands for an empty queue as well as for a broken connection; the check after the loop
    // tells them apart.
    if (!raw) break;
    const auto event = xcbReply(raw);
    // The top bit only marks events sent by another client.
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
        // Each keycode has a row of keysyms and the first is taken, whatever modifiers are down.
        // With a minimum of 8 and 7 keysyms a row, keycode 9 gives index 7.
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
  // `c` belongs to this object, so it is used only once `self` is known to be alive.
  if (self && isActive() && xcb_connection_has_error(c) != 0) {
    const QString why = QStringLiteral("The X server connection of the pointer grab broke (error %1)")
                            .arg(xcb_connection_has_error(c));
    Log::error(why);
    release();
    emit connectionLost(why);
  }
}

}  // namespace kelvo
