#pragma once

// Real input on the test desktop for the capture gui tests: the pointer and
// keys through XTest (xdotool), a window that paints a known pattern, and a
// lock that keeps the tests that move the pointer or hold grabs from
// running at the same time on one display (ctest runs tests in parallel).

#include "support/posted_events.h"

#include <QApplication>
#include <QColor>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>

namespace kelvo::test {

// Held for the life of a test that drives the real pointer, holds grabs,
// shows overlays or reads the screen's pixels. One per process at a time:
// a second one in the same process waits for ever.
class PointerLock {
 public:
  PointerLock() {
    const QByteArray display = qgetenv("DISPLAY").replace(':', '_').replace('.', '_');
    const QByteArray path = "/tmp/kelvo-test-pointer" + display + ".lock";
    fd_ = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  ~PointerLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  PointerLock(const PointerLock&) = delete;
  PointerLock& operator=(const PointerLock&) = delete;

 private:
  int fd_ = -1;
};

inline bool haveXdotool() { return !QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty(); }

// Runs xdotool with the arguments and waits for it.
inline bool xdotool(const QStringList& arguments) {
  QProcess process;
  process.start(QStringLiteral("xdotool"), arguments);
  if (!process.waitForFinished(10000)) return false;
  return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

inline bool moveTo(QPoint root) {
  return xdotool({QStringLiteral("mousemove"), QString::number(root.x()), QString::number(root.y())});
}

// Press at `from`, one move to `to`, release there.
inline bool drag(QPoint from, QPoint to) {
  return xdotool({QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y()),
                  QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("mousemove"),
                  QString::number(to.x()), QString::number(to.y()), QStringLiteral("mouseup"), QStringLiteral("1")});
}

inline bool click(QPoint root) {
  return xdotool({QStringLiteral("mousemove"), QString::number(root.x()), QString::number(root.y()),
                  QStringLiteral("click"), QStringLiteral("1")});
}

inline bool pressKey(const QString& key) { return xdotool({QStringLiteral("key"), key}); }

inline xcb_connection_t* qtConnection() {
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->connection() : nullptr;
}

inline xcb_atom_t atom(const char* name) {
  xcb_connection_t* c = qtConnection();
  if (!c) return XCB_ATOM_NONE;
  xcb_intern_atom_reply_t* reply =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
  const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
  std::free(reply);
  return value;
}

// The 32-bit items of a property of a window (windows, cardinals).
inline QList<quint32> property32(xcb_window_t window, const char* name) {
  xcb_connection_t* c = qtConnection();
  QList<quint32> items;
  if (!c) return items;
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      c, xcb_get_property(c, 0, window, atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 4096), nullptr);
  if (reply && reply->format == 32) {
    const auto* values = static_cast<const quint32*>(xcb_get_property_value(reply));
    const int count = xcb_get_property_value_length(reply) / 4;
    for (int i = 0; i < count; ++i) items.append(values[i]);
  }
  std::free(reply);
  return items;
}

inline xcb_window_t rootWindow() {
  xcb_connection_t* c = qtConnection();
  return c ? xcb_setup_roots_iterator(xcb_get_setup(c)).data->root : xcb_window_t(XCB_WINDOW_NONE);
}

// Whether a window manager runs on the test desktop (it names its check window).
inline bool windowManagerRuns() { return !property32(rootWindow(), "_NET_SUPPORTING_WM_CHECK").isEmpty(); }

// The window manager's clients from back to front, as it stacks them;
// docks (the tray's panel), which it keeps above every window, left out.
inline QList<quint32> clientStacking() {
  QList<quint32> clients;
  const xcb_atom_t dock = atom("_NET_WM_WINDOW_TYPE_DOCK");
  for (quint32 client : property32(rootWindow(), "_NET_CLIENT_LIST_STACKING")) {
    if (!property32(client, "_NET_WM_WINDOW_TYPE").contains(dock)) clients.append(client);
  }
  return clients;
}

// The colour of one root pixel as the server shows it now.
inline QColor rootPixel(QPoint root) {
  return QGuiApplication::primaryScreen()->grabWindow(0, root.x(), root.y(), 1, 1).toImage().pixelColor(0, 0);
}

inline bool rootPixelIs(QPoint root, const QColor& color) { return rootPixel(root) == color; }

// Runs the event loop until the condition holds or the time is up.
inline bool waitUntil(const std::function<bool()>& condition, int milliseconds = 5000) {
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    if (timer.elapsed() > milliseconds) return false;
    QTest::qWait(10);
  }
  return true;
}

// Returns once the X server has handled every request made of it so far on
// Qt's connection (shapes, stacking, drawing): its reply to a request comes
// only after those before it. False without an X connection.
inline bool xServerCaughtUp() {
  xcb_connection_t* c = qtConnection();
  if (!c) return false;
  xcb_get_input_focus_reply_t* reply = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
  const bool answered = reply != nullptr;
  std::free(reply);
  return answered;
}

// What was queued on the main thread has run (paints among it), and the X
// server has what that sent it.
inline bool waitUntilTheServerHasIt() { return waitForPostedEvents() && xServerCaughtUp(); }

// Where the X server has a window now, in root coordinates: what the screen
// shows, whatever Qt has heard of it yet.
inline QRect rootGeometry(const QWidget& window) {
  xcb_connection_t* c = qtConnection();
  if (!c) return {};
  const auto id = static_cast<xcb_window_t>(window.winId());
  xcb_get_geometry_reply_t* size = xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr);
  xcb_translate_coordinates_reply_t* origin =
      xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, id, rootWindow(), 0, 0), nullptr);
  QRect geometry;
  if (size && origin) geometry = QRect(origin->dst_x, origin->dst_y, size->width, size->height);
  std::free(size);
  std::free(origin);
  return geometry;
}

// Waits until the desktop shows a top-level window that is mapped: under a
// window manager the manager has framed it (_NET_FRAME_EXTENTS, which Qt's
// frame geometry then includes) and stacks it above its other windows; and
// `drawn` holds for the screen's pixels.
inline bool waitUntilShownInFront(QWidget& window, const std::function<bool()>& drawn) {
  const xcb_window_t id = static_cast<xcb_window_t>(window.winId());
  return waitUntil([&] {
    if (windowManagerRuns()) {
      if (property32(id, "_NET_FRAME_EXTENTS").size() != 4) return false;
      const QList<quint32> stacking = clientStacking();
      if (stacking.isEmpty() || stacking.last() != id) return false;
    }
    return drawn();
  });
}

// A plain application window that paints four quadrants of solid colours:
// red top left, green top right, blue bottom left, yellow bottom right.
class PatternWindow final : public QWidget {
 public:
  explicit PatternWindow(const QRect& geometry, const QString& title = QStringLiteral("Kelvo pattern")) {
    setWindowTitle(title);
    setGeometry(geometry);
    setAttribute(Qt::WA_OpaquePaintEvent);
  }

  // The colour of a point of the window, in its own coordinates.
  QColor colorAt(QPoint local) const {
    const bool right = local.x() >= width() / 2;
    const bool bottom = local.y() >= height() / 2;
    if (!right && !bottom) return Qt::red;
    if (right && !bottom) return Qt::green;
    if (!right) return Qt::blue;
    return Qt::yellow;
  }

  // Shows the window and waits until the desktop shows it: in front of the
  // window manager's other clients with its frame on, and its own pixels on
  // the screen.
  bool showAndWait() {
    show();
    raise();
    if (!QTest::qWaitForWindowExposed(this)) return false;
    return waitUntilShownInFront(*this, [this] {
      const QRect area = geometry();
      return rootPixelIs(area.topLeft() + QPoint(area.width() / 4, area.height() / 4), Qt::red) &&
             rootPixelIs(area.topLeft() + QPoint(area.width() * 3 / 4, area.height() * 3 / 4), Qt::yellow);
    });
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const int w = width() / 2;
    const int h = height() / 2;
    painter.fillRect(QRect(0, 0, w, h), Qt::red);
    painter.fillRect(QRect(w, 0, width() - w, h), Qt::green);
    painter.fillRect(QRect(0, h, w, height() - h), Qt::blue);
    painter.fillRect(QRect(w, h, width() - w, height() - h), Qt::yellow);
  }
};

// The test desktop's second monitor, when it has one.
inline bool haveSecondMonitor() { return qgetenv("KELVO_TEST_DESKTOP_SCREENS") == "2" && QApplication::screens().size() >= 2; }

// Whether two colours differ by at most `tolerance` in each channel.
inline bool near(const QColor& a, const QColor& b, int tolerance) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

// Whether another program could take the pointer now: false while a
// client holds it (a window manager's open menu, a drag).
inline bool pointerIsFree() {
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  bool free = false;
  if (!xcb_connection_has_error(connection)) {
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    xcb_grab_pointer_reply_t* reply = xcb_grab_pointer_reply(
        connection,
        xcb_grab_pointer(connection, 0, screen->root, 0, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_WINDOW_NONE,
                         XCB_CURSOR_NONE, XCB_CURRENT_TIME),
        nullptr);
    free = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
    std::free(reply);
  }
  // Disconnecting releases a grab that was granted.
  xcb_disconnect(connection);
  return free;
}

// What another program gets when it grabs the key (a keysym) with the
// modifiers on the root window: 0 when the grab is granted (and released
// again), 10 (BadAccess) when a client holds it already.
inline int grabByAnotherProgram(quint32 keysym, quint16 modifiers) {
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(connection)) {
    xcb_disconnect(connection);
    return -1;
  }
  xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection);
  xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
  const xcb_keycode_t code = codes ? codes[0] : 0;
  std::free(codes);
  xcb_key_symbols_free(symbols);
  int status = -1;
  if (code != 0) {
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    xcb_generic_error_t* error = xcb_request_check(
        connection, xcb_grab_key_checked(connection, 0, screen->root, modifiers, code, XCB_GRAB_MODE_ASYNC,
                                         XCB_GRAB_MODE_ASYNC));
    status = error ? error->error_code : 0;
    std::free(error);
  }
  // Disconnecting releases a grab that was granted.
  xcb_disconnect(connection);
  return status;
}

}  // namespace kelvo::test
