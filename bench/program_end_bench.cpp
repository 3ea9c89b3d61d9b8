// Whole-process timing of the program's end: from SIGTERM until the process
// is gone, with every core kept busy beside it (`stress-ng --cpu <cores>`),
// in each of these states:
//
//   idle              signed in, nothing under way
//   big captures      3 s after a start with six 1 GiB captures in the folder
//                     (the index is hashing them)
//   text capture      0-500 ms after a capture of a screen full of words (its
//                     text is being recognised), the delay spread evenly over
//                     the runs
//   movie             during the recognition of the frames of a 60 s movie
//                     (movies recognised too, at normal priority)
//   link of a movie   right after a click on a 3 GB movie in the popover (its
//                     link is being made)
//   dropped file      during the copy of a 2 GB file dragged onto the popover
//                     from another program's window
//   upload            during the upload of a 200 MB file handed over as
//                     "Share with Kelvo" does
//   recording         while recording an area
//   finishing         while the recording just stopped is being finished
//   editor alert      in the image editor with its alert up
//   copy shortcut     0-100 ms after Ctrl+C on a finished selection; counts
//                     how many of the quits left the capture's file
//
// The program runs signed in against the tests' stand-in account service on
// 127.0.0.1. Each state runs `runs` times (20 by default); the worst and the
// median are printed, and how many runs ended otherwise than by themselves
// with status 0 (a forced end of the watchdog, which names the wait it cut, a
// crash, a kill after 10 s). Goal: the worst run 1 s or less in each state.
//
// Needs the test desktop with two screens (drops need a bare server or a
// window manager that passes them on), xdotool, ImageMagick and ffmpeg;
// stress-ng for the busy cores (the numbers of an idle machine are printed
// without it). With KELVO_BENCH_BACKTRACE_MS set, an end that takes longer
// than that gets the backtraces of its threads printed (gdb).
//
//   program_end_bench [runs] [words in the names of the states to run]

#include "../tests/e2e/signed_in_kelvo.h"
#include "peer_comparison.h"
#include "platform/defaults/user_defaults.h"
#include "support/file_drag_source.h"
#include "support/slow_drag.h"
#include "support/stand_in_account_service.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kelvo {
namespace {

using test::xdotool;

bool run(const QString& program, const QStringList& arguments, int timeoutMs = 60000) {
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(program, arguments);
  return process.waitForFinished(timeoutMs) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// A sparse file of `bytes`: whoever reads it reads them all, the disk holds
// nothing.
bool sparseFile(const QString& path, qint64 bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.resize(bytes);
}

QStringList filesIn(const QString& folder, const QString& pattern) {
  return QDir(folder).entryList({pattern}, QDir::Files | QDir::Hidden, QDir::Name);
}

// A page of words filling the main screen, shown by ImageMagick's display.
bool showPageOfWords(QProcess& viewer, const QString& folder) {
  const QString page = QDir(folder).filePath(QStringLiteral("words.png"));
  QStringList arguments{QStringLiteral("-size"), QStringLiteral("1900x1060"), QStringLiteral("xc:white"),
                        QStringLiteral("-fill"), QStringLiteral("black"), QStringLiteral("-pointsize"),
                        QStringLiteral("22")};
  for (int line = 0; line < 38; ++line) {
    arguments << QStringLiteral("-draw")
              << QStringLiteral("text 20,%1 'Quick brown foxes jump over the lazy dogs, line %2 of a page full of words "
                                "to recognise before the program may end'")
                     .arg(30 + line * 27)
                     .arg(line);
  }
  arguments << page;
  if (!run(QStringLiteral("convert"), arguments)) return false;
  viewer.start(QStringLiteral("display"), {QStringLiteral("-geometry"), QStringLiteral("+0+0"),
                                           QStringLiteral("-borderwidth"), QStringLiteral("0"), page});
  return viewer.waitForStarted(10000);
}

// `megabytes` of random bytes.
bool randomFile(const QString& path, int megabytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  QByteArray piece(1024 * 1024, Qt::Uninitialized);
  for (int i = 0; i < megabytes; ++i) {
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(piece.data()), piece.size() / 4);
    if (file.write(piece) != piece.size()) return false;
  }
  return true;
}

// What every state shares: the stand-in service, the scratch folder and the
// files made once for all runs.
struct Bench {
  test::StandInAccountService service;
  QTemporaryDir scratch;
  QString movie;         // 60 s of a moving test picture, H.264
  QString upload;        // 200 MB of random bytes
  QString dropped;       // 2 GB, sparse
  bool havePage = false;
};

// One run of a state: the program in a home of its own.
struct Run {
  Run(Bench& shared, int number, int of) : bench(shared), index(number), runs(of) {
    kelvo.apiBaseUrl = bench.service.apiBaseUrl();
    kelvo.linkDomain = bench.service.apiBaseUrl() + QStringLiteral("/p");
    // What the service was asked is this run's.
    bench.service.server().clearRequests();
  }
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  Bench& bench;
  const int index;
  const int runs;
  test::SignedInKelvo kelvo;
  // Further settings before the start.
  std::function<void(UserDefaults&)> presets;
  // Programs the run starts beside Kelvo, ended with it.
  std::vector<std::unique_ptr<QProcess>> helpers;

  // This run's share of [0, spanMs], spread evenly over the runs.
  int spread(int spanMs) const { return runs > 1 ? index * spanMs / (runs - 1) : 0; }
  QString captureFolder() const { return kelvo.path(QStringLiteral("Pictures/Kelvo")); }

  ~Run() {
    for (auto& helper : helpers) test::stopProgram(*helper);
  }
};

// The popover, once shown.
std::optional<QRect> waitForPopover(int timeoutMs = 10000) {
  std::optional<QRect> popover;
  (void)QTest::qWaitFor([&] { return (popover = test::shownPopover()).has_value(); }, timeoutMs);
  return popover;
}

// The popover's content origin (inside its border).
QPoint contentOrigin(const QRect& popover) {
  const int border = (popover.width() - 350) / 2;
  return popover.topLeft() + QPoint(border, border);
}

// The middle of the first cell of the popover's list.
QPoint firstCell(const QRect& popover) { return contentOrigin(popover) + QPoint(4 + 80, 120 + 4 + 38); }

// Signed in with a profile: the service was asked who it is.
bool profileAsked(Bench& bench) {
  return QTest::qWaitFor(
      [&] { return bench.service.requestLines().contains(QStringLiteral("GET /api/v1/profile/me")); }, 15000);
}

// Selects X11 `from` to `to` with the area hot key and waits until the
// overlay's own shortcuts (Ctrl+C among them) are in force.
bool selectWithShortcuts(Run& run, QPoint from, QPoint to) {
  if (!xdotool({QStringLiteral("mousemove"), QStringLiteral("960"), QStringLiteral("540")}) ||
      !xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+1")}) ||
      !run.kelvo.waitForLog("Showing custom selection overlay")) {
    return false;
  }
  return QTest::qWaitFor([] { return test::keyboardHeldByAnother(); }, 10000) &&
         xdotool({QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y()),
                  QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("mousemove"),
                  QString::number((from.x() + to.x()) / 2), QString::number((from.y() + to.y()) / 2),
                  QStringLiteral("mousemove"), QString::number(to.x()), QString::number(to.y()),
                  QStringLiteral("mouseup"), QStringLiteral("1")}) &&
         run.kelvo.waitForLog("Custom selection completed") &&
         run.kelvo.waitForLog("The overlay's shortcuts are in force");
}

// Records X11 (300, 200, 400 x 300) of the main screen with the capture
// toolbar's shutter in screencast mode; true once the movie is being written.
bool startRecording(Run& run) {
  if (!run.kelvo.selectArea()) return false;
  // The toolbar takes clicks a moment after it shows.
  QTest::qWait(1000);
  // The screencast mode right of the shutter, the shutter under the
  // selection's centre.
  if (!test::click(607, 537)) return false;
  QTest::qWait(500);
  if (!test::click(500, 537)) return false;
  return QTest::qWaitFor(
      [&] { return !filesIn(run.kelvo.path(QStringLiteral("data/kelvo/videos")), QStringLiteral("*.mp4")).isEmpty(); },
      10000);
}

// Starts this executable as the drag source of `file` at X11 `place`; true
// once its window is up.
bool startDragSource(Run& run, const QString& file, const QRect& place) {
  auto source = std::make_unique<QProcess>();
  source->start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--drag-source"), file,
                 QStringLiteral("%1,%2,%3,%4").arg(place.x()).arg(place.y()).arg(place.width()).arg(place.height())});
  if (!source->waitForStarted(10000)) return false;
  QProcess* started = source.get();
  run.helpers.push_back(std::move(source));
  QByteArray output;
  return QTest::qWaitFor(
      [&] {
        output += started->readAllStandardOutput();
        return output.contains("ready");
      },
      15000);
}

using test::slowDrag;

// The windows of a process shown now, by xdotool's ids.
QStringList windowsOf(qint64 pid) {
  QProcess search;
  search.start(QStringLiteral("xdotool"),
               {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), QString::number(pid)});
  if (!search.waitForFinished(10000)) return {};
  return QString::fromUtf8(search.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

struct State {
  const char* name;
  // Before the start: files and settings of the run.
  std::function<bool(Run&)> before;
  // Brings the started program into the state; false when it could not.
  std::function<bool(Run&)> prepare;
  // After the end, for the states that count what it kept.
  std::function<bool(Run&)> kept;
};

std::vector<State> states(Bench& bench) {
  return {
      {"idle", {}, [](Run&) { QTest::qWait(1000); return true; }, {}},
      {"3 s after a start with six 1 GiB captures",
       [](Run& run) {
         QDir().mkpath(run.captureFolder());
         for (int i = 0; i < 6; ++i) {
           if (!sparseFile(QDir(run.captureFolder()).filePath(QStringLiteral("Screen Shot big %1.png").arg(i)),
                           1LL << 30)) {
             return false;
           }
         }
         return true;
       },
       [](Run&) {
         QTest::qWait(3000);
         return true;
       },
       {}},
      {"0-500 ms after a capture of a screen full of words",
       [&bench](Run& run) {
         run.presets = [](UserDefaults& defaults) { defaults.setBool(QStringLiteral("saveToFilesOnCopy"), true); };
         return bench.havePage;
       },
       [](Run& run) {
         if (!selectWithShortcuts(run, {10, 10}, {1890, 1050}) || !xdotool({QStringLiteral("key"), QStringLiteral("ctrl+c")})) {
           return false;
         }
         if (!QTest::qWaitFor([&] { return !filesIn(run.captureFolder(), QStringLiteral("Screen Shot *")).isEmpty(); },
                              20000)) {
           return false;
         }
         QTest::qWait(run.spread(500));
         return true;
       },
       {}},
      {"during the recognition of a 60 s movie",
       [&bench](Run& run) {
         if (bench.movie.isEmpty()) return false;
         run.presets = [](UserDefaults& defaults) {
           defaults.setBool(QStringLiteral("enableOCRFeature"), true);
           defaults.setInteger(QStringLiteral("ocrRecognitionObjectsValue"), 1);
           defaults.setInteger(QStringLiteral("ocrCPUUsageType"), 1);
         };
         QDir().mkpath(run.captureFolder());
         return QFile::copy(bench.movie, QDir(run.captureFolder()).filePath(QStringLiteral("Screen Recording 1.mp4")));
       },
       [](Run&) {
         QTest::qWait(3000);
         return true;
       },
       {}},
      {"right after a click on a 3 GB movie in the popover",
       [](Run& run) {
         QDir().mkpath(run.captureFolder());
         return sparseFile(QDir(run.captureFolder()).filePath(QStringLiteral("Screen Recording 2026-01-02 at 10.11.12.mp4")),
                           3LL << 30);
       },
       [&bench](Run& run) {
         const std::optional<QRect> popover = waitForPopover();
         if (!popover || !profileAsked(bench)) return false;
         QTest::qWait(1500);  // listed
         const QPoint cell = firstCell(*popover);
         if (!test::click(cell.x(), cell.y())) return false;
         QTest::qWait(run.spread(300));
         return true;
       },
       {}},
      {"during the copy of a 2 GB dropped file",
       [&bench](Run&) { return !bench.dropped.isEmpty(); },
       [&bench](Run& run) {
         std::optional<QRect> popover = waitForPopover();
         if (!popover || !profileAsked(bench)) return false;
         const QRect place(1500, 700, 120, 120);
         if (!startDragSource(run, bench.dropped, place)) return false;
         if (!test::shownPopover()) {
           xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+9")});
           popover = waitForPopover(5000);
           if (!popover) return false;
         }
         if (!slowDrag(place.center(), contentOrigin(*popover) + QPoint(175, 300))) return false;
         // The copy is under way once its first bytes are in its temporary.
         const QString folder = run.captureFolder();
         if (!QTest::qWaitFor(
                 [&] {
                   const QStringList copies = filesIn(folder, QStringLiteral(".kelvo-*"));
                   return !copies.isEmpty() && QFileInfo(QDir(folder).filePath(copies.first())).size() > 0;
                 },
                 20000)) {
           return false;
         }
         QTest::qWait(run.spread(300));
         return true;
       },
       {}},
      {"during a 200 MB upload",
       [&bench](Run&) { return !bench.upload.isEmpty(); },
       [&bench](Run& run) {
         if (!profileAsked(bench)) return false;
         const QString handOver = run.kelvo.path(QStringLiteral("data/7QM24KX8RD.KelvoShared/Library/Caches"));
         const QString outside = run.kelvo.path(QStringLiteral("upload.zip"));
         QDir().mkpath(handOver);
         if (!QFile::copy(bench.upload, outside) || !QFile::rename(outside, QDir(handOver).filePath(QStringLiteral("upload.zip")))) {
           return false;
         }
         if (!QTest::qWaitFor(
                 [&] { return bench.service.requestLines().contains(QStringLiteral("POST /api/v1/upload/start")); }, 60000)) {
           return false;
         }
         // The service is not served from here on: the upload's PUT goes on
         // as far as the sockets' buffers take it, as over a slow line.
         QThread::msleep(run.spread(300));
         return true;
       },
       {}},
      {"while recording",
       {},
       [](Run& run) {
         if (!startRecording(run)) return false;
         QTest::qWait(1000 + run.spread(1000));
         return true;
       },
       {}},
      {"while a recording is being finished",
       {},
       [](Run& run) {
         if (!startRecording(run)) return false;
         QTest::qWait(3000);
         // The shutter again: the recording stops and is finished.
         if (!test::click(500, 537)) return false;
         QThread::msleep(run.spread(200));
         return true;
       },
       [](Run& run) {
         return !filesIn(run.captureFolder(), QStringLiteral("Screen Cast *.mp4")).isEmpty() ||
                !filesIn(run.kelvo.path(QStringLiteral("data/kelvo/videos")), QStringLiteral("*.mp4")).isEmpty();
       }},
      {"in the editor with an alert up",
       [](Run& run) {
         run.presets = [](UserDefaults& defaults) { defaults.setBool(QStringLiteral("experimentalFeatures"), true); };
         return true;
       },
       [](Run& run) {
         if (!run.kelvo.selectArea({960, 800}) || !run.kelvo.waitForLog("The overlay's shortcuts are in force")) {
           return false;
         }
         QTest::qWait(800);
         // The session's pin key opens the editor over the selection.
         if (!test::key(QStringLiteral("Tab")) || !run.kelvo.waitForLog("Image editor opened at 300,200 400x300")) {
           return false;
         }
         QTest::qWait(800);
         // A rectangle, then a filter: the editor asks whether the drawing
         // may go.
         if (!test::key(QStringLiteral("r")) || !test::drag({360, 260}, {500, 380})) return false;
         const qint64 pid = run.kelvo.program().processId();
         const QStringList before = windowsOf(pid);
         // The bar's filters button, then the menu's second filter.
         if (!test::click(353, 222) || !test::click(430, 270)) return false;
         return QTest::qWaitFor(
             [&] {
               const QStringList now = windowsOf(pid);
               return std::any_of(now.begin(), now.end(), [&](const QString& id) {
                 const QRect frame = test::windowGeometry(id);
                 // Not the menu on its way out.
                 return !before.contains(id) && frame.width() >= 150 && frame.height() >= 80 &&
                        !frame.contains(430, 270);
               });
             },
             10000);
       },
       {}},
      {"0-100 ms after Ctrl+C on a finished selection",
       [](Run& run) {
         run.presets = [](UserDefaults& defaults) { defaults.setBool(QStringLiteral("saveToFilesOnCopy"), true); };
         return true;
       },
       [](Run& run) {
         if (!selectWithShortcuts(run, {300, 200}, {700, 500}) || !xdotool({QStringLiteral("key"), QStringLiteral("ctrl+c")})) {
           return false;
         }
         QThread::msleep(run.spread(100));
         return true;
       },
       [](Run& run) { return !filesIn(run.captureFolder(), QStringLiteral("Screen Shot *")).isEmpty(); }},
  };
}

// SIGTERM until the process is gone, in milliseconds; none when it did not
// end by itself with status 0 (the cut wait or the cause is printed).
std::optional<double> end(Run& run) {
  QProcess& program = run.kelvo.program();
  QElapsedTimer clock;
  clock.start();
  const QDateTime sentAt = QDateTime::currentDateTime();
  program.terminate();
  // KELVO_BENCH_BACKTRACE_MS: an end still under way after that long has
  // the backtraces of its threads printed, to tell what it waits for.
  bool number = false;
  const int backtraceAfter = qEnvironmentVariableIntValue("KELVO_BENCH_BACKTRACE_MS", &number);
  if (number && !program.waitForFinished(backtraceAfter)) {
    QProcess gdb;
    gdb.setProcessChannelMode(QProcess::MergedChannels);
    gdb.start(QStringLiteral("gdb"), {QStringLiteral("-p"), QString::number(program.processId()), QStringLiteral("-batch"),
                                      QStringLiteral("-ex"), QStringLiteral("thread apply all bt")});
    gdb.waitForFinished(60000);
    std::printf("    backtraces %d ms after SIGTERM:\n%s\n", backtraceAfter, gdb.readAll().constData());
    // Its threads as the kernel has them (also once the main thread has
    // ended and gdb can attach no more): name, state, scheduling policy.
    const QString tasks = QStringLiteral("/proc/%1/task").arg(program.processId());
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
      QFile stat(tasks + u'/' + task + QStringLiteral("/stat"));
      if (!stat.open(QIODevice::ReadOnly)) continue;
      const QByteArray line = stat.readAll();
      const qsizetype close = line.lastIndexOf(')');
      const QList<QByteArray> fields = line.mid(close + 2).split(' ');
      // After the name: state is the 3rd field of the line, policy the 41st.
      std::printf("    thread %s %s state %s policy %s\n", qPrintable(task),
                  line.mid(line.indexOf('(') + 1, close - line.indexOf('(') - 1).constData(),
                  fields.value(0).constData(), fields.value(38).constData());
    }
  }
  program.waitForFinished(10000);
  const double elapsed = static_cast<double>(clock.nsecsElapsed()) / 1e6;
  const ::testing::AssertionResult clean = run.kelvo.endsByItself(0, "SIGTERM");
  if (clean && elapsed > 1000) {
    // Where the time went: until the main thread read the signal, the end
    // it then made, and the rest until the process was gone.
    const auto loggedAt = [&](const char* text) {
      const QString& log = run.kelvo.log();
      const qsizetype at = log.indexOf(QString::fromUtf8(text));
      if (at < 0) return QDateTime();
      return QDateTime::fromString(log.mid(log.lastIndexOf(u'\n', at) + 1, 23), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    };
    const QDateTime seen = loggedAt("Termination requested by signal");
    const QDateTime over = loggedAt("The program's end is over");
    if (seen.isValid() && over.isValid()) {
      std::printf("    after %.0f ms: the signal was read after %lld ms, the end took %lld ms, the process was gone %lld ms later\n",
                  elapsed, static_cast<long long>(sentAt.msecsTo(seen)), static_cast<long long>(seen.msecsTo(over)),
                  static_cast<long long>(elapsed) - sentAt.msecsTo(over));
    }
  }
  if (clean) return elapsed;
  const QString& log = run.kelvo.log();
  const qsizetype forced = log.indexOf(QStringLiteral("took too long"));
  if (forced >= 0) {
    std::printf("    after %.0f ms: %s\n", elapsed, qPrintable(log.mid(forced, 240).section(u'\n', 0, 0)));
  } else {
    std::printf("    after %.0f ms: %s\n", elapsed, clean.message());
    std::printf("    its log ends:\n%s\n", log.right(1500).toUtf8().constData());
  }
  return std::nullopt;
}

int dragSource(int argc, char** argv) {
  QApplication application(argc, argv);
  const QStringList place = QString::fromLocal8Bit(argv[3]).split(u',');
  if (place.size() != 4) return 2;
  test::FileDragSource source(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[2])));
  source.setGeometry(place[0].toInt(), place[1].toInt(), place[2].toInt(), place[3].toInt());
  source.show();
  if (!QTest::qWaitForWindowExposed(&source)) return 1;
  std::printf("ready\n");
  std::fflush(stdout);
  // The target asks for the dropped data after the drag ends here: served
  // until the bench ends this process.
  return QApplication::exec();
}

}  // namespace
}  // namespace kelvo

int main(int argc, char** argv) {
  using namespace kelvo;
  if (argc == 4 && qstrcmp(argv[1], "--drag-source") == 0) return dragSource(argc, argv);
  QCoreApplication application(argc, argv);
  const QStringList arguments = application.arguments().mid(1);
  bool number = false;
  const int asked = arguments.isEmpty() ? 0 : arguments.first().toInt(&number);
  const int runs = number && asked > 0 ? asked : 20;
  const QStringList chosen = number ? arguments.mid(1) : arguments;
  if (qEnvironmentVariableIsEmpty("DISPLAY")) {
    std::printf("no X display: the program's end not measured\n");
    return 0;
  }
  Bench bench;
  if (!bench.service.server().isListening() || !bench.scratch.isValid()) return 1;
  // One of the firm's own, who may drop files.
  bench.service.email = QStringLiteral("someone@kelvo.example");
  const std::vector<State> all = states(bench);
  const auto wanted = [&](const State& state) {
    return chosen.isEmpty() || std::any_of(chosen.begin(), chosen.end(), [&](const QString& word) {
             return QString::fromUtf8(state.name).contains(word, Qt::CaseInsensitive);
           });
  };
  const auto needed = [&](const char* word) {
    return std::any_of(all.begin(), all.end(),
                       [&](const State& state) { return wanted(state) && std::strstr(state.name, word) != nullptr; });
  };
  if (needed("60 s movie")) {
    const QString movie = bench.scratch.filePath(QStringLiteral("talk.mp4"));
    if (run(QStringLiteral("ffmpeg"),
            {QStringLiteral("-y"), QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-f"),
             QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("testsrc2=size=1280x720:rate=10:duration=60"),
             QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), movie},
            300000)) {
      bench.movie = movie;
    }
  }
  if (needed("upload")) {
    const QString upload = bench.scratch.filePath(QStringLiteral("upload.zip"));
    if (randomFile(upload, 200)) bench.upload = upload;
  }
  if (needed("dropped")) {
    const QString dropped = bench.scratch.filePath(QStringLiteral("dropped.mov"));
    if (sparseFile(dropped, 2LL << 30)) bench.dropped = dropped;
  }
  QProcess viewer;
  bench.havePage = showPageOfWords(viewer, bench.scratch.path());

  QProcess stress;
  const QString stressNg = QStandardPaths::findExecutable(QStringLiteral("stress-ng"));
  if (!stressNg.isEmpty()) {
    stress.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    stress.setStandardOutputFile(QProcess::nullDevice());
    stress.start(stressNg, {QStringLiteral("--cpu"), QString::number(QThread::idealThreadCount())});
    stress.waitForStarted(10000);
  } else {
    std::printf("stress-ng is not installed: the cores are not kept busy\n");
  }

  std::printf("SIGTERM until the process is gone, %d runs per state%s\n", runs,
              stressNg.isEmpty() ? "" : ", every core busy");
  std::fflush(stdout);
  for (const State& state : all) {
    if (!wanted(state)) continue;
    std::vector<double> times;
    int unclean = 0;
    int unprepared = 0;
    int kept = 0;
    for (int i = 0; i < runs; ++i) {
      Run attempt(bench, i, runs);
      if ((state.before && !state.before(attempt)) ||
          !attempt.kelvo.start(QStringLiteral("benchEndKey7"), attempt.presets) || !state.prepare(attempt)) {
        ++unprepared;
        std::printf("    run %d not prepared; its log ends:\n%s\n", i + 1, attempt.kelvo.log().right(600).toUtf8().constData());
        (void)attempt.kelvo.stop();
        continue;
      }
      if (const std::optional<double> elapsed = end(attempt)) {
        times.push_back(*elapsed);
      } else {
        ++unclean;
      }
      if (state.kept && state.kept(attempt)) ++kept;
      std::fflush(stdout);
    }
    QByteArray counted;
    if (state.kept) counted = QStringLiteral("; %1 of %2 kept what was made").arg(kept).arg(runs - unprepared).toUtf8();
    if (times.empty()) {
      std::printf("%-52s no run measured (%d not prepared, %d unclean%s)\n", state.name, unprepared, unclean,
                  counted.constData());
      continue;
    }
    const bench::Spread spread = bench::spreadOf(times);
    std::printf("%-52s worst %7.1f ms  median %7.1f ms  (%zu runs; %d unclean, %d not prepared%s; goal worst <= 1000)\n",
                state.name, spread.high, spread.median, times.size(), unclean, unprepared, counted.constData());
    std::fflush(stdout);
  }
  if (stress.state() != QProcess::NotRunning) {
    stress.terminate();
    if (!stress.waitForFinished(5000)) stress.kill();
    stress.waitForFinished(5000);
  }
  test::stopProgram(viewer);
  return 0;
}
