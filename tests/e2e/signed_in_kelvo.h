#pragma once

// The whole program as a user starts it on the test desktop: its own home
// and XDG folders, signed in through its link so that the capture hot keys
// work, with its log collected for the assertions.
#include "platform/defaults/user_defaults.h"
#include "platform/screen/x11_connection.h"
#include "platform/urlscheme/single_instance.h"

#include <cstdlib>
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QColor>
#include <QImage>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <xcb/xcb.h>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace kelvo::test {

inline bool xdotool(const QStringList& arguments) {
  QProcess process;
  process.start(QStringLiteral("xdotool"), arguments);
  return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// The colour the screen shows at X11 `point` now, read from the root.
inline std::optional<QColor> screenColourAt(QPoint point) {
  const std::shared_ptr<X11Connection> x11 = X11Connection::shared();
  if (!x11 || !x11->isConnected()) return std::nullopt;
  xcb_connection_t* connection = x11->connection();
  const auto reply = xcbReply(xcb_get_image_reply(
      connection,
      xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, x11->root(), static_cast<int16_t>(point.x()),
                    static_cast<int16_t>(point.y()), 1, 1, ~0u),
      nullptr));
  if (!reply || reply->depth != 24 || xcb_get_image_data_length(reply.get()) < 4) return std::nullopt;
  const uint8_t* pixel = xcb_get_image_data(reply.get());
  return QColor(pixel[2], pixel[1], pixel[0]);
}

// Shows a `size` picture of one colour without a border at X11 `place`
// with ImageMagick's display, and waits until the screen shows it; the
// picture is written into `folder`.
inline bool showColourWindow(QProcess& viewer, const QString& folder, const QColor& colour, QSize size, QPoint place) {
  const QString file = QDir(folder).filePath(QStringLiteral("colour.png"));
  QImage picture(size, QImage::Format_RGB32);
  picture.fill(colour);
  if (!picture.save(file)) return false;
  viewer.start(QStringLiteral("display"),
               {QStringLiteral("-geometry"), QStringLiteral("+%1+%2").arg(place.x()).arg(place.y()),
                QStringLiteral("-borderwidth"), QStringLiteral("0"), file});
  if (!viewer.waitForStarted(10000)) return false;
  // A frame around it moves it by a little at most: its middle shows the
  // colour either way.
  const QPoint middle = place + QPoint(size.width() / 2, size.height() / 2);
  return QTest::qWaitFor(
      [&] {
        const std::optional<QColor> seen = screenColourAt(middle);
        return seen && std::abs(seen->red() - colour.red()) <= 2 && std::abs(seen->green() - colour.green()) <= 2 &&
               std::abs(seen->blue() - colour.blue()) <= 2;
      },
      20000);
}

// Ends a program the test started: asked first, then killed.
inline void stopProgram(QProcess& program) {
  if (program.state() == QProcess::NotRunning) return;
  program.terminate();
  if (!program.waitForFinished(5000)) {
    program.kill();
    program.waitForFinished(5000);
  }
}

// The child the program becomes dies with the test process, however that
// ends (an abort, the kill of a time-out): a program a test started never
// outlives it on the shared test desktop. Call before start().
inline void endWithThisProcess(QProcess& program) {
  const pid_t parent = ::getpid();
  program.setChildProcessModifier([parent] {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The test may have ended between the fork and the line above.
    if (::getppid() != parent) ::_exit(127);
  });
}

// Whether a Kelvo the test started ends by itself within `timeoutMs` of
// `cause` (a SIGTERM, "Quit Kelvo"), with status 0 and without a fatal
// report in its internal folder `internalFolder`. One that is still running
// then is killed (by its process id, through QProcess); the result says
// which of these failed.
inline ::testing::AssertionResult endsCleanly(QProcess& program, const QString& internalFolder, int timeoutMs,
                                              const char* cause) {
  const qint64 pid = program.processId();
  QElapsedTimer clock;
  clock.start();
  ::testing::AssertionResult result = ::testing::AssertionSuccess();
  if (program.state() != QProcess::NotRunning && !program.waitForFinished(timeoutMs)) {
    program.kill();
    program.waitForFinished(5000);
    result = ::testing::AssertionFailure() << "Kelvo (pid " << pid << ") did not end within " << timeoutMs
                                           << " ms of " << cause << " and was killed";
  } else if (program.exitStatus() != QProcess::NormalExit) {
    result = ::testing::AssertionFailure() << "Kelvo (pid " << pid << ") ended by a signal " << clock.elapsed()
                                           << " ms after " << cause;
  } else if (program.exitCode() != 0) {
    result = ::testing::AssertionFailure() << "Kelvo (pid " << pid << ") ended with status " << program.exitCode()
                                           << " after " << cause;
  }
  QFile fatal(QDir(internalFolder).filePath(QStringLiteral("fatal_errors.log")));
  if (fatal.open(QIODevice::ReadOnly) && fatal.size() > 0) {
    if (result) result = ::testing::AssertionFailure();
    result << "\nKelvo wrote a crash report:\n" << fatal.readAll().left(4000).toStdString();
  }
  return result;
}

// Ends a Kelvo the test started as the desktop does at logout: SIGTERM, and
// then it must end cleanly by itself (see endsCleanly()).
inline ::testing::AssertionResult terminateCleanly(QProcess& program, const QString& internalFolder,
                                                   int timeoutMs = 5000) {
  if (program.state() == QProcess::NotRunning) return ::testing::AssertionSuccess();
  program.terminate();
  return endsCleanly(program, internalFolder, timeoutMs, "SIGTERM");
}

// Whether each channel of `seen` lies within `tolerance` of `wanted`.
inline bool near(const QColor& seen, const QColor& wanted, int tolerance = 40) {
  return std::abs(seen.red() - wanted.red()) <= tolerance && std::abs(seen.green() - wanted.green()) <= tolerance &&
         std::abs(seen.blue() - wanted.blue()) <= tolerance;
}

// Whether any pixel within `radius` of `centre` shows the colour.
inline bool showsColorNear(const QImage& image, QPoint centre, const QColor& color, int radius = 6) {
  for (int y = centre.y() - radius; y <= centre.y() + radius; ++y) {
    for (int x = centre.x() - radius; x <= centre.x() + radius; ++x) {
      if (image.rect().contains(x, y) && near(image.pixelColor(x, y), color)) return true;
    }
  }
  return false;
}

// A left click at (x, y) on the root window.
inline bool click(int x, int y) {
  return xdotool({QStringLiteral("mousemove"), QString::number(x), QString::number(y), QStringLiteral("click"),
                  QStringLiteral("1")});
}

// Presses, moves in six steps and releases the left button (X11
// coordinates). The events reach the program in this order, behind what
// went before; a caller that needs their effect waits for it.
inline bool drag(QPoint from, QPoint to) {
  QStringList arguments{QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y()),
                        QStringLiteral("mousedown"), QStringLiteral("1")};
  for (int step = 1; step <= 6; ++step) {
    const QPoint at = from + (to - from) * step / 6;
    arguments << QStringLiteral("mousemove") << QString::number(at.x()) << QString::number(at.y());
  }
  arguments << QStringLiteral("mouseup") << QStringLiteral("1");
  return xdotool(arguments);
}

// Types the keys (xdotool's names); as with drag(), a caller that needs
// their effect waits for it.
inline bool key(const QString& keys) { return xdotool({QStringLiteral("key"), keys}); }

// Where the pointer is on the root window now.
inline std::optional<QPoint> pointerPosition() {
  const std::shared_ptr<X11Connection> x11 = X11Connection::shared();
  if (!x11 || !x11->isConnected()) return std::nullopt;
  xcb_connection_t* connection = x11->connection();
  const auto reply =
      xcbReply(xcb_query_pointer_reply(connection, xcb_query_pointer(connection, x11->root()), nullptr));
  if (!reply) return std::nullopt;
  return QPoint(reply->root_x, reply->root_y);
}

// The place of the child of the root window the pointer is over now, as
// the server delivers the pointer's events: windows that let the pointer
// through do not count.
inline QRect frameUnderPointer() {
  const std::shared_ptr<X11Connection> x11 = X11Connection::shared();
  if (!x11 || !x11->isConnected()) return {};
  xcb_connection_t* connection = x11->connection();
  const auto pointer =
      xcbReply(xcb_query_pointer_reply(connection, xcb_query_pointer(connection, x11->root()), nullptr));
  if (!pointer || pointer->child == XCB_WINDOW_NONE) return {};
  const auto geometry =
      xcbReply(xcb_get_geometry_reply(connection, xcb_get_geometry(connection, pointer->child), nullptr));
  if (!geometry) return {};
  return {geometry->x, geometry->y, geometry->width, geometry->height};
}

// Whether the screen shows `colour` (each channel within `tolerance`) at
// some pixel within `radius` of X11 `centre` now, read from the root.
inline bool screenShowsColourNear(QPoint centre, const QColor& colour, int radius = 6, int tolerance = 40) {
  const std::shared_ptr<X11Connection> x11 = X11Connection::shared();
  if (!x11 || !x11->isConnected()) return false;
  const QRect area = QRect(centre - QPoint(radius, radius), QSize(2 * radius + 1, 2 * radius + 1))
                         .intersected(QRect(0, 0, x11->screen()->width_in_pixels, x11->screen()->height_in_pixels));
  if (area.isEmpty()) return false;
  xcb_connection_t* connection = x11->connection();
  const auto reply = xcbReply(xcb_get_image_reply(
      connection,
      xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, x11->root(), static_cast<int16_t>(area.x()),
                    static_cast<int16_t>(area.y()), static_cast<uint16_t>(area.width()),
                    static_cast<uint16_t>(area.height()), ~0u),
      nullptr));
  const qsizetype pixels = qsizetype(area.width()) * area.height();
  if (!reply || reply->depth != 24 || xcb_get_image_data_length(reply.get()) < pixels * 4) return false;
  const uint8_t* data = xcb_get_image_data(reply.get());
  for (qsizetype i = 0; i < pixels; ++i) {
    const uint8_t* pixel = data + i * 4;
    if (std::abs(pixel[2] - colour.red()) <= tolerance && std::abs(pixel[1] - colour.green()) <= tolerance &&
        std::abs(pixel[0] - colour.blue()) <= tolerance) {
      return true;
    }
  }
  return false;
}

// The mapped children of the root window with their geometry, bottom-most
// first.
inline std::vector<std::pair<xcb_window_t, QRect>> shownWindows() {
  const std::shared_ptr<X11Connection> x11 = X11Connection::shared();
  std::vector<std::pair<xcb_window_t, QRect>> result;
  if (!x11 || !x11->isConnected()) return result;
  xcb_connection_t* connection = x11->connection();
  auto tree = xcbReply(xcb_query_tree_reply(connection, xcb_query_tree(connection, x11->root()), nullptr));
  if (!tree) return result;
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  const int count = xcb_query_tree_children_length(tree.get());
  for (int i = 0; i < count; ++i) {
    auto attributes = xcbReply(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, children[i]), nullptr));
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) continue;
    auto geometry = xcbReply(xcb_get_geometry_reply(connection, xcb_get_geometry(connection, children[i]), nullptr));
    if (geometry) result.emplace_back(children[i], QRect(geometry->x, geometry->y, geometry->width, geometry->height));
  }
  return result;
}

// The child of the root window that holds `window`: its window manager's
// frame, or the window itself where nothing manages it.
inline xcb_window_t topLevelOf(xcb_window_t window) {
  const std::shared_ptr<X11Connection> x11 = X11Connection::shared();
  if (!x11 || !x11->isConnected()) return window;
  xcb_connection_t* connection = x11->connection();
  for (int depth = 0; depth < 64; ++depth) {
    auto tree = xcbReply(xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
    if (!tree || tree->parent == x11->root() || tree->parent == XCB_WINDOW_NONE) break;
    window = tree->parent;
  }
  return window;
}

// Whether the shown window in front of every other on the screen holds
// `window` (an id as xdotool prints it). Windows off the screen, such as a
// window manager's check window, do not count.
inline bool inFront(const QString& window) {
  const std::shared_ptr<X11Connection> x11 = X11Connection::shared();
  if (!x11 || !x11->isConnected()) return false;
  const QRect screen(0, 0, x11->screen()->width_in_pixels, x11->screen()->height_in_pixels);
  std::optional<xcb_window_t> front;
  for (const auto& [id, frame] : shownWindows()) {
    if (frame.intersects(screen)) front = id;
  }
  return front == topLevelOf(window.toUInt());
}

// The window with the keyboard focus, as xdotool prints it.
inline QString focusedWindow() {
  QProcess focus;
  focus.start(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")});
  if (!focus.waitForFinished(10000)) return {};
  return QString::fromUtf8(focus.readAllStandardOutput()).trimmed();
}

// Whether a shown window has the geometry `expected`, give or take `slack`
// pixels on each edge.
// The popover while it is shown: a window of its 350 × 520 with at most a
// thin border the same on every side.
inline std::optional<QRect> shownPopover() {
  for (const auto& [id, frame] : shownWindows()) {
    const QSize extra = frame.size() - QSize(350, 520);
    if (extra.width() >= 0 && extra.width() <= 4 && extra.height() == extra.width()) return frame;
  }
  return std::nullopt;
}

// Whether the popover is shown and has the keyboard's focus: placed where
// it stands, framed where a window manager frames it.
inline bool popoverHasTheKeyboard() {
  const std::optional<QRect> popover = shownPopover();
  if (!popover) return false;
  const xcb_window_t focused = topLevelOf(focusedWindow().toUInt());
  for (const auto& [id, frame] : shownWindows()) {
    if (id == focused) return frame == *popover;
  }
  return false;
}

// The ids of the visible windows named exactly `name`, as xdotool finds them.
inline QStringList windowsNamed(const QString& name) {
  QProcess search;
  search.start(QStringLiteral("xdotool"),
               {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                QStringLiteral("^%1$").arg(QRegularExpression::escape(name))});
  if (!search.waitForFinished(10000)) return {};
  return QString::fromUtf8(search.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Where a window (an id as xdotool prints it) stands, in root coordinates;
// empty when it cannot be told.
inline QRect rootGeometry(const QString& window) {
  const std::shared_ptr<X11Connection> x11 = X11Connection::shared();
  if (!x11 || !x11->isConnected()) return {};
  xcb_connection_t* connection = x11->connection();
  const xcb_window_t id = window.toUInt();
  auto geometry = xcbReply(xcb_get_geometry_reply(connection, xcb_get_geometry(connection, id), nullptr));
  auto place = xcbReply(
      xcb_translate_coordinates_reply(connection, xcb_translate_coordinates(connection, id, x11->root(), 0, 0), nullptr));
  if (!geometry || !place) return {};
  return {place->dst_x, place->dst_y, geometry->width, geometry->height};
}

// The window's place on the screen, in root coordinates (its own, inside
// the window manager's frame where one frames it); invalid when the server
// cannot tell.
inline QRect windowGeometry(const QString& id) { return rootGeometry(id); }

inline bool isShown(const QRect& expected, int slack) {
  for (const auto& [id, window] : shownWindows()) {
    if (std::abs(window.left() - expected.left()) <= slack && std::abs(window.top() - expected.top()) <= slack &&
        std::abs(window.right() - expected.right()) <= slack &&
        std::abs(window.bottom() - expected.bottom()) <= slack) {
      return true;
    }
  }
  return false;
}

// The probes below take a grab and let it go again. The server is held
// meanwhile, so that the program under test, whose own grab may be on its
// way, never finds the probe's grab in place and gives up.
template <typename Probe>
auto withServerHeld(xcb_connection_t* connection, Probe probe) {
  xcb_grab_server(connection);
  auto result = probe();
  xcb_ungrab_server(connection);
  xcb_flush(connection);
  return result;
}

// Whether another client holds the pointer now: a grab of our own is
// refused then (and let go at once when it is not).
inline bool pointerHeldByAnother() {
  const std::shared_ptr<X11Connection> x11 = X11Connection::shared();
  if (!x11 || !x11->isConnected()) return false;
  xcb_connection_t* connection = x11->connection();
  const uint8_t status = withServerHeld(connection, [&]() -> uint8_t {
    auto reply = xcbReply(xcb_grab_pointer_reply(
        connection,
        xcb_grab_pointer(connection, 0, x11->root(), 0, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_WINDOW_NONE,
                         XCB_CURSOR_NONE, XCB_CURRENT_TIME),
        nullptr));
    if (!reply) return XCB_GRAB_STATUS_INVALID_TIME;
    if (reply->status == XCB_GRAB_STATUS_SUCCESS) xcb_ungrab_pointer(connection, XCB_CURRENT_TIME);
    return reply->status;
  });
  return status == XCB_GRAB_STATUS_ALREADY_GRABBED;
}

// Whether another client holds the keyboard now, asked the same way.
inline bool keyboardHeldByAnother() {
  const std::shared_ptr<X11Connection> x11 = X11Connection::shared();
  if (!x11 || !x11->isConnected()) return false;
  xcb_connection_t* connection = x11->connection();
  const uint8_t status = withServerHeld(connection, [&]() -> uint8_t {
    auto reply = xcbReply(xcb_grab_keyboard_reply(
        connection,
        xcb_grab_keyboard(connection, 0, x11->root(), XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
        nullptr));
    if (!reply) return XCB_GRAB_STATUS_INVALID_TIME;
    if (reply->status == XCB_GRAB_STATUS_SUCCESS) xcb_ungrab_keyboard(connection, XCB_CURRENT_TIME);
    return reply->status;
  });
  return status == XCB_GRAB_STATUS_ALREADY_GRABBED;
}

// Whether another client grabs the key with the modifiers on the root
// window: our own passive grab of it is refused then (BadAccess).
inline bool keyHeldByAnother(xcb_keycode_t keycode, uint16_t modifiers) {
  const std::shared_ptr<X11Connection> x11 = X11Connection::shared();
  if (!x11 || !x11->isConnected()) return false;
  xcb_connection_t* connection = x11->connection();
  return withServerHeld(connection, [&] {
    xcb_generic_error_t* error = xcb_request_check(
        connection, xcb_grab_key_checked(connection, 0, x11->root(), modifiers, keycode, XCB_GRAB_MODE_ASYNC,
                                         XCB_GRAB_MODE_ASYNC));
    if (!error) {
      xcb_ungrab_key(connection, keycode, x11->root(), modifiers);
      return false;
    }
    const bool held = error->error_code == 10;  // BadAccess
    std::free(error);
    return held;
  });
}

// The keycode of a key name in the current keymap ("period", "p").
inline std::optional<xcb_keycode_t> keycodeOf(const QString& name) {
  QProcess xmodmap;
  xmodmap.start(QStringLiteral("xmodmap"), {QStringLiteral("-pke")});
  xmodmap.waitForFinished(10000);
  const QRegularExpression line(QStringLiteral(R"(keycode\s+(\d+) = %1(\s|$))").arg(name));
  for (const QString& entry : QString::fromUtf8(xmodmap.readAllStandardOutput()).split(u'\n')) {
    const QRegularExpressionMatch match = line.match(entry);
    if (match.hasMatch()) return static_cast<xcb_keycode_t>(match.captured(1).toInt());
  }
  return std::nullopt;
}

// Whether another client grabs Control plus the key: the program takes it.
inline bool controlKeyHeldByAnother(const QString& name) {
  const std::optional<xcb_keycode_t> keycode = keycodeOf(name);
  return keycode && keyHeldByAnother(*keycode, XCB_MOD_MASK_CONTROL);
}

// Whether a shown window smaller than a screen covers `point`: the capture
// toolbar under a selection.
inline bool sessionToolbarShown(const QPoint& point) {
  for (const auto& [id, frame] : shownWindows()) {
    if (frame.contains(point) && frame.width() < 1000 && frame.height() < 400) return true;
  }
  return false;
}

class SignedInKelvo {
 public:
  SignedInKelvo() = default;
  SignedInKelvo(const SignedInKelvo&) = delete;
  SignedInKelvo& operator=(const SignedInKelvo&) = delete;
  // A program still running when the test ends is stopped and checked here,
  // also after a failed assertion ended the test early.
  ~SignedInKelvo() {
    if (const ::testing::AssertionResult stopped = stop(); !stopped) ADD_FAILURE() << stopped.message();
  }

  QString path(const QString& relative) const { return home_.filePath(relative); }

  // The whole test desktop as it looks now, kept as `name` in the home.
  QImage desktopShot(const QString& name = QStringLiteral("desktop.png")) const {
    const QString file = path(name);
    QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), file});
    return QImage(file);
  }

  // The web API root the program is started with.
  QString apiBaseUrl = QStringLiteral("http://127.0.0.1:9");
  // The domain of public links; the program's own when empty.
  QString linkDomain;
  // Further environment variables the program is started with.
  QList<QPair<QString, QString>> extraEnvironment;

  // Starts the program signed in with `key`; `presets` writes further
  // settings before it starts.
  ::testing::AssertionResult start(const QString& key, const std::function<void(UserDefaults&)>& presets = {}) {
    if (!home_.isValid()) return ::testing::AssertionFailure() << "no temporary home";
    for (const char* sub : {"config", "data", "runtime", "cache", "Pictures"}) {
      if (!QDir(home_.path()).mkpath(QString::fromUtf8(sub))) return ::testing::AssertionFailure() << "no " << sub;
    }
    QFile::setPermissions(path(QStringLiteral("runtime")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("KELVO_TEST_HARNESS"));
    environment.insert(QStringLiteral("HOME"), home_.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), path(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), path(QStringLiteral("cache")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), path(QStringLiteral("runtime")));
    environment.insert(QStringLiteral("XDG_PICTURES_DIR"), path(QStringLiteral("Pictures")));
    // The web API only ever on this computer: the stand-in when a test sets
    // one, else a port where nothing listens.
    environment.insert(QStringLiteral("KELVO_API_URL"), apiBaseUrl);
    if (!linkDomain.isEmpty()) environment.insert(QStringLiteral("KELVO_LINK_DOMAIN"), linkDomain);
    // Mesa's software driver (under the movie player) keeps allocations for
    // its lifetime, which tests/support/lsan.supp lets pass; a program that
    // ends cleanly unloads it before the leak check, which then cannot tell
    // whose they were. Loaded from the start, it stays.
    const QString mesa = QStringLiteral("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so");
    if (QFile::exists(mesa) && environment.contains(QStringLiteral("ASAN_OPTIONS"))) {
      environment.insert(QStringLiteral("LD_PRELOAD"), mesa);
      environment.insert(QStringLiteral("ASAN_OPTIONS"), environment.value(QStringLiteral("ASAN_OPTIONS")) +
                                                             QStringLiteral(":verify_asan_link_order=0"));
    }
    for (const auto& [name, value] : extraEnvironment) environment.insert(name, value);
    {
      UserDefaults defaults(defaultsFile());
      // Signed in from the start: the area hot key works only then.
      defaults.setDate(QStringLiteral("signInPendingSince"), QDateTime::currentDateTimeUtc());
      if (presets) presets(defaults);
    }
    program_.setProcessEnvironment(environment);
    program_.setProcessChannelMode(QProcess::SeparateChannels);
    // The log is read from standard error (see log()).
    program_.setReadChannel(QProcess::StandardError);
    endWithThisProcess(program_);
    program_.start(QStringLiteral(KELVO_EXECUTABLE), {QStringLiteral("kelvo://setup?key=") + key});
    if (!program_.waitForStarted(10000)) return ::testing::AssertionFailure() << "the program did not start";
    started_ = true;
    if (!waitForLog("The app has been launched")) return ::testing::AssertionFailure() << log().toStdString();
    const bool tookKey = QTest::qWaitFor(
        [&] { return !UserDefaults(defaultsFile()).contains(QStringLiteral("signInPendingSince")); }, 15000);
    if (!tookKey) return ::testing::AssertionFailure() << "the program did not take the key";
    // Links from other processes are listened to once its event loop runs.
    if (!QTest::qWaitFor([&] { return answers(1000); }, 15000)) {
      return ::testing::AssertionFailure() << "the program does not answer on its socket: " << log().toStdString();
    }
    return ::testing::AssertionSuccess();
  }

  // Logged each time the selection's overlay becomes the window the keys
  // go to, its combinations grabbed.
  inline static const QString overlayTakesKeys = QStringLiteral("The overlay's shortcuts are in force");

  bool waitForLog(const char* text, int timeoutMs = 20000) {
    return QTest::qWaitFor([&] { return log().contains(QString::fromUtf8(text)); }, timeoutMs);
  }

  // Presses the area hot key with the pointer at `pointer` and drags the
  // selection X11 (300, 200) to (700, 500) of the main screen; true once
  // the capture session took it, shows its toolbar and takes the keys.
  bool selectArea(QPoint pointer = {960, 700}) {
    if (!xdotool({QStringLiteral("mousemove"), QString::number(pointer.x()), QString::number(pointer.y())})) return false;
    // The session opens on the screen that holds the pointer.
    if (!QTest::qWaitFor([&] { return pointerPosition() == pointer; }, 10000)) return false;
    if (!xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+1")})) return false;
    if (!waitForLog("Showing custom selection overlay", 10000)) return false;
    // The drag goes to the selection once it holds the pointer and the
    // keyboard, which it may take only after the hot key is let go of.
    if (!QTest::qWaitFor([] { return pointerHeldByAnother() && keyboardHeldByAnother(); }, 10000)) return false;
    const qsizetype keysTaken = log().count(overlayTakesKeys);
    if (!drag({300, 200}, {700, 500}) || !waitForLog("Custom selection completed", 10000)) return false;
    // A user acts once the session's tools are there: the capture toolbar
    // under the selection, shown with the session's other windows, and the
    // overlay taking the keys.
    // The overlay's combinations hold from the moment it shows; its plain
    // keys once it has the keyboard's focus, which the window under the
    // selection had until then.
    return QTest::qWaitFor([] { return sessionToolbarShown(QPoint(500, 537)); }, 10000) &&
           QTest::qWaitFor([&] { return log().count(overlayTakesKeys) > keysTaken; }, 10000) &&
           QTest::qWaitFor([] { return rootGeometry(focusedWindow()) == QRect(300, 200, 400, 300); }, 10000);
  }

  // Clicks the mode button at X11 `button` of the capture toolbar once the
  // toolbar holds it (after selectArea()); true once the session has
  // switched to `mode` ("screencast", "gif"), after which its shutter
  // records.
  bool selectMode(QPoint button, const QString& mode) {
    if (!QTest::qWaitFor([&] { return sessionToolbarShown(button); }, 10000)) return false;
    if (!click(button.x(), button.y())) return false;
    const QString switched = QStringLiteral("The capture session is in the %1 mode").arg(mode);
    return QTest::qWaitFor([&] { return log().contains(switched); }, 10000);
  }

  // Whether the program's main loop answers a second instance within
  // `timeoutMs` (an empty hand-over, which it takes and does nothing with).
  bool answers(int timeoutMs) const {
    return SingleInstance::send(path(QStringLiteral("runtime/kelvo.socket")), {}, timeoutMs);
  }

  // SIGTERM, after which the program must end by itself within `timeoutMs`
  // with status 0 and no crash report; else it is killed and the result
  // says which of these failed, with the end of its log.
  // A program that ended before without being asked fails it too.
  [[nodiscard]] ::testing::AssertionResult stop(int timeoutMs = 5000) {
    if (!started_) return ::testing::AssertionSuccess();
    started_ = false;
    ::testing::AssertionResult result = ::testing::AssertionSuccess();
    if (program_.state() == QProcess::NotRunning) {
      result = ::testing::AssertionFailure() << "Kelvo ended before the test stopped it: ";
      if (const auto ended = endsCleanly(program_, internalFolder(), 0, "its start"); !ended) {
        result << ended.message();
      } else {
        result << "status 0";
      }
    } else {
      result = terminateCleanly(program_, internalFolder(), timeoutMs);
    }
    if (!result) result << logTail();
    return result;
  }

  // Whether the program, asked to quit by the user (`cause`), ends by
  // itself within `timeoutMs` as cleanly as stop() asks.
  [[nodiscard]] ::testing::AssertionResult endsByItself(int timeoutMs, const char* cause) {
    started_ = false;
    ::testing::AssertionResult result = endsCleanly(program_, internalFolder(), timeoutMs, cause);
    if (!result) result << logTail();
    return result;
  }

  // The end of the log for a failure message: from a sanitizer's report on
  // when there is one.
  std::string logTail() {
    const QString& all = log();
    const qsizetype report = all.indexOf(QRegularExpression(QStringLiteral("==\\d+==ERROR: \\w+Sanitizer")));
    if (report >= 0) return "\nIts sanitizer report:\n" + all.mid(report, 12000).toStdString();
    return "\nIts log ends:\n" + all.right(4000).toStdString();
  }

  QProcess& program() { return program_; }
  // What the program has logged so far.
  const QString& log() {
    // Nothing to read before the first start.
    if (program_.isOpen()) {
      // What is in the pipe already, not only what the event loop has read
      // from it: a line logged before a window was shown is there once the
      // window is seen.
      while (program_.state() == QProcess::Running && program_.waitForReadyRead(0)) {
      }
      log_ += QString::fromUtf8(program_.readAllStandardError());
    }
    return log_;
  }

 private:
  QString defaultsFile() const { return path(QStringLiteral("config/Kelvo/defaults.json")); }
  // Where the program keeps its crash reports.
  QString internalFolder() const { return path(QStringLiteral("data/kelvo")); }

  QTemporaryDir home_;
  QProcess program_;
  QString log_;
  // Started and not yet stopped or seen to end.
  bool started_ = false;
};

}  // namespace kelvo::test
