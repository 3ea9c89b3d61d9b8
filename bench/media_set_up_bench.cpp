// How long the main thread is held while the media system is set up with a
// cache folder of its own, so GStreamer rebuilds its plugin registry through
// its scanner child process, as on a first start or after a package upgrade:
//
//   on_main      the module loaded and Qt Multimedia set up and asked for its
//                devices in one turn of the main loop
//   prepared     MediaInputDevices::system() prepared and started on a queue,
//                the lists read on the main thread once the registry is in
//
// Each round runs in a process of its own (the registry loads once per
// process) with a fresh cache folder. Printed per mode: the longest the
// main loop went without a turn ("held", goal for prepared: no more than a
// turn of ordinary work, well under 100 ms) and the time until the devices
// were listed ("listed"), medians over the rounds. Qt Multimedia also
// connects to the sound server: run it where one answers (PULSE_SERVER), as
// on a desktop.
//
//   media_set_up_bench [rounds]   5 by default

#include "platform/dispatch/dispatch_queue.h"
#include "platform/media/media_input_devices.h"
#include "platform/media/multimedia_backend.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace kelvo {
namespace {

// One round in this process: prints "held_ms listed_ms".
int child(int argc, char** argv, const QString& mode) {
  QCoreApplication application(argc, argv);
  QElapsedTimer clock;
  clock.start();
  qint64 lastTurn = 0;
  qint64 held = 0;
  qint64 listed = -1;
  QTimer turns;
  turns.setInterval(0);
  QObject::connect(&turns, &QTimer::timeout, [&] {
    const qint64 now = clock.elapsed();
    held = std::max(held, now - lastTurn);
    lastTurn = now;
    if (listed >= 0) application.quit();
  });
  turns.start();

  std::shared_ptr<void> watch;
  std::unique_ptr<DispatchQueue> queue;
  if (mode == QLatin1String("on_main")) {
    QTimer::singleShot(0, [&] {
      MultimediaBackend* backend = multimediaBackend();
      if (backend) {
        watch = backend->watchDevices([] {});
        backend->deviceLists();
      }
      listed = clock.elapsed();
    });
  } else {
    const std::shared_ptr<MediaInputDevices> devices = MediaInputDevices::system();
    queue = std::make_unique<DispatchQueue>(QStringLiteral("bench.media"));
    queue->async([devices] {
      devices->prepare();
      devices->start();
    });
    devices->whenReady([&] { listed = clock.elapsed(); });
  }
  application.exec();
  queue.reset();
  std::printf("%lld %lld\n", static_cast<long long>(held), static_cast<long long>(listed));
  return 0;
}

qint64 median(std::vector<qint64> values) {
  if (values.empty()) return -1;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

int run(int rounds) {
  for (const QString mode : {QStringLiteral("on_main"), QStringLiteral("prepared")}) {
    std::vector<qint64> held;
    std::vector<qint64> listed;
    for (int round = 0; round < rounds; ++round) {
      QTemporaryDir cache;
      QProcess process;
      QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
      environment.insert(QStringLiteral("XDG_CACHE_HOME"), cache.path());
      process.setProcessEnvironment(environment);
      process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
      process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), mode});
      if (!process.waitForFinished(120000) || process.exitCode() != 0) {
        std::fprintf(stderr, "round %d of %s failed\n", round, qPrintable(mode));
        return 1;
      }
      const QList<QByteArray> fields = process.readAllStandardOutput().trimmed().split(' ');
      if (fields.size() != 2) return 1;
      held.push_back(fields[0].toLongLong());
      listed.push_back(fields[1].toLongLong());
      std::printf("%-9s round %d: held %5lld ms, listed after %5lld ms\n", qPrintable(mode), round,
                  static_cast<long long>(held.back()), static_cast<long long>(listed.back()));
    }
    std::printf("row media set-up %-9s median: main loop held %5lld ms, devices listed after %5lld ms\n",
                qPrintable(mode),
                static_cast<long long>(median(held)), static_cast<long long>(median(listed)));
  }
  return 0;
}

}  // namespace
}  // namespace kelvo

int main(int argc, char** argv) {
  if (argc == 3 && QByteArray(argv[1]) == "--child") return kelvo::child(argc, argv, QString::fromLatin1(argv[2]));
  QCoreApplication application(argc, argv);
  const int rounds = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 5;
  return kelvo::run(rounds);
}
