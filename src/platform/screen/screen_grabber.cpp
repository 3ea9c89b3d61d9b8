/*
 * Copies areas of the root window into RGB32 images. grab() reconnects if needed, clips the area
 * to the root and calls grabVisible(), which tries a shared memory segment first and plain
 * GetImage after that; grabAll() sends several shared requests at once and leaves the rest to
 * grab(). Both ways end in toImage(), which converts the server's pixel layout. mutex_ serializes
 * grabs and guards the segment and the shared memory switch, while connectionMutex_ covers just
 * the connection pointer, so queries such as monitors() need not wait for a grab.
 */
#include "platform/screen/screen_grabber.h"

#include "platform/logging/log.h"
#include "platform/screen/x11_connection.h"

#include <QPainter>

#include <xcb/randr.h>
#include <xcb/shm.h>
#include <xcb/xcb_image.h>

#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/socket.h>

#include <bit>
#include <cstring>

namespace kelvo {

namespace {

// What is needed to find a pixel in the server's data and split it into channels.
struct PixelLayout {
  uint8_t bitsPerPixel = 0;
  uint8_t scanlinePad = 0;
  uint32_t redMask = 0;
  uint32_t greenMask = 0;
  uint32_t blueMask = 0;
  bool lsbFirst = true;
};

// Joins two tables of the connection setup: the pixmap formats give bits per pixel and padding for
// the depth, the visuals give the channel masks. Empty when either has no match, and toImage()
// then reports the format as unknown.
std::optional<PixelLayout> pixelLayout(const X11Connection& x11, uint8_t depth, xcb_visualid_t visual) {
  const xcb_setup_t* setup = xcb_get_setup(x11.connection());
  PixelLayout layout;
  layout.lsbFirst = setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
  bool formatFound = false;
  for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem > 0; xcb_format_next(&it)) {
    if (it.data->depth == depth) {
      layout.bitsPerPixel = it.data->bits_per_pixel;
      layout.scanlinePad = it.data->scanline_pad;
      formatFound = true;
      break;
    }
  }
  if (!formatFound) return std::nullopt;
  for (auto d = xcb_screen_allowed_depths_iterator(x11.screen()); d.rem > 0; xcb_depth_next(&d)) {
    for (auto v = xcb_depth_visuals_iterator(d.data); v.rem > 0; xcb_visualtype_next(&v)) {
      if (v.data->visual_id == visual) {
        layout.redMask = v.data->red_mask;
        layout.greenMask = v.data->green_mask;
        layout.blueMask = v.data->blue_mask;
        return layout;
      }
    }
  }
  return std::nullopt;
}

// The 8-bit value of the masked channel of a pixel.
int channel(uint32_t pixel, uint32_t mask) {
  // An empty mask has no lowest bit to shift to and would make the division below one by zero.
  if (mask == 0) return 0;
  const int shift = std::countr_zero(mask);
  const uint32_t maximum = mask >> shift;
  // Scales the channel's own range to 0..255, so its maximum becomes exactly 255. For a 5-bit mask
  // the maximum is 31, and a value of 16 gives 16 * 255 / 31 = 131.
  return static_cast<int>(((pixel & mask) >> shift) * 255u / maximum);
}

// Z-pixmap data of the server to an RGB32 image: into `out` itself when it
// already is one of that size that nothing else shares, else a new one.
bool toImage(const X11Connection& x11, const uint8_t* data, size_t length, QSize size, uint8_t depth,
             xcb_visualid_t visual, QImage* out, QString* error) {
  const auto layout = pixelLayout(x11, depth, visual);
  if (!layout) {
    *error = QStringLiteral("The X server's pixel format of depth %1 is unknown").arg(depth);
    return false;
  }
  const int w = size.width();
  const int h = size.height();
  // The padding is a divisor below, so zero is replaced by 32.
  const size_t pad = layout->scanlinePad ? layout->scanlinePad : 32;
  // Bytes per row, with the bits rounded up to a whole padding unit. Five pixels of 24 bits with a
  // padding of 32 are 120 bits, rounded up to 128, or 16 bytes.
  const size_t stride = ((static_cast<size_t>(w) * layout->bitsPerPixel + pad - 1) / pad) * pad / 8;
  // The loops below read h full rows of stride bytes, so shorter data has to be turned away first.
  if (length < stride * static_cast<size_t>(h)) {
    *error = QStringLiteral("The X server sent %1 bytes for a %2x%3 image").arg(length).arg(w).arg(h);
    return false;
  }
  QImage image;
  // Writing to an image whose pixels are shared would make Qt copy them first, only for the copy
  // to be overwritten. Once moved from, `out` is empty, so a failure further down loses the
  // caller's buffer.
  if (out->size() == size && out->format() == QImage::Format_RGB32 && out->isDetached()) {
    image = std::move(*out);
  } else {
    image = QImage(w, h, QImage::Format_RGB32);
  }
  if (image.isNull()) {
    *error = QStringLiteral("No memory for a %1x%2 image").arg(w).arg(h);
    return false;
  }
  // The server's pixels match RGB32 in memory only when size, masks and byte order all agree; then
  // a row can be taken word by word.
  const bool native = layout->bitsPerPixel == 32 && layout->redMask == 0xff0000 && layout->greenMask == 0xff00 &&
                      layout->blueMask == 0xff && layout->lsbFirst == (std::endian::native == std::endian::little);
  if (native) {
    // One pass: copied and made opaque together.
    for (int y = 0; y < h; ++y) {
      auto* line = reinterpret_cast<uint32_t*>(image.scanLine(y));
      const uint8_t* source = data + stride * static_cast<size_t>(y);
      for (int x = 0; x < w; ++x) {
        uint32_t pixel;
        // Copied as bytes because the source pointer carries no promise of alignment for a 32-bit
        // read.
        std::memcpy(&pixel, source + static_cast<size_t>(x) * 4, 4);
        // The server's top byte has no defined content here, while RGB32 expects it to be 0xff.
        line[x] = pixel | 0xff000000u;
      }
    }
  } else {
    // Any other layout goes pixel by pixel through xcb-image.
    xcb_image_t* source = xcb_image_create(
        static_cast<uint16_t>(w), static_cast<uint16_t>(h), XCB_IMAGE_FORMAT_Z_PIXMAP, layout->scanlinePad, depth,
        layout->bitsPerPixel, layout->bitsPerPixel > 8 ? 32 : 8,
        layout->lsbFirst ? XCB_IMAGE_ORDER_LSB_FIRST : XCB_IMAGE_ORDER_MSB_FIRST, XCB_IMAGE_ORDER_LSB_FIRST, nullptr,
        static_cast<uint32_t>(length), const_cast<uint8_t*>(data));
    if (!source) {
        *error = QStringLiteral("The X server's pixel format is not supported");
        return false;
    }
    for (int y = 0; y < h; ++y) {
      auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
      for (int x = 0; x < w; ++x) {
        const uint32_t pixel = xcb_image_get_pixel(source, static_cast<uint32_t>(x), static_cast<uint32_t>(y));
        line[x] = qRgb(channel(pixel, layout->redMask), channel(pixel, layout->greenMask),
                       channel(pixel, layout->blueMask));
      }
    }
    // The image was created around the caller's data with no base pointer, so this frees the
    // descriptor and leaves the data alone.
    xcb_image_destroy(source);
  }
  *out = std::move(image);
  return true;
}

QString describe(const xcb_generic_error_t* error) {
  // A missing error together with a missing reply is what a broken connection gives.
  if (!error) return QStringLiteral("no reply");
  return QStringLiteral("X error %1 (major %2, minor %3)")
      .arg(error->error_code)
      .arg(error->major_code)
      .arg(error->minor_code);
}

}  // namespace

// One System V segment attached on both sides: shmId is the kernel's handle, address our mapping,
// and id the server's name for it, which has meaning only on the connection that attached it.
struct ScreenGrabber::Segment {
  xcb_shm_seg_t id = 0;
  int shmId = -1;
  uint8_t* address = nullptr;
  size_t size = 0;
};

// Returns the common grabber and replaces it once its connection is lost. Callers that still hold
// the old one keep it alive and may go on using it. If the new one cannot connect either, it is
// returned all the same, and the next call tries again.
std::shared_ptr<ScreenGrabber> ScreenGrabber::system() {
  static std::mutex mutex;
  static std::shared_ptr<ScreenGrabber> grabber;
  std::lock_guard lock(mutex);
  if (!grabber || !grabber->isConnected()) grabber = std::make_shared<ScreenGrabber>();
  return grabber;
}

ScreenGrabber::ScreenGrabber(const QByteArray& displayName)
    : displayName_(displayName), connection_(std::make_shared<X11Connection>(displayName)) {
  // A failed connection is not reported here; grab() tries again through reconnectIfLost() and
  // returns the error.
  if (!connection_->isConnected()) return;
  const auto reply = xcbReply(
      xcb_shm_query_version_reply(connection_->connection(), xcb_shm_query_version(connection_->connection()), nullptr));
  sharedMemory_ = reply != nullptr;
}

ScreenGrabber::~ScreenGrabber() {
  std::lock_guard lock(mutex_);
  // Done while connection_ still exists, since detaching on the server's side goes through it.
  releaseSegment();
}

// Hands out a shared copy, so the connection stays valid for the caller even when a grab on
// another thread replaces it meanwhile.
std::shared_ptr<X11Connection> ScreenGrabber::current() const {
  std::lock_guard lock(connectionMutex_);
  return connection_;
}

// The caller must hold mutex_. That is also why connection_ may be read here without
// connectionMutex_: after construction it is replaced only in this method.
bool ScreenGrabber::reconnectIfLost(QString* error) const {
  if (connection_->isConnected()) return true;
  // A connection that had its screen once was open and got lost.
  const bool wasOpen = connection_->screen() != nullptr;
  // The old segment belongs to the old connection: only our side is let go.
  releaseSegment();
  auto fresh = std::make_shared<X11Connection>(displayName_);
  if (!fresh->isConnected()) {
    *error = wasOpen ? QStringLiteral("The connection to the X server was lost and can't be opened again")
                     : QStringLiteral("No connection to the X server");
    return false;
  }
  const auto shm =
      xcbReply(xcb_shm_query_version_reply(fresh->connection(), xcb_shm_query_version(fresh->connection()), nullptr));
  {
    // Connecting and asking for the extension happen before this lock, so current() waits for no
    // more than the pointer swap.
    std::lock_guard lock(connectionMutex_);
    connection_ = std::move(fresh);
  }
  // Shared memory stays off when it was turned off.
  sharedMemory_ = sharedMemory_ && shm != nullptr;
  Log::notice(QStringLiteral("The connection of the screen grabs to the X server was lost; it is open again"));
  return true;
}

// Shuts the socket down but leaves the descriptor open, since XCB owns it and closes it. The loss
// shows at a later use of the connection, and the next grab() or grabAll() then connects again.
void ScreenGrabber::breakConnection() {
  const auto x11 = current();
  if (x11->connection()) ::shutdown(xcb_get_file_descriptor(x11->connection()), SHUT_RDWR);
}

bool ScreenGrabber::isConnected() const { return current()->isConnected(); }

QRect ScreenGrabber::rootGeometry() const {
  const auto x11 = current();
  return {QPoint(0, 0), x11->rootSize()};
}

// Asks RandR for the active monitors, a request that exists from version 1.5 on. An older server,
// a lost connection and a failed request all give an empty list.
QList<Monitor> ScreenGrabber::monitors() const {
  QList<Monitor> result;
  const auto x11 = current();
  if (!x11->isConnected()) return result;
  xcb_connection_t* c = x11->connection();
  const auto version = xcbReply(xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 5), nullptr));
  if (!version || (version->major_version == 1 && version->minor_version < 5)) return result;
  const auto reply = xcbReply(xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, x11->root(), 1), nullptr));
  if (!reply) return result;
  for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem > 0;
       xcb_randr_monitor_info_next(&it)) {
    Monitor monitor;
    monitor.id = it.data->name;
    monitor.name = x11->atomName(it.data->name);
    monitor.geometry = QRect(it.data->x, it.data->y, it.data->width, it.data->height);
    monitor.primary = it.data->primary != 0;
    result.append(monitor);
  }
  return result;
}

// Fetches the whole list anew on each call, so an id whose monitor was unplugged gives no result.
std::optional<Monitor> ScreenGrabber::monitor(DisplayID id) const {
  for (const Monitor& monitor : monitors()) {
    if (monitor.id == id) return monitor;
  }
  return std::nullopt;
}

// Monitor ids are the atoms of their names, so looking up the atom gives the same number
// monitors() reports. An empty name gives 0 without asking the server.
DisplayID ScreenGrabber::displayID(const QString& name) const {
  if (name.isEmpty()) return 0;
  return current()->atom(name.toUtf8(), true);
}

bool ScreenGrabber::usesSharedMemory() const {
  // Waits for a running grab, which may be about to switch shared memory off.
  std::lock_guard lock(mutex_);
  return sharedMemory_;
}

// Turning it on does not ask the server: if shared memory is refused, the next grabVisible() falls
// back to plain grabs and turns it off again. Turning it off frees the segment at once.
void ScreenGrabber::setSharedMemoryEnabled(bool enabled) {
  std::lock_guard lock(mutex_);
  if (!enabled) releaseSegment();
  sharedMemory_ = enabled;
}

// The result has the size of `rect`, even when part of it lies off the root window. The lock ends
// after the reconnect because grabVisible() takes mutex_ itself.
GrabResult ScreenGrabber::grab(const QRect& rect, QImage reuse) const {
  {
    std::lock_guard lock(mutex_);
    QString lost;
    if (!reconnectIfLost(&lost)) return {{}, lost};
  }
  if (rect.isEmpty()) return {{}, QStringLiteral("The area to grab is empty")};
  const QRect root = rootGeometry();
  // Asking for the root's size is where a connection that broke since the
  // last grab shows first.
  if (root.isEmpty() && !isConnected()) return {{}, QStringLiteral("The connection to the X server was lost")};
  // With a root of 1920 x 1080, the area (-10, 0, 100, 50) leaves (0, 0, 90, 50) visible; that
  // part is then drawn at (10, 0) into a black 100 x 50 image.
  const QRect visible = rect.intersected(root);
  if (visible.isEmpty()) return {{}, QStringLiteral("The area to grab is outside the screen")};
  // The caller's buffer has the size of the full area, so it is passed on only when nothing was
  // clipped.
  GrabResult part = grabVisible(visible, visible == rect ? std::move(reuse) : QImage());
  if (!part.ok() || visible == rect) return part;
  QImage whole(rect.size(), QImage::Format_RGB32);
  whole.fill(Qt::black);
  QPainter painter(&whole);
  painter.drawImage(visible.topLeft() - rect.topLeft(), part.image);
  painter.end();
  return {std::move(whole), {}};
}

// Takes an area already clipped to the root window. A shared memory failure on a live connection
// leads to a plain grab in the same call, so the caller sees an error only when that fails too.
GrabResult ScreenGrabber::grabVisible(const QRect& rect, QImage reuse) const {
  std::lock_guard lock(mutex_);
  GrabResult result;
  result.image = std::move(reuse);
  if (sharedMemory_) {
    if (grabShared(rect, &result.image, &result.error)) return result;
    // A connection that broke under the grab is no reason to give up shared
    // memory: the next grab connects again.
    if (!connection_->isConnected()) {
      result.error = QStringLiteral("The connection to the X server was lost. %1").arg(result.error);
      result.image = QImage();
      return result;
    }
    // A server that refuses shared memory (a remote display, a
    // restricted one) is asked plainly from now on.
    Log::info(QStringLiteral("Shared-memory screen grab failed, using plain grabs. %1")
                  .arg(errorSuffix(result.error)));
    releaseSegment();
    sharedMemory_ = false;
    // The failure was dealt with by falling back; left in place, it would mark a successful plain
    // grab as failed.
    result.error.clear();
  }
  if (!grabPlain(rect, &result.image, &result.error)) {
    if (!connection_->isConnected()) {
      result.error = QStringLiteral("The connection to the X server was lost. %1").arg(result.error);
    }
    // A buffer handed in for reuse still holds old pixels, which must not go out with an error.
    result.image = QImage();
  }
  return result;
}

// Sends the shared memory requests for all suitable areas before waiting for the first answer,
// which saves a round trip per area and takes the pictures close together in time. Results keep
// the order of `areas`, and `done` marks those that need no second try.
std::vector<GrabResult> ScreenGrabber::grabAll(std::vector<Area> areas) const {
  std::vector<GrabResult> results(areas.size());
  std::vector<bool> done(areas.size(), false);
  {
    std::lock_guard lock(mutex_);
    QString lost;
    const bool connected = reconnectIfLost(&lost);
    const QRect root = connected ? QRect(QPoint(0, 0), connection_->rootSize()) : QRect();
    // Only areas wholly on the root window go together; the others, and
    // any that fails here, take the way of a single grab below.
    std::vector<size_t> together;
    std::vector<size_t> offsets;
    size_t total = 0;
    for (size_t i = 0; i < areas.size(); ++i) {
      // The server refuses an area that reaches outside the root window, so such areas are left
      // for grab() to clip.
      if (areas[i].rect.isEmpty() || !root.contains(areas[i].rect)) continue;
      together.push_back(i);
      // Offsets are running totals of page-rounded sizes. An area of 100 x 50 needs 20000 bytes,
      // rounded up to 5 pages, so the next one starts at 20480.
      offsets.push_back(total);
      // Each answer starts on a page of its own.
      total += (static_cast<size_t>(areas[i].rect.width()) * static_cast<size_t>(areas[i].rect.height()) * 4 + 4095) /
               4096 * 4096;
    }
    QString error;
    // A single area gains nothing from being sent this way and is left to grab(). One segment has
    // to hold all answers at once, hence the total.
    if (connected && sharedMemory_ && together.size() > 1 && ensureSegment(total, &error)) {
      xcb_connection_t* c = connection_->connection();
      std::vector<xcb_shm_get_image_cookie_t> cookies;
      for (size_t k = 0; k < together.size(); ++k) {
        const QRect& rect = areas[together[k]].rect;
        cookies.push_back(xcb_shm_get_image(c, connection_->root(), static_cast<int16_t>(rect.x()),
                                            static_cast<int16_t>(rect.y()), static_cast<uint16_t>(rect.width()),
                                            static_cast<uint16_t>(rect.height()), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP,
                                            segment_->id, static_cast<uint32_t>(offsets[k])));
      }
      xcb_flush(c);
      // Every cookie is collected, also after a failure, because replies nobody fetches would stay
      // queued in the connection. The answers are matched to their areas by k.
      for (size_t k = 0; k < together.size(); ++k) {
        const size_t i = together[k];
        xcb_generic_error_t* rawError = nullptr;
        const auto reply = xcbReply(xcb_shm_get_image_reply(c, cookies[k], &rawError));
        const auto grabError = xcbReply(rawError);
        if (!reply) continue;
        GrabResult& result = results[i];
        result.image = std::move(areas[i].reuse);
        if (toImage(*connection_, segment_->address + offsets[k], reply->size, areas[i].rect.size(), reply->depth,
                    reply->visual, &result.image, &result.error)) {
          done[i] = true;
        } else {
          // Drops the partial image and error; the single grab below starts afresh, without the
          // buffer already given away.
          result = GrabResult{};
        }
      }
    }
  }
  // Runs after the lock has ended, because grab() locks mutex_ itself.
  for (size_t i = 0; i < areas.size(); ++i) {
    if (!done[i]) results[i] = grab(areas[i].rect, std::move(areas[i].reuse));
  }
  return results;
}

// The server writes the pixels straight into the segment and the reply carries just the size,
// depth and visual. The caller must hold mutex_ until toImage() has copied them out, as the next
// grab overwrites the same memory.
bool ScreenGrabber::grabShared(const QRect& rect, QImage* image, QString* error) const {
  xcb_connection_t* c = connection_->connection();
  // Four bytes per pixel is enough for layouts of up to 32 bits.
  const size_t needed = static_cast<size_t>(rect.width()) * static_cast<size_t>(rect.height()) * 4;
  if (!ensureSegment(needed, error)) return false;
  xcb_generic_error_t* rawError = nullptr;
  const auto reply = xcbReply(xcb_shm_get_image_reply(
      c,
      xcb_shm_get_image(c, connection_->root(), static_cast<int16_t>(rect.x()), static_cast<int16_t>(rect.y()),
                        static_cast<uint16_t>(rect.width()), static_cast<uint16_t>(rect.height()), ~0u,
                        XCB_IMAGE_FORMAT_Z_PIXMAP, segment_->id, 0),
      &rawError));
  const auto grabError = xcbReply(rawError);
  if (!reply) {
    *error = QStringLiteral("MIT-SHM GetImage: %1").arg(describe(grabError.get()));
    return false;
  }
  return toImage(*connection_, segment_->address, reply->size, rect.size(), reply->depth, reply->visual, image, error);
}

// Keeps the segment between grabs and replaces it only when it is too small, so it grows to the
// largest size asked for. On failure segment_ stays empty, and the next call starts from the
// beginning. The caller must hold mutex_.
bool ScreenGrabber::ensureSegment(size_t needed, QString* error) const {
  xcb_connection_t* c = connection_->connection();
  if (!segment_ || segment_->size < needed) {
    releaseSegment();
    auto segment = std::make_unique<Segment>();
    segment->size = needed;
    // Private and readable by this user alone, since it will hold screen contents.
    segment->shmId = shmget(IPC_PRIVATE, needed, IPC_CREAT | 0600);
    if (segment->shmId < 0) {
      *error = QStringLiteral("shmget: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
      return false;
    }
    void* address = shmat(segment->shmId, nullptr, 0);
    // shmat() reports failure with this value, not with null.
    if (address == reinterpret_cast<void*>(-1)) {
      *error = QStringLiteral("shmat: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
      // Nothing is attached yet, so the segment has to be removed by hand or it would outlive the
      // program.
      shmctl(segment->shmId, IPC_RMID, nullptr);
      return false;
    }
    segment->address = static_cast<uint8_t*>(address);
    segment->id = xcb_generate_id(c);
    // The checked attach waits for the server's answer, so the server has the segment mapped
    // before it is marked for removal below.
    const auto attachError = xcbReply(xcb_request_check(
        c, xcb_shm_attach_checked(c, segment->id, static_cast<uint32_t>(segment->shmId), 0)));
    // Marked for removal now: the segment goes when both sides detached,
    // also when the program dies.
    shmctl(segment->shmId, IPC_RMID, nullptr);
    if (attachError) {
      *error = QStringLiteral("MIT-SHM attach: %1").arg(describe(attachError.get()));
      // With the removal mark already set, letting go of our mapping is all that is left to free
      // the memory.
      shmdt(segment->address);
      return false;
    }
    segment_ = std::move(segment);
  }
  return true;
}

// The pixels travel inside the reply over the socket. The data pointer refers into that reply,
// which therefore has to outlive the call of toImage().
bool ScreenGrabber::grabPlain(const QRect& rect, QImage* image, QString* error) const {
  xcb_connection_t* c = connection_->connection();
  xcb_generic_error_t* rawError = nullptr;
  const auto reply = xcbReply(xcb_get_image_reply(
      c,
      xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, connection_->root(), static_cast<int16_t>(rect.x()),
                    static_cast<int16_t>(rect.y()), static_cast<uint16_t>(rect.width()),
                    static_cast<uint16_t>(rect.height()), ~0u),
      &rawError));
  const auto grabError = xcbReply(rawError);
  if (!reply) {
    *error = QStringLiteral("GetImage: %1").arg(describe(grabError.get()));
    return false;
  }
  return toImage(*connection_, xcb_get_image_data(reply.get()), static_cast<size_t>(xcb_get_image_data_length(reply.get())),
                 rect.size(), reply->depth, reply->visual, image, error);
}

// Lets go of both sides and may be called without a segment. The caller must hold mutex_.
void ScreenGrabber::releaseSegment() const {
  if (!segment_) return;
  // On a lost connection there is no one to send the detach to; the server drops a client's
  // attachments when it goes.
  if (connection_->isConnected()) {
    xcb_shm_detach(connection_->connection(), segment_->id);
    // A detach has no reply to wait for, so without the flush it could sit in the output buffer
    // and keep the memory alive on the server's side.
    xcb_flush(connection_->connection());
  }
  shmdt(segment_->address);
  segment_.reset();
}

}  // namespace kelvo
