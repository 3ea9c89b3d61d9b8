// A GIF conversion of a full-HD recording through Kelvo's converter (task,
// queue, generator, ffmpeg runner), side by side with the same ffmpeg
// command run alone:
//
//   gif_conversion_bench [--seconds=30] [--fps=16] [--runs=2]
//
// Prints both wall times (best of alternating runs) and their ratio (the goal: at most 1.05), and the
// resident memory of this process over Kelvo's run (peak of the first and
// of the last tenth, which should match: memory stays flat while ffmpeg
// works). Needs ffmpeg with libx264; no display. In a sanitizer build the
// address sanitizer's quarantine keeps freed memory; run with
// ASAN_OPTIONS=quarantine_size_mb=1 (or a release build) to see the
// program's own memory.

#include "recording/gif/gif_converter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace kelvo {
namespace {

long residentKiB() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLong();
  }
  return 0;
}

int intOption(const QStringList& arguments, const QString& name, int fallback) {
  for (const QString& argument : arguments) {
    if (argument.startsWith(name + u'=')) return argument.mid(name.size() + 1).toInt();
  }
  return fallback;
}

bool makeRecording(const QString& path, int seconds) {
  QProcess process;
  process.start(QStringLiteral("ffmpeg"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                 QStringLiteral("-i"), QStringLiteral("testsrc2=size=1920x1080:rate=30"), QStringLiteral("-t"),
                 QString::number(seconds), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-c:v"),
                 QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"), path});
  return process.waitForFinished(-1) && process.exitCode() == 0;
}

}  // namespace
}  // namespace kelvo

int main(int argc, char** argv) {
  using namespace kelvo;
  QCoreApplication app(argc, argv);
  const QStringList arguments = app.arguments();
  const int seconds = intOption(arguments, QStringLiteral("--seconds"), 30);
  const int fps = intOption(arguments, QStringLiteral("--fps"), 16);
  const int runs = std::max(1, intOption(arguments, QStringLiteral("--runs"), 2));
  QTemporaryDir dir;
  const QString movie = dir.filePath(QStringLiteral("Screen Cast.mp4"));
  std::printf("making a %d s 1920x1080 recording...\n", seconds);
  if (!makeRecording(movie, seconds)) {
    std::fprintf(stderr, "ffmpeg could not make the recording\n");
    return 1;
  }

  // ffmpeg alone, with exactly the arguments the generator builds.
  const QUrl aloneGif = QUrl::fromLocalFile(dir.filePath(QStringLiteral("alone.gif")));
  const QStringList command =
      GIFGenerator::makeArgumentList(QUrl::fromLocalFile(movie), GIFGenerator::filterGraph(fps, 1, std::nullopt), aloneGif);
  const auto runAlone = [&]() -> double {
    QElapsedTimer clock;
    clock.start();
    QProcess alone;
    alone.setStandardInputFile(QProcess::nullDevice());
    alone.setStandardOutputFile(QProcess::nullDevice());
    alone.setStandardErrorFile(QProcess::nullDevice());
    alone.start(QStringLiteral("ffmpeg"), command);
    if (!alone.waitForFinished(-1) || alone.exitCode() != 0) return -1;
    return clock.nsecsElapsed() / 1e9;
  };

  // Kelvo: one attempt through the converter, its queue and the runner.
  auto converter = std::make_shared<GIFConverter>(std::make_shared<GIFConversionWindowPresenter>([] { return nullptr; }));
  converter->connectPresenter();
  GIFGeneratorOptions options;
  options.inputMP4URL = QUrl::fromLocalFile(movie);
  options.outputGIFResultURL = QUrl::fromLocalFile(dir.filePath(QStringLiteral("kelvo.gif")));
  options.fps = fps;
  options.scale = 1;
  std::vector<long> resident;
  const auto runKelvo = [&]() -> double {
    resident.clear();
    std::optional<GIFConversionResult> result;
    QEventLoop loop;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&resident] { resident.push_back(residentKiB()); });
    sampler.start(50);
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
      return -1;
    }
    return elapsed;
  };

  // Alternating runs; the best of each counts, as the machine may be busy.
  double aloneSeconds = 1e9;
  double kelvoSeconds = 1e9;
  for (int run = 0; run < runs; ++run) {
    const double a = runAlone();
    const double k = runKelvo();
    if (a < 0 || k < 0) return 1;
    std::printf("run %d: ffmpeg alone %.2f s, Kelvo %.2f s\n", run + 1, a, k);
    aloneSeconds = std::min(aloneSeconds, a);
    kelvoSeconds = std::min(kelvoSeconds, k);
  }

  const size_t tenth = std::max<size_t>(1, resident.size() / 10);
  const long early = resident.empty() ? 0 : *std::max_element(resident.begin(), resident.begin() + tenth);
  const long late = resident.empty() ? 0 : *std::max_element(resident.end() - tenth, resident.end());
  std::printf("GIF of %d s at %d fps: ffmpeg alone %.2f s (%lld bytes), Kelvo %.2f s (%lld bytes)\n", seconds, fps,
              aloneSeconds, qint64(QFileInfo(aloneGif.toLocalFile()).size()), kelvoSeconds,
              qint64(QFileInfo(options.outputGIFResultURL.toLocalFile()).size()));
  std::printf("wall time ratio Kelvo / ffmpeg: %.3f (goal at most 1.05)\n", kelvoSeconds / aloneSeconds);
  std::printf("resident memory during Kelvo's last run: %ld KiB early, %ld KiB late (peaks of the first and last tenth)\n", early,
              late);
  return 0;
}
