#pragma once

#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace kelvo {

class X11Connection;

// A display's identifier: the atom of its RandR monitor's name. It stays the
// same while the monitor is connected and is what Screen::id names.
using DisplayID = quint32;

// A RandR monitor, in X11 root pixels.
struct Monitor {
  DisplayID id = 0;
  // Screen::id of the same monitor ("DP-1", "DUMMY0").
  QString name;
  QRect geometry;
  bool primary = false;

  friend bool operator==(const Monitor&, const Monitor&) = default;
};

// The pixels of an area of the root window, or why there are none.
struct GrabResult {
  // Format_RGB32, one pixel per root pixel; null on failure.
  QImage image;
  // Why the grab failed; empty on success.
  QString error;

  bool ok() const { return error.isEmpty(); }
};

// Reads the X server's pixels and monitors. A grab is an MIT-SHM GetImage of
// the root window into a shared segment that is kept for the next grab; where
// the extension is missing or refuses (a remote display), a plain GetImage.
// Root grabs show what is on the screen, without the mouse cursor.
//
// A connection that breaks (the server was reset, or dropped the client) is
// opened again by the next grab, so one lost connection fails one capture,
// with what failed, and not every later one.
//
// Safe from any thread; grabs run one at a time.
class ScreenGrabber {
 public:
  // The grabber of $DISPLAY, shared by the program.
  static std::shared_ptr<ScreenGrabber> system();

  // A grabber over its own connection to `displayName` ($DISPLAY when empty).
  explicit ScreenGrabber(const QByteArray& displayName = {});
  ~ScreenGrabber();
  ScreenGrabber(const ScreenGrabber&) = delete;
  ScreenGrabber& operator=(const ScreenGrabber&) = delete;

  bool isConnected() const;
  // The root window in its own pixels, (0, 0, width, height), as the server
  // has it now (RandR resizes it when monitors come, go or move); empty
  // without a server.
  QRect rootGeometry() const;

  // The active RandR monitors in the server's order; empty without RandR 1.5.
  QList<Monitor> monitors() const;
  std::optional<Monitor> monitor(DisplayID id) const;
  // The identifier of the monitor that Screen::id `name` names; 0 when the
  // server knows no such name.
  DisplayID displayID(const QString& name) const;

  // The root pixels of `rect` (root coordinates). Parts of the rectangle
  // beyond the root window are black; a rectangle that misses the root
  // window altogether, or is empty, fails. The pixels go into `reuse` when
  // it is an RGB32 image of the rectangle's size that nothing else shares
  // (the last grab's, handed back), so a grab repeated at the same size
  // needs no new memory.
  GrabResult grab(const QRect& rect, QImage reuse = {}) const;
  // Each area as grab() gives it, in the same order. Through shared memory
  // the requests go out together, and each answer is converted while the
  // server copies the next.
  struct Area {
    QRect rect;
    QImage reuse;
  };
  std::vector<GrabResult> grabAll(std::vector<Area> areas) const;

  // Whether grabs go through shared memory. True when the server offers
  // MIT-SHM, until a shared-memory grab fails; setting it false forces plain
  // GetImage (tests and the benchmark compare both).
  bool usesSharedMemory() const;
  void setSharedMemoryEnabled(bool enabled);

  // Cuts the connection to the server as a lost connection would be cut
  // (tests of the recovery).
  void breakConnection();

 private:
  struct Segment;

  std::shared_ptr<X11Connection> current() const;
  // With mutex_ held: opens the connection again when it broke; false (and
  // why) when the server cannot be reached.
  bool reconnectIfLost(QString* error) const;

  GrabResult grabVisible(const QRect& rect, QImage reuse) const;
  bool grabShared(const QRect& rect, QImage* image, QString* error) const;
  // With mutex_ held: a shared segment of at least `size` bytes, attached.
  bool ensureSegment(size_t size, QString* error) const;
  bool grabPlain(const QRect& rect, QImage* image, QString* error) const;
  void releaseSegment() const;

  QByteArray displayName_;
  // Replaced only with both mutexes held.
  mutable std::shared_ptr<X11Connection> connection_;
  mutable std::mutex connectionMutex_;
  mutable std::mutex mutex_;
  mutable bool sharedMemory_ = false;
  mutable std::unique_ptr<Segment> segment_;
};

}  // namespace kelvo
