// Whole-process timings of two everyday paths, side by side with the program
// a Linux user would pick instead, on the same display in the same run:
//
//   start-up   `kelvo --login-item` until its icon is docked in the tray
//              host, against `flameshot` (its tray daemon) until its icon is
//   hot key    the area hot key (Control-Shift-1) until the selection window
//              covering the main screen is mapped, Kelvo signed in and warm,
//              against `flameshot gui` with its daemon already running
//   popover    the first click on the icon of a Kelvo started at login with
//              10,000 captures in its folder, until the popover is mapped and
//              its list painted (read off the screen); no peer
//
// The hot key is pressed through XTest on the benchmark's own connection and
// timed from that press; the peer has no hot key of its own without a window
// manager, so its time counts from starting `flameshot gui`, which is not
// waited for to end. For comparison with older runs the hot key is also timed
// from starting `xdotool key` (whose own start takes some 17 ms before the key
// reaches the server). Both programs run on the same two cores (taskset;
// KELVO_BENCH_CORES chooses others) and take turns run by run, the one that
// went first going second the next time. Each side's median and range of
// the same runs are printed with the ratio of the medians Kelvo / peer;
// these machines are noisy, so only the ratios count.
//
// Needs an X display with an XEmbed tray host, a session bus and a Secret
// Service (scripts/bench starts the test desktop), xdotool, and flameshot
// for the comparison (left out without it).
//
//   fast_paths_bench [runs]      runs per path, 9 by default
//
// KELVO_BENCH_EXE names another Kelvo executable to time (an older build,
// to compare two in the same run).

#include "capture_pictures.h"
#include "peer_comparison.h"
#include "platform/defaults/user_defaults.h"

#include <QGuiApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRect>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace kelvo {
namespace {

template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <class T>
Reply<T> reply(T* raw) {
  return Reply<T>(raw, &std::free);
}

// Our own connection to the display: the docked tray icons and the windows
// mapped on the root.
class Display {
 public:
  Display() : connection_(xcb_connect(nullptr, nullptr)) {
    if (xcb_connection_has_error(connection_)) return;
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    const char name[] = "_XEMBED_INFO";
    auto atom = reply(xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 0, sizeof name - 1, name), nullptr));
    if (atom) xembedInfo_ = atom->atom;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection_);
  }
  ~Display() { xcb_disconnect(connection_); }
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

  bool ok() const { return !xcb_connection_has_error(connection_) && xembedInfo_ != XCB_ATOM_NONE; }

  // Presses and releases the keysyms in order (the last one is the key, the
  // others its modifiers) as a keyboard would, through XTest.
  bool pressKeys(const std::vector<xcb_keysym_t>& keysyms) {
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection_);
    std::vector<xcb_keycode_t> codes;
    for (const xcb_keysym_t keysym : keysyms) {
      xcb_keycode_t* found = xcb_key_symbols_get_keycode(symbols, keysym);
      if (found && found[0] != XCB_NO_SYMBOL) codes.push_back(found[0]);
      std::free(found);
    }
    xcb_key_symbols_free(symbols);
    if (codes.size() != keysyms.size()) return false;
    for (const xcb_keycode_t code : codes) xcb_test_fake_input(connection_, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, root_, 0, 0, 0);
    for (auto code = codes.rbegin(); code != codes.rend(); ++code) {
      xcb_test_fake_input(connection_, XCB_KEY_RELEASE, *code, XCB_CURRENT_TIME, root_, 0, 0, 0);
    }
    xcb_flush(connection_);
    return true;
  }

  // Viewable windows carrying XEmbed information anywhere under the root:
  // the icons a tray host has docked.
  std::set<xcb_window_t> dockedIcons() {
    std::set<xcb_window_t> icons;
    std::vector<xcb_window_t> level{root_};
    while (!level.empty()) {
      std::vector<xcb_query_tree_cookie_t> trees;
      for (const xcb_window_t window : level) trees.push_back(xcb_query_tree(connection_, window));
      std::vector<xcb_window_t> next;
      for (const auto cookie : trees) {
        auto tree = reply(xcb_query_tree_reply(connection_, cookie, nullptr));
        if (!tree) continue;
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        next.insert(next.end(), children, children + xcb_query_tree_children_length(tree.get()));
      }
      std::vector<xcb_get_property_cookie_t> properties;
      std::vector<xcb_get_window_attributes_cookie_t> attributes;
      for (const xcb_window_t window : next) {
        properties.push_back(xcb_get_property(connection_, 0, window, xembedInfo_, XCB_GET_PROPERTY_TYPE_ANY, 0, 2));
        attributes.push_back(xcb_get_window_attributes(connection_, window));
      }
      for (std::size_t i = 0; i < next.size(); ++i) {
        auto property = reply(xcb_get_property_reply(connection_, properties[i], nullptr));
        auto attribute = reply(xcb_get_window_attributes_reply(connection_, attributes[i], nullptr));
        if (property && property->value_len > 0 && attribute && attribute->map_state == XCB_MAP_STATE_VIEWABLE) {
          icons.insert(next[i]);
        }
      }
      level = std::move(next);
    }
    return icons;
  }

  // Waits until an icon not in `before` is docked; the icon.
  std::optional<xcb_window_t> waitForNewIcon(const std::set<xcb_window_t>& before, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
      for (const xcb_window_t icon : dockedIcons()) {
        if (!before.count(icon)) return icon;
      }
      QThread::usleep(500);
    }
    return std::nullopt;
  }

  // The window's place in root coordinates; invalid when it is gone.
  QRect rootGeometry(xcb_window_t window) {
    auto geometry = reply(xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr));
    auto place = reply(
        xcb_translate_coordinates_reply(connection_, xcb_translate_coordinates(connection_, window, root_, 0, 0), nullptr));
    if (!geometry || !place) return {};
    return QRect(place->dst_x, place->dst_y, geometry->width, geometry->height);
  }

  // Clicks the left button at `point` through XTest.
  void click(const QPoint& point) {
    xcb_test_fake_input(connection_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_, int16_t(point.x()),
                        int16_t(point.y()), 0);
    xcb_test_fake_input(connection_, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, root_, 0, 0, 0);
    xcb_test_fake_input(connection_, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, root_, 0, 0, 0);
    xcb_flush(connection_);
  }

  // Waits for a child of the root of `size` (with a thin border of at most
  // 2 pixels) to be mapped; its place.
  std::optional<QRect> waitForMapOfSize(const QSize& size, int timeoutMs) {
    std::optional<QRect> found;
    waitForMap(
        [&](xcb_window_t window) {
          const QRect place = rootGeometry(window);
          const QSize extra = place.size() - size;
          if (extra.width() < 0 || extra.width() > 4 || extra.height() != extra.width()) return false;
          found = place;
          return true;
        },
        timeoutMs);
    return found;
  }

  // Waits until the row of pixels across `area` at `y` holds more than a
  // few colours, as a list of captures painted there does and a window's
  // background does not.
  bool waitForPaintedRow(const QRect& area, int y, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
      auto image = reply(xcb_get_image_reply(
          connection_,
          xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, int16_t(area.left()), int16_t(y),
                        uint16_t(area.width()), 1, ~0u),
          nullptr));
      if (image && image->depth >= 24) {
        const auto* pixels = reinterpret_cast<const uint32_t*>(xcb_get_image_data(image.get()));
        const int count = xcb_get_image_data_length(image.get()) / 4;
        std::set<uint32_t> colours;
        for (int i = 0; i < count && colours.size() < 4; ++i) colours.insert(pixels[i] & 0xffffff);
        if (colours.size() >= 4) return true;
      }
      QThread::usleep(100);
    }
    return false;
  }

  // Forgets the events so far.
  void drain() {
    while (auto* event = xcb_poll_for_event(connection_)) std::free(event);
  }

  // Waits for a child of the root covering `area` to be mapped; its id.
  std::optional<xcb_window_t> waitForCoveringMap(const QRect& area, int timeoutMs) {
    return waitForMap([&](xcb_window_t window) { return covers(window, area); }, timeoutMs);
  }

  // Waits for a child of the root to be mapped for which `wanted` is true;
  // its id.
  template <class Wanted>
  std::optional<xcb_window_t> waitForMap(Wanted wanted, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
      auto* event = xcb_poll_for_event(connection_);
      if (!event) {
        QThread::usleep(100);
        continue;
      }
      std::optional<xcb_window_t> mapped;
      if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
        const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
        if (map->event == root_) mapped = map->window;
      }
      std::free(event);
      if (mapped && wanted(*mapped)) return mapped;
    }
    return std::nullopt;
  }

  bool waitForUnmap(xcb_window_t window, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
      auto attributes =
          reply(xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window), nullptr));
      if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) return true;
      QThread::msleep(5);
    }
    return false;
  }

  QRect mainScreen() {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    // The test desktop's primary output is 1920 x 1080 at the origin; a
    // single-screen desktop is all main screen.
    return QRect(0, 0, std::min<int>(screen->width_in_pixels, 1920), std::min<int>(screen->height_in_pixels, 1080));
  }

 private:
  bool covers(xcb_window_t window, const QRect& area) {
    auto geometry = reply(xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr));
    return geometry && QRect(geometry->x, geometry->y, geometry->width, geometry->height).contains(area);
  }

  xcb_connection_t* connection_;
  xcb_window_t root_ = XCB_WINDOW_NONE;
  xcb_atom_t xembedInfo_ = XCB_ATOM_NONE;
};

bool xdotool(const QStringList& arguments) {
  QProcess process;
  process.start(QStringLiteral("xdotool"), arguments);
  return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// A program in a home of its own.
class Program {
 public:
  explicit Program(QString executable) : executable_(std::move(executable)) {
    for (const char* sub : {"config", "data", "runtime", "cache", "Pictures"}) QDir(home_.path()).mkpath(QString::fromUtf8(sub));
    QFile::setPermissions(path(QStringLiteral("runtime")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    environment_ = QProcessEnvironment::systemEnvironment();
    environment_.insert(QStringLiteral("HOME"), home_.path());
    environment_.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
    environment_.insert(QStringLiteral("XDG_DATA_HOME"), path(QStringLiteral("data")));
    environment_.insert(QStringLiteral("XDG_CACHE_HOME"), path(QStringLiteral("cache")));
    environment_.insert(QStringLiteral("XDG_RUNTIME_DIR"), path(QStringLiteral("runtime")));
    environment_.insert(QStringLiteral("XDG_PICTURES_DIR"), path(QStringLiteral("Pictures")));
    process_.setProcessEnvironment(environment_);
    process_.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    process_.setStandardErrorFile(QProcess::nullDevice());
  }
  ~Program() { stop(); }

  QString path(const QString& relative) const { return home_.filePath(relative); }

  // Started on the comparison's cores; taskset becomes the program.
  bool start(const QStringList& arguments) {
    const QStringList command = bench::pinned(QStringList{executable_} + arguments);
    process_.start(command.first(), command.mid(1));
    return process_.waitForStarted(10000);
  }

  // Runs a short-lived command of the same program in the same home.
  QProcess* runDetachedCommand(const QStringList& arguments) {
    auto* process = new QProcess;
    process->setProcessEnvironment(environment_);
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    const QStringList command = bench::pinned(QStringList{executable_} + arguments);
    process->start(command.first(), command.mid(1));
    return process;
  }

  void stop() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!process_.waitForFinished(5000)) {
      process_.kill();
      process_.waitForFinished(5000);
    }
  }

 private:
  QString executable_;
  QTemporaryDir home_;
  QProcessEnvironment environment_;
  QProcess process_;
};

using bench::spreadOf;

// Milliseconds of a start until the icon is docked; none on failure.
std::optional<double> startUpTime(Display& display, Program& program, const QStringList& arguments) {
  const std::set<xcb_window_t> before = display.dockedIcons();
  QElapsedTimer timer;
  timer.start();
  if (!program.start(arguments) || !display.waitForNewIcon(before, 20000)) {
    std::fprintf(stderr, "no icon was docked\n");
    program.stop();
    return std::nullopt;
  }
  const double elapsed = static_cast<double>(timer.nsecsElapsed()) / 1e6;
  QThread::msleep(300);
  program.stop();
  QThread::msleep(300);
  return elapsed;
}

// The start-up of Kelvo and of the peer (when there is one) in turns. The
// first round fills the disk caches and the programs' own folders and is
// not counted. A side that fails once is left out from then on (its times
// emptied).
void startUpTimesInTurns(Display& display, Program& kelvo, const QStringList& kelvoArguments, Program* peer,
                         int runs, std::vector<double>& ours, std::vector<double>& theirs) {
  bool oursFailed = false;
  bool theirsFailed = peer == nullptr;
  for (int run = 0; run <= runs; ++run) {
    bench::inTurns(
        run,
        [&] {
          if (oursFailed) return;
          const std::optional<double> time = startUpTime(display, kelvo, kelvoArguments);
          if (!time) oursFailed = true;
          else if (run > 0) ours.push_back(*time);
        },
        [&] {
          if (theirsFailed) return;
          const std::optional<double> time = startUpTime(display, *peer, {});
          if (!time) theirsFailed = true;
          else if (run > 0) theirs.push_back(*time);
        });
  }
  if (oursFailed) ours.clear();
  if (theirsFailed) theirs.clear();
}

// Milliseconds from the first click on the icon of a program started at
// login until its popover (350 x 520) is mapped and its list painted, each
// run a new start that has had `settleMs` to list its captures.
std::vector<double> firstPopoverTimes(Display& display, Program& kelvo, int runs, int settleMs) {
  std::vector<double> times;
  for (int run = 0; run < runs; ++run) {
    const std::set<xcb_window_t> before = display.dockedIcons();
    if (!kelvo.start({QStringLiteral("--login-item")})) return {};
    const std::optional<xcb_window_t> icon = display.waitForNewIcon(before, 20000);
    if (!icon) {
      std::fprintf(stderr, "no icon was docked\n");
      return {};
    }
    QThread::msleep(settleMs);
    const QRect place = display.rootGeometry(*icon);
    display.drain();
    QElapsedTimer timer;
    timer.start();
    display.click(place.center());
    const std::optional<QRect> popover = display.waitForMapOfSize(QSize(350, 520), 10000);
    // A row through the list's second cell.
    if (!popover || !display.waitForPaintedRow(popover->adjusted(2, 0, -2, 0), popover->top() + 200, 10000)) {
      std::fprintf(stderr, "no popover was painted\n");
      return {};
    }
    times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    kelvo.stop();
    QThread::msleep(300);
  }
  return times;
}

// Milliseconds from `trigger` until a window covering the main screen is
// mapped, after which Escape closes it again; none on failure.
std::optional<double> selectionTime(Display& display, const std::function<void()>& trigger) {
  const QRect area = display.mainScreen();
  QThread::msleep(400);
  display.drain();
  QElapsedTimer timer;
  timer.start();
  trigger();
  const auto window = display.waitForCoveringMap(area, 10000);
  if (!window) {
    std::fprintf(stderr, "no selection window was mapped\n");
    return std::nullopt;
  }
  const double elapsed = static_cast<double>(timer.nsecsElapsed()) / 1e6;
  QThread::msleep(300);
  xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
  if (!display.waitForUnmap(*window, 10000)) {
    std::fprintf(stderr, "Escape did not close the selection window\n");
    return std::nullopt;
  }
  return elapsed;
}

// The selection of each side (a trigger of none: no such side) in turns;
// the first round is not counted. A side that fails once is left out from
// then on (its times emptied).
void selectionTimesInTurns(Display& display, const std::function<void()>& ourTrigger,
                           const std::function<void()>& theirTrigger, int runs, std::vector<double>& ours,
                           std::vector<double>& theirs) {
  const QRect area = display.mainScreen();
  xdotool({QStringLiteral("mousemove"), QString::number(area.center().x()), QString::number(area.center().y())});
  bool oursFailed = !ourTrigger;
  bool theirsFailed = !theirTrigger;
  for (int run = 0; run <= runs; ++run) {
    bench::inTurns(
        run,
        [&] {
          if (oursFailed) return;
          const std::optional<double> time = selectionTime(display, ourTrigger);
          if (!time) oursFailed = true;
          else if (run > 0) ours.push_back(*time);
        },
        [&] {
          if (theirsFailed) return;
          const std::optional<double> time = selectionTime(display, theirTrigger);
          if (!time) theirsFailed = true;
          else if (run > 0) theirs.push_back(*time);
        });
  }
  if (oursFailed) ours.clear();
  if (theirsFailed) theirs.clear();
}

// Signs the program in through its link and waits until it has taken the key.
bool startSignedIn(Program& kelvo) {
  const QString defaultsFile = kelvo.path(QStringLiteral("config/Kelvo/defaults.json"));
  {
    UserDefaults defaults(defaultsFile);
    defaults.setDate(QStringLiteral("signInPendingSince"), QDateTime::currentDateTimeUtc());
  }
  if (!kelvo.start({QStringLiteral("kelvo://setup?key=benchKey41")})) return false;
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < 20000) {
    if (!UserDefaults(defaultsFile).contains(QStringLiteral("signInPendingSince"))) return true;
    QThread::msleep(50);
  }
  return false;
}

void printRow(const char* path, const char* peer, const std::vector<double>& ours, const std::vector<double>& theirs,
              const char* goal) {
  if (ours.empty()) {
    std::printf("row %s: Kelvo failed, no ratio\n", path);
    return;
  }
  if (theirs.empty()) {
    std::printf("row %s: Kelvo %s; %s not run (not installed or failed), no ratio\n", path,
                bench::describe(ours, "ms").constData(), peer);
    return;
  }
  std::printf("row %s: Kelvo %s, %s %s, ratio of medians Kelvo/peer %.2f (goal %s)\n", path,
              bench::describe(ours, "ms").constData(), peer, bench::describe(theirs, "ms").constData(),
              bench::medianRatio(ours, theirs), goal);
}

}  // namespace
}  // namespace kelvo

int main(int argc, char** argv) {
  using namespace kelvo;
  QGuiApplication application(argc, argv);
  // Other benchmarks' flags may be passed along by scripts/bench: only a
  // plain number counts.
  bool number = false;
  const int asked = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt(&number) : 0;
  const int runs = number && asked > 0 ? asked : 9;
  kelvo::Display display;
  if (!display.ok()) {
    std::printf("no X display: fast paths not measured\n");
    return 0;
  }
  const QString flameshot = QStandardPaths::findExecutable(QStringLiteral("flameshot"));

  std::vector<double> kelvoStart, flameshotStart, kelvoKey, kelvoXdotoolKey, flameshotKey, kelvoPopover;
  constexpr int captureCount = 10000;
  {
    Program kelvo(qEnvironmentVariable("KELVO_BENCH_EXE", QStringLiteral(KELVO_EXECUTABLE)));
    std::unique_ptr<Program> peer = flameshot.isEmpty() ? nullptr : std::make_unique<Program>(flameshot);
    // Signed in once; a login item starts a set-up program.
    if (startSignedIn(kelvo)) {
      QThread::msleep(500);
      kelvo.stop();
      startUpTimesInTurns(display, kelvo, {QStringLiteral("--login-item")}, peer.get(), runs, kelvoStart,
                          flameshotStart);
      // Both running, each waiting for its trigger.
      const bool peerRuns = peer && peer->start({});
      if (kelvo.start({QStringLiteral("--login-item")})) {
        QThread::sleep(2);
        // Each client process of the peer hands the request to its daemon;
        // they are reaped at the end.
        std::vector<std::unique_ptr<QProcess>> clients;
        std::function<void()> peerTrigger;
        if (peerRuns) peerTrigger = [&] { clients.emplace_back(peer->runDetachedCommand({QStringLiteral("gui")})); };
        selectionTimesInTurns(
            display,
            [&display] {
              // Control_L, Shift_L, 1
              if (!display.pressKeys({0xffe3, 0xffe1, 0x31})) std::fprintf(stderr, "the keymap has no Control-Shift-1\n");
            },
            peerTrigger, runs, kelvoKey, flameshotKey);
        for (auto& client : clients) {
          if (!client->waitForFinished(2000)) client->kill();
          client->waitForFinished(2000);
        }
        if (peer) peer->stop();
        // Started, not waited for, as `flameshot gui` is above: the time
        // counts until the window is mapped, not until xdotool has let go
        // of the keys and ended. Kelvo alone, for comparison with older
        // runs.
        std::vector<std::unique_ptr<QProcess>> keys;
        std::vector<double> none;
        selectionTimesInTurns(
            display,
            [&keys] {
              keys.push_back(std::make_unique<QProcess>());
              keys.back()->start(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+shift+1")});
            },
            {}, runs, kelvoXdotoolKey, none);
        for (auto& key : keys) key->waitForFinished(2000);
        kelvo.stop();
        QThread::msleep(300);
      }
      if (peer) peer->stop();
      if (bench::writeCapturePictures(kelvo.path(QStringLiteral("Pictures/Kelvo")), captureCount)) kelvoPopover = firstPopoverTimes(display, kelvo, 5, 8000);
    } else {
      std::fprintf(stderr, "Kelvo did not take the sign-in key\n");
    }
  }
  printRow("start-up to docked tray icon", "flameshot", kelvoStart, flameshotStart, "<= 0.7");
  printRow("area hot key to selection window", "flameshot gui", kelvoKey, flameshotKey, "<= 0.12");
  if (!kelvoXdotoolKey.empty()) {
    std::printf("area hot key sent by starting xdotool, for comparison: Kelvo %s\n",
                bench::describe(kelvoXdotoolKey, "ms").constData());
  }
  if (kelvoPopover.empty()) {
    std::printf("row first popover after a start at login, %d captures: Kelvo failed\n", captureCount);
  } else {
    std::printf("row first popover after a start at login, %d captures: click to list painted %s (target 16 ms: %s)\n",
                captureCount, bench::describe(kelvoPopover, "ms").constData(),
                spreadOf(kelvoPopover).median <= 16 ? "met" : "MISSED");
  }
  return 0;
}
