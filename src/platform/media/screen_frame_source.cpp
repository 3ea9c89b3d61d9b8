/*
 * Records a rectangle of the X11 root window at a fixed rate and hands each picture, stamped with
 * its time, to a handler. start() opens the X connections and then the thread, so while frames
 * flow the grabber and the pointer are used by that thread alone. run() grabs, draws the pointer
 * in, delivers and sleeps until the next slot. stop() clears the flag the loop looks at and joins
 * the thread.
 */
#include "platform/media/screen_frame_source.h"

#include "platform/dispatch/dispatch_labels.h"
#include "platform/screen/screen_grabber.h"

#include <QPainter>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <pthread.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

namespace kelvo {

namespace {

// The steady clock does not jump when the wall clock is set, so differences between frame times
// stay true.
qint64 nowMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

// The pointer's picture and place from XFixes, over a connection of its own.
struct X11FrameGrabber::Pointer {
  xcb_connection_t* connection = nullptr;
  bool available = false;
  quint32 serial = 0;
  QImage image;

  Pointer() {
    connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) return;
    // This data belongs to the connection's cache and must not be freed, unlike the replies below.
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_xfixes_id);
    if (!extension || !extension->present) return;
    // XFixes wants the version agreed before other requests. Only the presence of a reply counts
    // here.
    auto* version = xcb_xfixes_query_version_reply(
        connection, xcb_xfixes_query_version(connection, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION),
        nullptr);
    available = version != nullptr;
    std::free(version);
  }
  ~Pointer() {
    // xcb_connect() returns an object even when it fails, and that too has to be disconnected.
    if (connection) xcb_disconnect(connection);
  }

  // Draws the pointer into `frame`, which shows `area` of the root window.
  void draw(QImage& frame, const QRect& area) {
    if (!available) return;
    auto* reply =
        xcb_xfixes_get_cursor_image_reply(connection, xcb_xfixes_get_cursor_image(connection), nullptr);
    if (!reply) return;
    // The serial changes with the pointer's picture, so the copy is renewed only then, while the
    // position is fresh at each frame. The null check covers the first frame, whatever its serial.
    if (reply->cursor_serial != serial || image.isNull()) {
      serial = reply->cursor_serial;
      const int width = reply->width;
      const int height = reply->height;
      const quint32* pixels = xcb_xfixes_get_cursor_image_cursor_image(reply);
      image = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
      for (int y = 0; y < height; ++y) {
        std::memcpy(image.scanLine(y), pixels + static_cast<ptrdiff_t>(y) * width, static_cast<size_t>(width) * 4);
      }
    }
    // The reported position is that of the hot spot. With x 500, a hot spot 4 pixels in and an
    // area starting at 100, the picture goes to 396.
    const QPoint topLeft(reply->x - reply->xhot - area.x(), reply->y - reply->yhot - area.y());
    std::free(reply);
    if (!QRect(topLeft, image.size()).intersects(frame.rect())) return;
    QPainter painter(&frame);
    painter.drawImage(topLeft, image);
  }
};

// At least one frame a second, since run() divides by the rate.
X11FrameGrabber::X11FrameGrabber(QRect rootRect, int framesPerSecond, bool drawsPointer)
    : rootRect_(rootRect), framesPerSecond_(std::max(1, framesPerSecond)), drawsPointer_(drawsPointer) {}

X11FrameGrabber::~X11FrameGrabber() { stop(); }

QString X11FrameGrabber::start(FrameHandler handler) {
  if (running_.load()) return QStringLiteral("The screen is being grabbed already");
  if (rootRect_.isEmpty()) return QStringLiteral("The recorded area is empty");
  // A connection of its own, so that recording does not wait on screenshots.
  grabber_ = std::make_shared<ScreenGrabber>();
  if (!grabber_->isConnected()) return QStringLiteral("Can't connect to the X server to record the screen");
  if (drawsPointer_) pointer_ = std::make_unique<Pointer>();
  // Set before the thread exists, as run() would otherwise leave its loop at once; set after the
  // checks, so that a failed start can be tried again.
  running_.store(true);
  thread_ = std::thread([this, handler = std::move(handler)] { run(handler); });
  return {};
}

void X11FrameGrabber::stop() {
  running_.store(false);
  // Waits for the current grab, handler call and sleep to end. The handler must not call this, as
  // a thread can't join itself.
  if (thread_.joinable()) thread_.join();
}

void X11FrameGrabber::run(FrameHandler handler) {
  // Linux takes thread names of at most 15 characters and refuses longer ones, so the end of the
  // label is used.
  pthread_setname_np(pthread_self(), QByteArray(kVideoSampleBufferQueueLabel).right(15).constData());
  const std::chrono::microseconds interval(1000000 / framesPerSecond_);
  auto next = std::chrono::steady_clock::now();
  while (running_.load()) {
    const qint64 grabbedAt = nowMicros();
    GrabResult grab = grabber_->grab(rootRect_);
    if (grab.ok()) {
      if (pointer_) pointer_->draw(grab.image, rootRect_);
      handler(ScreenFrame{std::move(grab.image), grabbedAt});
    }
    // Slots are counted from the previous slot, not from now, so small delays don't add up.
    next += interval;
    const auto now = std::chrono::steady_clock::now();
    // At 25 frames a second the interval is 40 ms: with the slot at 40 and the time at 130, 90 /
    // 40 counts 2 late frames and the next grab follows at once. A smaller delay is caught up
    // without skipping.
    if (now > next + interval) {
      // Behind by more than a frame: skip to the next slot from now.
      lateFrames_ += static_cast<int>((now - next) / interval);
      next = now;
    }
    std::this_thread::sleep_until(next);
  }
}

}  // namespace kelvo
