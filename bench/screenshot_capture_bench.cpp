// A full-screen grab of the main monitor and its PNG file, and the same job
// done by scrot and maim on the same display.
//
//   screenshot_capture_bench --benchmark_filter=Grab        the grab alone,
//                                                           shared memory and
//                                                           plain GetImage
//   screenshot_capture_bench --benchmark_filter=PngFile     grab, encode and
//                                                           write a new file
//   screenshot_capture_bench --benchmark_filter=Tool        scrot and maim, a
//                                                           process per shot
//
// After the runs the ratios of scrot's and maim's time per shot to ours are
// printed. Needs an X display ($DISPLAY); scrot and maim are optional (the
// comparison is left out without them).

#include "capture/image_file_writer.h"
#include "platform/screen/screen_grabber.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace kelvo {
namespace {

// Seconds per shot of each whole job, for the ratios.
std::map<std::string, double>& secondsPerShot() {
  static std::map<std::string, double> times;
  return times;
}

std::optional<QRect> mainMonitor(const ScreenGrabber& grabber) {
  if (!grabber.isConnected()) return std::nullopt;
  const QList<Monitor> monitors = grabber.monitors();
  for (const Monitor& monitor : monitors) {
    if (monitor.primary) return monitor.geometry;
  }
  if (!monitors.isEmpty()) return monitors.first().geometry;
  return grabber.rootGeometry();
}

void grab(benchmark::State& state, bool sharedMemory) {
  ScreenGrabber grabber;
  const auto area = mainMonitor(grabber);
  if (!area) return state.SkipWithError("no X display");
  grabber.setSharedMemoryEnabled(sharedMemory);
  for (auto _ : state) {
    GrabResult result = grabber.grab(*area);
    if (!result.ok()) return state.SkipWithError(result.error.toStdString().c_str());
    benchmark::DoNotOptimize(result.image.constBits());
  }
  state.counters["pixels"] = static_cast<double>(area->width()) * area->height();
}

void BM_GrabSharedMemory(benchmark::State& state) { grab(state, true); }
void BM_GrabPlain(benchmark::State& state) { grab(state, false); }
BENCHMARK(BM_GrabSharedMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GrabPlain)->Unit(benchmark::kMillisecond);

void BM_PngFile(benchmark::State& state) {
  ScreenGrabber grabber;
  const auto area = mainMonitor(grabber);
  if (!area) return state.SkipWithError("no X display");
  QTemporaryDir folder;
  const ImageWriteOptions options{ImageFormat::png, 0.5, QSizeF(72, 72)};
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    GrabResult result = grabber.grab(*area);
    if (!result.ok()) return state.SkipWithError(result.error.toStdString().c_str());
    const auto written = ImageFileWriter::writeNewFile(result.image, folder.path(), QStringLiteral("shot.png"), options);
    if (!written) return state.SkipWithError(written.errorDescription().toStdString().c_str());
    QFile::remove(written.value().toLocalFile());
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  secondsPerShot()["kelvo"] = elapsed.count() / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PngFile)->Unit(benchmark::kMillisecond);

// One process of the tool per shot, of the same area, into a PNG file.
void tool(benchmark::State& state, const QString& program, const std::function<QStringList(QRect, QString)>& arguments) {
  if (QStandardPaths::findExecutable(program).isEmpty()) {
    return state.SkipWithError((program.toStdString() + " is not installed").c_str());
  }
  ScreenGrabber grabber;
  const auto area = mainMonitor(grabber);
  if (!area) return state.SkipWithError("no X display");
  QTemporaryDir folder;
  const QString file = QDir(folder.path()).filePath(QStringLiteral("shot.png"));
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    QProcess process;
    process.start(program, arguments(*area, file));
    if (!process.waitForFinished(30000) || process.exitCode() != 0) {
      return state.SkipWithError((program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(process.readAllStandardError()))
                                     .toStdString()
                                     .c_str());
    }
    QFile::remove(file);
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  secondsPerShot()[program.toStdString()] = elapsed.count() / static_cast<double>(state.iterations());
}

void BM_ToolScrot(benchmark::State& state) {
  tool(state, QStringLiteral("scrot"), [](QRect a, const QString& file) {
    return QStringList{QStringLiteral("--overwrite"), QStringLiteral("--silent"), QStringLiteral("-a"),
                       QStringLiteral("%1,%2,%3,%4").arg(a.x()).arg(a.y()).arg(a.width()).arg(a.height()), file};
  });
}
void BM_ToolMaim(benchmark::State& state) {
  tool(state, QStringLiteral("maim"), [](QRect a, const QString& file) {
    return QStringList{QStringLiteral("--hidecursor"), QStringLiteral("-g"),
                       QStringLiteral("%1x%2+%3+%4").arg(a.width()).arg(a.height()).arg(a.x()).arg(a.y()), file};
  });
}
BENCHMARK(BM_ToolScrot)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToolMaim)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kelvo

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const auto& times = kelvo::secondsPerShot();
  const auto ours = times.find("kelvo");
  if (ours == times.end() || ours->second <= 0) return 0;
  for (const char* other : {"scrot", "maim"}) {
    const auto found = times.find(other);
    if (found == times.end()) {
      std::printf("%s: not run (not installed or failed), no ratio\n", other);
      continue;
    }
    std::printf("%s takes %.2f times as long as Kelvo per full-screen PNG shot (%.1f ms vs %.1f ms)\n", other,
                found->second / ours->second, found->second * 1000, ours->second * 1000);
  }
  return 0;
}
