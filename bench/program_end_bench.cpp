// Whole-process timing of the program's end: from SIGTERM until the process
// is gone, with every core kept busy beside it (`stress-ng --cpu <cores>`),
// in each of these states:
//
//   idle              signed in, nothing under way
//   big captures      3 s after a start with six 1 GiB captures in the folder
//                     (the index is hashing them)
//   text capture      0-500 ms after a capture of a screen full of words (its
//                     text is being recognised)
//   movie             during the recognition of the frames of a 60 s movie
//                     (movies recognised too, at normal priority)
//
// Each state runs `runs` times (20 by default); the worst and the median are
// printed, and how many runs ended otherwise than by themselves with status
// 0 (a forced end of the watchdog, a crash, a kill after 10 s). Goal: the
// worst run 1 s or less in each state.
//
// Needs the test desktop (scripts/bench starts it), xdotool, ImageMagick and
// ffmpeg; stress-ng for the busy cores (the numbers of an idle machine are
// printed without it).
//
//   program_end_bench [runs]

#include "platform/defaults/user_defaults.h"

#include "peer_comparison.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

namespace kelvo {
namespace {

bool run(const QString& program, const QStringList& arguments, int timeoutMs = 60000) {
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(program, arguments);
  return process.waitForFinished(timeoutMs) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool xdotool(const QStringList& arguments) { return run(QStringLiteral("xdotool"), arguments, 10000); }

// The program in a home of its own, signed in through its link, its log in
// a file.
class Program {
 public:
  Program() {
    for (const char* sub : {"config/Kelvo", "data", "runtime", "cache", "Pictures/Kelvo"}) {
      QDir(home_.path()).mkpath(QString::fromUtf8(sub));
    }
    QFile::setPermissions(path(QStringLiteral("runtime")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home_.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), path(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), path(QStringLiteral("cache")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), path(QStringLiteral("runtime")));
    environment.insert(QStringLiteral("XDG_PICTURES_DIR"), path(QStringLiteral("Pictures")));
    process_.setProcessEnvironment(environment);
    process_.setStandardOutputFile(path(QStringLiteral("log.txt")));
    process_.setStandardErrorFile(path(QStringLiteral("errors.txt")));
  }
  ~Program() {
    if (process_.state() != QProcess::NotRunning) {
      process_.kill();
      process_.waitForFinished(5000);
    }
  }

  QString path(const QString& relative) const { return home_.filePath(relative); }
  QString captureFolder() const { return path(QStringLiteral("Pictures/Kelvo")); }
  void preset(const std::function<void(UserDefaults&)>& change) {
    UserDefaults defaults(path(QStringLiteral("config/Kelvo/defaults.json")));
    change(defaults);
  }

  bool start() {
    preset([](UserDefaults& defaults) {
      defaults.setDate(QStringLiteral("signInPendingSince"), QDateTime::currentDateTimeUtc());
    });
    QFile::remove(path(QStringLiteral("log.txt")));
    process_.start(QStringLiteral(KELVO_EXECUTABLE), {QStringLiteral("kelvo://setup?key=benchEndKey7")});
    if (!process_.waitForStarted(10000)) return false;
    return waitFor([this] {
      return !UserDefaults(path(QStringLiteral("config/Kelvo/defaults.json"))).contains(QStringLiteral("signInPendingSince"));
    });
  }

  bool waitForLog(const char* line, int timeoutMs = 20000) {
    return waitFor([&] {
      QFile log(path(QStringLiteral("log.txt")));
      return log.open(QIODevice::ReadOnly) && log.readAll().contains(line);
    }, timeoutMs);
  }

  // SIGTERM until the process is gone, in milliseconds; none when it did not
  // end by itself with status 0.
  std::optional<double> end() {
    QElapsedTimer clock;
    clock.start();
    process_.terminate();
    const bool ended = process_.waitForFinished(10000);
    const double elapsed = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    if (!ended) {
      process_.kill();
      process_.waitForFinished(5000);
      return std::nullopt;
    }
    if (process_.exitStatus() != QProcess::NormalExit || process_.exitCode() != 0) {
      QFile errors(path(QStringLiteral("errors.txt")));
      if (errors.open(QIODevice::ReadOnly)) {
        const QByteArray text = errors.readAll();
        const qsizetype forced = text.indexOf("took too long");
        if (forced >= 0) std::fprintf(stderr, "  %s\n", text.mid(forced, 200).constData());
      }
      return std::nullopt;
    }
    return elapsed;
  }

 private:
  static bool waitFor(const std::function<bool()>& done, int timeoutMs = 20000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
      if (clock.elapsed() > timeoutMs) return false;
      QThread::msleep(10);
    }
    return true;
  }

  QTemporaryDir home_;
  QProcess process_;
};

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

struct State {
  const char* name;
  // Brings a started program into the state; false when it could not.
  std::function<bool(Program&)> prepare;
  // Before the start.
  std::function<bool(Program&)> before;
};

}  // namespace
}  // namespace kelvo

int main(int argc, char** argv) {
  using namespace kelvo;
  QCoreApplication application(argc, argv);
  bool number = false;
  const int asked = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt(&number) : 0;
  const int runs = number && asked > 0 ? asked : 20;
  if (qEnvironmentVariableIsEmpty("DISPLAY")) {
    std::printf("no X display: the program's end not measured\n");
    return 0;
  }
  QTemporaryDir scratch;
  const QString movie = scratch.filePath(QStringLiteral("talk.mp4"));
  const bool haveMovie = run(QStringLiteral("ffmpeg"), {QStringLiteral("-y"), QStringLiteral("-loglevel"),
                                                        QStringLiteral("error"), QStringLiteral("-f"),
                                                        QStringLiteral("lavfi"), QStringLiteral("-i"),
                                                        QStringLiteral("testsrc2=size=1280x720:rate=10:duration=60"),
                                                        QStringLiteral("-c:v"), QStringLiteral("libx264"),
                                                        QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), movie},
                             300000);
  QProcess viewer;
  const bool havePage = showPageOfWords(viewer, scratch.path());

  const std::vector<State> states{
      {"idle", [](Program&) { QThread::msleep(1000); return true; }, {}},
      {"3 s after a start with six 1 GiB captures",
       [](Program&) {
         QThread::msleep(3000);
         return true;
       },
       [](Program& kelvo) {
         for (int i = 0; i < 6; ++i) {
           QFile big(QDir(kelvo.captureFolder()).filePath(QStringLiteral("Screen Shot big %1.png").arg(i)));
           // Sparse: the index reads a whole GiB, the disk holds nothing.
           if (!big.open(QIODevice::WriteOnly) || !big.resize(1LL << 30)) return false;
         }
         return true;
       }},
      {"0-500 ms after a capture of a screen full of words",
       [havePage](Program& kelvo) {
         if (!havePage) return false;
         xdotool({QStringLiteral("mousemove"), QStringLiteral("960"), QStringLiteral("540")});
         if (!xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+1")}) ||
             !kelvo.waitForLog("Showing custom selection overlay")) {
           return false;
         }
         QThread::msleep(300);
         if (!xdotool({QStringLiteral("mousemove"), QStringLiteral("10"), QStringLiteral("10"),
                       QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("mousemove"),
                       QStringLiteral("900"), QStringLiteral("500"), QStringLiteral("mousemove"),
                       QStringLiteral("1890"), QStringLiteral("1050"), QStringLiteral("mouseup"),
                       QStringLiteral("1")}) ||
             !kelvo.waitForLog("Custom selection completed")) {
           return false;
         }
         QThread::msleep(800);
         const int before = QDir(kelvo.captureFolder()).entryList(QDir::Files).size();
         if (!xdotool({QStringLiteral("key"), QStringLiteral("ctrl+c")})) return false;
         QElapsedTimer clock;
         clock.start();
         while (QDir(kelvo.captureFolder()).entryList(QDir::Files).size() == before) {
           if (clock.elapsed() > 20000) return false;
           QThread::msleep(5);
         }
         QThread::msleep(QRandomGenerator::global()->bounded(500));
         return true;
       },
       [](Program& kelvo) {
         kelvo.preset([](UserDefaults& defaults) { defaults.setBool(QStringLiteral("saveToFilesOnCopy"), true); });
         return true;
       }},
      {"during the recognition of a 60 s movie",
       [](Program&) {
         QThread::msleep(3000);
         return true;
       },
       [haveMovie, movie](Program& kelvo) {
         if (!haveMovie) return false;
         kelvo.preset([](UserDefaults& defaults) {
           defaults.setBool(QStringLiteral("enableOCRFeature"), true);
           defaults.setInteger(QStringLiteral("ocrRecognitionObjectsValue"), 1);
           defaults.setInteger(QStringLiteral("ocrCPUUsageType"), 1);
         });
         return QFile::copy(movie, QDir(kelvo.captureFolder()).filePath(QStringLiteral("Screen Recording 1.mp4")));
       }},
  };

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
  for (const State& state : states) {
    std::vector<double> times;
    int unclean = 0;
    int unprepared = 0;
    for (int i = 0; i < runs; ++i) {
      Program kelvo;
      if ((state.before && !state.before(kelvo)) || !kelvo.start() || !state.prepare(kelvo)) {
        ++unprepared;
        kelvo.end();
        continue;
      }
      if (const std::optional<double> elapsed = kelvo.end()) {
        times.push_back(*elapsed);
      } else {
        ++unclean;
      }
    }
    if (times.empty()) {
      std::printf("%-52s no run measured (%d not prepared, %d unclean)\n", state.name, unprepared, unclean);
      continue;
    }
    const bench::Spread spread = bench::spreadOf(times);
    std::printf("%-52s worst %7.1f ms  median %7.1f ms  (%zu runs; %d unclean, %d not prepared; goal worst <= 1000)\n",
                state.name, spread.high, spread.median, times.size(), unclean,
                unprepared);
    std::fflush(stdout);
  }
  if (stress.state() != QProcess::NotRunning) {
    stress.terminate();
    if (!stress.waitForFinished(5000)) stress.kill();
    stress.waitForFinished(5000);
  }
  if (viewer.state() != QProcess::NotRunning) {
    viewer.terminate();
    viewer.waitForFinished(5000);
  }
  return 0;
}
