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
// A test picture (a desktop with three windows of text over a gradient) is
// shown over the main monitor while they run. After the runs the ratio of our
// time per shot to scrot's (and maim's) is printed, with the sizes of the
// PNG files beside each other. Needs an X display ($DISPLAY); scrot and maim
// are optional (the comparison is left out without them).

#include "capture/image_file_writer.h"
#include "platform/screen/screen_grabber.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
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

// Bytes of the last PNG file of each job.
std::map<std::string, qint64>& fileBytes() {
  static std::map<std::string, qint64> sizes;
  return sizes;
}

// What the shots show: a desktop-like picture of the monitor's size.
QImage testPicture(QSize size) {
  QImage image(size, QImage::Format_RGB32);
  QPainter painter(&image);
  QLinearGradient wallpaper(0, 0, 0, size.height());
  wallpaper.setColorAt(0, QColor(40, 70, 120));
  wallpaper.setColorAt(1, QColor(170, 110, 90));
  painter.fillRect(image.rect(), wallpaper);
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(15);
  painter.setFont(font);
  const QStringList words{QStringLiteral("capture"), QStringLiteral("window"), QStringLiteral("folder"),
                          QStringLiteral("upload"), QStringLiteral("settings"), QStringLiteral("shortcut"),
                          QStringLiteral("record"), QStringLiteral("screen"), QStringLiteral("search"),
                          QStringLiteral("preview")};
  for (int window = 0; window < 3; ++window) {
    const QRect frame(60 + window * 600, 80 + window * 120, 760, 640);
    painter.fillRect(frame.adjusted(6, 6, 6, 6), QColor(0, 0, 0, 60));
    painter.fillRect(frame, QColor(250, 250, 250));
    painter.fillRect(QRect(frame.topLeft(), QSize(frame.width(), 34)), QColor(60, 63, 70));
    painter.setPen(Qt::white);
    painter.drawText(frame.left() + 12, frame.top() + 23, QStringLiteral("Document %1 - Editor").arg(window + 1));
    painter.setPen(QColor(30, 30, 30));
    for (int line = 0; line < 28; ++line) {
      QStringList text;
      for (int word = 0; word < 9; ++word) text.append(words[(window * 7 + line * 3 + word) % words.size()]);
      painter.drawText(frame.left() + 16, frame.top() + 60 + line * 20, text.join(QLatin1Char(' ')));
    }
    painter.setBrush(QColor(0, 120, 215));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRect(frame.right() - 130, frame.bottom() - 44, 110, 30), 6, 6);
  }
  painter.fillRect(QRect(0, size.height() - 40, size.width(), 40), QColor(30, 30, 34));
  return image;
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
    fileBytes()["kelvo"] = QFileInfo(written.value().toLocalFile()).size();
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
    fileBytes()[program.toStdString()] = QFileInfo(file).size();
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
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // The test picture over the main monitor, painted before the first shot.
  std::unique_ptr<QLabel> picture;
  {
    kelvo::ScreenGrabber grabber;
    if (const auto area = kelvo::mainMonitor(grabber)) {
      picture = std::make_unique<QLabel>(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
      picture->setPixmap(QPixmap::fromImage(kelvo::testPicture(area->size())));
      picture->setGeometry(*area);
      picture->show();
      QElapsedTimer shown;
      shown.start();
      while (shown.elapsed() < 500) application.processEvents(QEventLoop::AllEvents, 50);
    }
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const auto& times = kelvo::secondsPerShot();
  const auto& sizes = kelvo::fileBytes();
  const auto ours = times.find("kelvo");
  if (ours == times.end() || ours->second <= 0) return 0;
  for (const char* other : {"scrot", "maim"}) {
    const auto found = times.find(other);
    if (found == times.end()) {
      std::printf("%s: not run (not installed or failed), no ratio\n", other);
      continue;
    }
    const double oursBytes = static_cast<double>(sizes.count("kelvo") ? sizes.at("kelvo") : 0);
    const double theirBytes = static_cast<double>(sizes.count(other) ? sizes.at(other) : 0);
    std::printf(
        "row full-screen grab + PNG written: Kelvo %.1f ms, %s %.1f ms, ratio Kelvo/peer %.2f (goal <= 0.6); "
        "files: Kelvo %.0f KB, %s %.0f KB, %.2f times %s's (goal <= 1.3)\n",
        ours->second * 1000, other, found->second * 1000, ours->second / found->second, oursBytes / 1024, other,
        theirBytes / 1024, theirBytes > 0 ? oursBytes / theirBytes : 0.0, other);
  }
  return 0;
}
