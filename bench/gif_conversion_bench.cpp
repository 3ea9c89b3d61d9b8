// A GIF conversion of a 720p recording through Kelvo's converter (task,
// queue, generator, ffmpeg runner), side by side with ffmpeg's own two-pass
// conversion of the same movie (palettegen into a file, then paletteuse):
//
//   gif_conversion_bench [--seconds=20] [--fps=16] [--runs=2]
//
// Both sides run on the same two cores (taskset; KELVO_BENCH_CORES chooses
// others) and take turns, the one that went first going second the next
// run. Prints each side's wall time and peak of resident memory as the
// median and range of the same runs, and the ratios of the medians Kelvo /
// ffmpeg (goals: time at most 1.0, peak memory at most 1.5). Kelvo's peak is that of a process of its
// own doing one conversion, its ffmpeg runs included (the kernel reports the
// largest of a process and its waited-for children); ffmpeg's is that of
// its two runs. Needs ffmpeg with libx264; no display. In a sanitizer build
// the address sanitizer's quarantine keeps freed memory: use a release
// build (scripts/bench) for the memory figures.

#include "peer_comparison.h"
#include "recording/gif/gif_converter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

namespace kelvo {
namespace {

int intOption(const QStringList& arguments, const QString& name, int fallback) {
  for (const QString& argument : arguments) {
    if (argument.startsWith(name + u'=')) return argument.mid(name.size() + 1).toInt();
  }
  return fallback;
}

QString textOption(const QStringList& arguments, const QString& name) {
  for (const QString& argument : arguments) {
    if (argument.startsWith(name + u'=')) return argument.mid(name.size() + 1);
  }
  return {};
}

bool makeRecording(const QString& path, int seconds) {
  QProcess process;
  process.start(QStringLiteral("ffmpeg"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                 QStringLiteral("-i"), QStringLiteral("testsrc2=size=1280x720:rate=30"), QStringLiteral("-t"),
                 QString::number(seconds), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-c:v"),
                 QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"), path});
  return process.waitForFinished(-1) && process.exitCode() == 0;
}

struct Run {
  bool ok = false;
  double seconds = 0;
  long peakKiB = 0;
};

// Runs the program to its end; its wall time and the largest resident set
// of it and its children.
Run spawnAndWait(const QStringList& command) {
  std::vector<QByteArray> storage;
  for (const QString& part : command) storage.push_back(part.toLocal8Bit());
  std::vector<char*> argv;
  for (QByteArray& part : storage) argv.push_back(part.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  QElapsedTimer clock;
  clock.start();
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return {};
  int status = 0;
  rusage usage{};
  if (::wait4(pid, &status, 0, &usage) != pid) return {};
  Run run;
  run.seconds = clock.nsecsElapsed() / 1e9;
  run.peakKiB = usage.ru_maxrss;
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

// One conversion through Kelvo's converter in this process; writes its
// wall time into `report`. The exit status says whether it worked.
int convertOnce(const QString& movie, const QString& gif, int fps, const QString& report) {
  auto converter = std::make_shared<GIFConverter>(std::make_shared<GIFConversionWindowPresenter>([] { return nullptr; }));
  converter->connectPresenter();
  GIFGeneratorOptions options;
  options.inputMP4URL = QUrl::fromLocalFile(movie);
  options.outputGIFResultURL = QUrl::fromLocalFile(gif);
  options.fps = fps;
  options.scale = 1;
  std::optional<GIFConversionResult> result;
  QEventLoop loop;
  QElapsedTimer clock;
  clock.start();
  converter->convert(options, [&](const GIFConversionResult& outcome) {
    result = outcome;
    loop.quit();
  });
  loop.exec();
  const double elapsed = clock.nsecsElapsed() / 1e9;
  if (const auto* error = std::get_if<GIFGeneratorError>(&*result)) {
    std::fprintf(stderr, "Kelvo's conversion failed: %s\n", qPrintable(error->localizedDescription()));
    return 1;
  }
  QFile file(report);
  if (!file.open(QIODevice::WriteOnly)) return 1;
  file.write(QByteArray::number(elapsed, 'f', 6));
  return 0;
}

}  // namespace
}  // namespace kelvo

int main(int argc, char** argv) {
  using namespace kelvo;
  QCoreApplication app(argc, argv);
  const QStringList arguments = app.arguments();
  const int fps = intOption(arguments, QStringLiteral("--fps"), 16);
  if (const QString movie = textOption(arguments, QStringLiteral("--convert")); !movie.isEmpty()) {
    return convertOnce(movie, textOption(arguments, QStringLiteral("--gif")), fps,
                       textOption(arguments, QStringLiteral("--report")));
  }
  const int seconds = intOption(arguments, QStringLiteral("--seconds"), 20);
  const int runs = std::max(1, intOption(arguments, QStringLiteral("--runs"), 3));
  QTemporaryDir dir;
  const QString movie = dir.filePath(QStringLiteral("Screen Cast.mp4"));
  std::printf("making a %d s 1280x720 recording...\n", seconds);
  if (!makeRecording(movie, seconds)) {
    std::fprintf(stderr, "ffmpeg could not make the recording\n");
    return 1;
  }

  // ffmpeg's own two passes, as its documentation gives them.
  const QString palette = dir.filePath(QStringLiteral("palette.png"));
  const QString aloneGif = dir.filePath(QStringLiteral("alone.gif"));
  const QString twoPasses =
      QStringLiteral("ffmpeg -nostdin -v error -i '%1' -vf 'fps=%2,palettegen' -y '%3' && "
                     "ffmpeg -nostdin -v error -i '%1' -i '%3' -lavfi 'fps=%2[x];[x][1:v]paletteuse' -y '%4'")
          .arg(movie)
          .arg(fps)
          .arg(palette, aloneGif);
  const QString kelvoGif = dir.filePath(QStringLiteral("kelvo.gif"));
  const QString report = dir.filePath(QStringLiteral("kelvo-seconds"));
  const QStringList kelvoCommand = bench::pinned(
      {QCoreApplication::applicationFilePath(), QStringLiteral("--convert=") + movie, QStringLiteral("--gif=") + kelvoGif,
       QStringLiteral("--fps=%1").arg(fps), QStringLiteral("--report=") + report});
  // The shell and both of its ffmpeg runs on the same cores.
  const QStringList aloneCommand = bench::pinned({QStringLiteral("sh"), QStringLiteral("-c"), twoPasses});

  std::vector<double> aloneSeconds, kelvoSeconds, alonePeaks, kelvoPeaks;
  bool failed = false;
  for (int run = 0; run < runs && !failed; ++run) {
    Run a, k;
    bench::inTurns(
        run,
        [&] {
          k = spawnAndWait(kelvoCommand);
          QFile reported(report);
          if (k.ok && reported.open(QIODevice::ReadOnly)) k.seconds = reported.readAll().toDouble();
        },
        [&] { a = spawnAndWait(aloneCommand); });
    if (!a.ok || !k.ok) {
      std::fprintf(stderr, "a run failed: ffmpeg %s, Kelvo %s\n", a.ok ? "ok" : "failed", k.ok ? "ok" : "failed");
      failed = true;
      break;
    }
    std::printf("run %d (%s first): ffmpeg two-pass %.2f s (peak %ld KiB), Kelvo %.2f s (peak %ld KiB)\n", run + 1,
                run % 2 == 0 ? "Kelvo" : "ffmpeg", a.seconds, a.peakKiB, k.seconds, k.peakKiB);
    aloneSeconds.push_back(a.seconds);
    kelvoSeconds.push_back(k.seconds);
    alonePeaks.push_back(double(a.peakKiB));
    kelvoPeaks.push_back(double(k.peakKiB));
  }
  if (failed) return 1;

  std::printf("GIF of %d s of 720p at %d fps on cores %s: %lld bytes by ffmpeg two-pass, %lld bytes by Kelvo\n", seconds,
              fps, qPrintable(bench::comparisonCores()), qint64(QFileInfo(aloneGif).size()),
              qint64(QFileInfo(kelvoGif).size()));
  std::printf("row GIF conversion time: Kelvo %s, ffmpeg two-pass %s, ratio of medians Kelvo/peer %.3f (goal at most 1.0)\n",
              bench::describe(kelvoSeconds, "s", 2).constData(), bench::describe(aloneSeconds, "s", 2).constData(),
              bench::medianRatio(kelvoSeconds, aloneSeconds));
  std::printf("row GIF conversion peak memory: Kelvo %s, ffmpeg two-pass %s, ratio of medians Kelvo/peer %.3f "
              "(goal at most 1.5)\n",
              bench::describe(kelvoPeaks, "KiB", 0).constData(), bench::describe(alonePeaks, "KiB", 0).constData(),
              bench::medianRatio(kelvoPeaks, alonePeaks));
  return 0;
}
