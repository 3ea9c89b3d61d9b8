// A screen recording of the main monitor showing a moving full-HD test
// pattern, side by side in one run with ffmpeg's x11grab recording of the
// same display:
//
//   screen_recording_bench [--seconds=60]
//
// Prints, for each, the CPU seconds per recorded second; for Kelvo also the
// frames written and dropped and the resident memory over the run (peak of
// the first and of the last tenth, which should match: memory stays flat).
// The goal is at most 0.8 times ffmpeg's CPU, no dropped frames and flat
// memory. Both record the same area of the screen (the main monitor) with
// the same H.264 settings, the recorder's own, on the same two cores
// (KELVO_BENCH_CORES chooses others). The pattern runs in a child process
// of its own on the other cores, so its drawing is counted for neither and
// takes no time from either. Needs an X display ($DISPLAY), taskset and
// ffmpeg.

#include "peer_comparison.h"
#include "platform/media/movie_writer.h"
#include "platform/screen/screen_grabber.h"
#include "recording/engine/modern_screen_recorder.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace kelvo {
namespace {

// Bars and a square that move every frame.
class PatternWindow final : public QWidget {
 public:
  explicit PatternWindow(const QRect& geometry) {
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setGeometry(geometry);
    setAttribute(Qt::WA_OpaquePaintEvent);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] {
      ++tick_;
      update();
    });
    timer_.start(16);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const int bar = 120;
    for (int x = -bar; x < width() + bar; x += bar) {
      const int shifted = x + (tick_ * 7) % bar;
      painter.fillRect(shifted, 0, bar / 2, height(), QColor::fromHsv((x / bar * 40 + tick_) % 360, 200, 230));
      painter.fillRect(shifted + bar / 2, 0, bar / 2, height(), Qt::black);
    }
    painter.fillRect((tick_ * 11) % width(), (tick_ * 5) % height(), 200, 200, Qt::white);
  }

 private:
  QTimer timer_;
  int tick_ = 0;
};

double cpuSeconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
}

long residentKiB() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLong();
  }
  return 0;
}

std::optional<Monitor> mainMonitor() {
  const std::shared_ptr<ScreenGrabber> grabber = ScreenGrabber::system();
  if (!grabber->isConnected()) return std::nullopt;
  const QList<Monitor> monitors = grabber->monitors();
  for (const Monitor& monitor : monitors) {
    if (monitor.primary) return monitor;
  }
  if (!monitors.isEmpty()) return monitors.first();
  return std::nullopt;
}

int runPattern(int argc, char** argv) {
  QApplication application(argc, argv);
  const std::optional<Monitor> monitor = mainMonitor();
  if (!monitor) return 1;
  PatternWindow window(monitor->geometry);
  window.show();
  return QApplication::exec();
}

int runBenchmark(int argc, char** argv, int seconds) {
  QCoreApplication application(argc, argv);
  const std::optional<Monitor> monitor = mainMonitor();
  if (!monitor) {
    std::fprintf(stderr, "no X display\n");
    return 1;
  }
  // The recorders' cores, and the others for the pattern.
  const QString cores = bench::comparisonCores();
  const std::vector<int> recorderCores = bench::coresOf(cores);
  QStringList otherCores;
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof(allowed), &allowed) == 0) {
    for (int core = 0; core < CPU_SETSIZE; ++core) {
      if (CPU_ISSET(core, &allowed) && std::find(recorderCores.begin(), recorderCores.end(), core) == recorderCores.end()) {
        otherCores << QString::number(core);
      }
    }
  }
  if (otherCores.isEmpty()) {
    std::fprintf(stderr, "no core is left for the pattern beside cores %s\n", qPrintable(cores));
    return 1;
  }
  QProcess pattern;
  const QStringList patternCommand =
      bench::pinnedTo(otherCores.join(u','), {QCoreApplication::applicationFilePath(), QStringLiteral("--pattern")});
  pattern.start(patternCommand.first(), patternCommand.mid(1));
  if (!pattern.waitForStarted()) return 1;
  QThread::sleep(2);
  // The recorder's threads are made from here on, and keep to these cores.
  if (!bench::pinThisProcessTo(cores)) {
    std::fprintf(stderr, "could not keep to cores %s\n", qPrintable(cores));
    return 1;
  }
  // The area both record, in root coordinates.
  const QRect area = monitor->geometry;

  QTemporaryDir folder;
  Screen screen;
  screen.id = monitor->name;
  screen.frame = QRectF(0, 0, monitor->geometry.width(), monitor->geometry.height());
  ModernScreenRecorder::Input input;
  input.destination = QUrl::fromLocalFile(folder.filePath(QStringLiteral("kelvo.mp4")));
  input.screen = screen;
  input.selectionRectangle = QRectF(area.translated(-monitor->geometry.topLeft()));
  input.quality = VideoQuality::high;
  QString error;
  auto recorder = ModernScreenRecorder::make(input, false, nullptr, ModernScreenRecorder::Environment::standard(), &error);
  if (!recorder) {
    std::fprintf(stderr, "recorder: %s\n", qPrintable(error));
    return 1;
  }

  std::vector<long> resident;
  const double cpuBefore = cpuSeconds(RUSAGE_SELF);
  QElapsedTimer clock;
  clock.start();
  if (const auto failure = recorder->start()) {
    std::fprintf(stderr, "start: %s\n", qPrintable(*failure));
    return 1;
  }
  while (clock.elapsed() < seconds * 1000LL) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    QThread::msleep(250);
    resident.push_back(residentKiB());
  }
  bool done = false;
  recorder->stop([&done] { done = true; });
  while (!done) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QThread::msleep(5);
  }
  const double recorded = clock.elapsed() / 1000.0;
  const double ours = cpuSeconds(RUSAGE_SELF) - cpuBefore;

  double theirs = -1;
  if (!QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty()) {
    const double childrenBefore = cpuSeconds(RUSAGE_CHILDREN);
    QStringList command{QStringLiteral("ffmpeg"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                        QStringLiteral("-f"), QStringLiteral("x11grab"), QStringLiteral("-framerate"),
                        QStringLiteral("30"), QStringLiteral("-video_size"),
                        QStringLiteral("%1x%2").arg(area.width()).arg(area.height()), QStringLiteral("-i"),
                        QStringLiteral("%1+%2,%3").arg(qEnvironmentVariable("DISPLAY")).arg(area.x()).arg(area.y()),
                        QStringLiteral("-t"), QString::number(seconds), QStringLiteral("-c:v"),
                        QStringLiteral("libx264"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")};
    for (const auto& [name, value] : MovieWriter::videoEncoderOptions(30)) {
      command << QLatin1Char('-') + QString::fromLatin1(name) << QString::fromLatin1(value);
    }
    command << folder.filePath(QStringLiteral("ffmpeg.mp4"));
    // Started from this process: on the recorder's cores.
    QProcess ffmpeg;
    ffmpeg.start(command.first(), command.mid(1));
    ffmpeg.waitForFinished(-1);
    if (ffmpeg.exitCode() == 0) theirs = cpuSeconds(RUSAGE_CHILDREN) - childrenBefore;
  }
  pattern.kill();
  pattern.waitForFinished();

  const size_t tenth = std::max<size_t>(1, resident.size() / 10);
  const long early = resident.empty() ? 0 : *std::max_element(resident.begin(), resident.begin() + tenth);
  const long late = resident.empty() ? 0 : *std::max_element(resident.end() - tenth, resident.end());
  std::printf("recorded %.1f s of %dx%d+%d+%d at 30 frames a second on cores %s, the pattern on %s\n", recorded,
              area.width(), area.height(), area.x(), area.y(), qPrintable(cores), qPrintable(otherCores.join(u',')));
  std::printf("kelvo:  %.3f CPU s per recorded s, %d frames written of %d, %d dropped\n", ours / recorded,
              recorder->framesWritten(), static_cast<int>(recorded * 30), recorder->droppedFrames());
  std::printf("kelvo:  resident memory peak %ld KiB in the first tenth, %ld KiB in the last\n", early, late);
  if (theirs >= 0) {
    std::printf("ffmpeg: %.3f CPU s per recorded s\n", theirs / seconds);
    std::printf("kelvo uses %.2f times ffmpeg's CPU (goal: at most 0.8)\n", (ours / recorded) / (theirs / seconds));
  } else {
    std::printf("ffmpeg: not run (not installed or failed), no ratio\n");
  }
  return 0;
}

}  // namespace
}  // namespace kelvo

int main(int argc, char** argv) {
  int seconds = 60;
  for (int i = 1; i < argc; ++i) {
    const QByteArray argument(argv[i]);
    if (argument == "--pattern") return kelvo::runPattern(argc, argv);
    if (argument.startsWith("--seconds=")) seconds = std::max(1, argument.mid(10).toInt());
  }
  return kelvo::runBenchmark(argc, argv, seconds);
}
