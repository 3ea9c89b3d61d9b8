// A burst of captures: 10,000 small PNG pictures arrive in the capture folder
// at once (moved in from the same file system, as a sync tool or an unpacked
// archive brings them) while Kelvo runs signed in. Measured on the whole
// process:
//
//   settled   the program's CPU time from the burst until every picture is
//             in the text index written to disk and the program is quiet
//             again (under 2% of a core for 3 s): listed, thumbnails made
//             where shown, every picture's text recognised. Recognition runs
//             at low priority: a quiet spell while it is starved is not the
//             end, the index is read to see that every picture is in it
//   answers   the worst time its main loop took to answer the running-
//             instance socket (an empty hand-over, every 50 ms) meanwhile
//
// Needs an X display with a tray host, a session bus and a Secret Service
// (scripts/bench starts the test desktop).
//
//   capture_burst_bench [count]   10000 pictures by default

#include "platform/defaults/user_defaults.h"
#include "platform/urlscheme/single_instance.h"

#include "process_cpu.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QUrl>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace kelvo {
namespace {

using bench::cpuSeconds;

// How many of the pictures named "Burst *.png" the text index file holds.
int indexedPictures(const QString& indexFile) {
  QFile file(indexFile);
  if (!file.open(QIODevice::ReadOnly)) return 0;
  const QJsonArray entries = QJsonDocument::fromJson(file.readAll()).array();
  QSet<QString> names;
  for (const QJsonValue& entry : entries) {
    const QString name = QUrl(entry.toObject().value(QLatin1String("url")).toString()).fileName();
    if (name.startsWith(QLatin1String("Burst ")) && name.endsWith(QLatin1String(".png"))) names.insert(name);
  }
  return int(names.size());
}

}  // namespace
}  // namespace kelvo

int main(int argc, char** argv) {
  using namespace kelvo;
  QCoreApplication application(argc, argv);
  bool number = false;
  const int asked = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt(&number) : 0;
  const int count = number && asked > 0 ? asked : 10000;

  QTemporaryDir home;
  for (const char* sub : {"config", "data", "runtime", "cache", "Pictures/Kelvo", "staging"}) {
    QDir(home.path()).mkpath(QString::fromUtf8(sub));
  }
  QFile::setPermissions(home.filePath(QStringLiteral("runtime")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  {
    UserDefaults defaults(home.filePath(QStringLiteral("config/Kelvo/defaults.json")));
    defaults.setDate(QStringLiteral("signInPendingSince"), QDateTime::currentDateTimeUtc());
  }
  // Small pictures, each of its own colour, so each has its own digest.
  const QString staging = home.filePath(QStringLiteral("staging"));
  for (int index = 0; index < count; ++index) {
    QImage picture(32, 24, QImage::Format_RGB32);
    picture.fill(QColor::fromRgb(QRgb(0xff000000u | uint(index * 2654435761u))));
    picture.save(QDir(staging).filePath(QStringLiteral("Burst %1.png").arg(index, 5, 10, QLatin1Char('0'))));
  }

  QProcess kelvo;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("HOME"), home.path());
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
  environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
  environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
  environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
  environment.insert(QStringLiteral("XDG_PICTURES_DIR"), home.filePath(QStringLiteral("Pictures")));
  kelvo.setProcessEnvironment(environment);
  kelvo.setStandardOutputFile(QProcess::nullDevice());
  kelvo.setStandardErrorFile(qEnvironmentVariable("KELVO_BENCH_LOG", QStringLiteral("/dev/null")));
  kelvo.start(QStringLiteral(KELVO_EXECUTABLE), {QStringLiteral("kelvo://setup?key=benchKey41")});
  if (!kelvo.waitForStarted(10000)) {
    std::printf("row burst of %d pictures: Kelvo failed to start, not measured\n", count);
    return 0;
  }
  const QString socket = home.filePath(QStringLiteral("runtime/kelvo.socket"));
  QElapsedTimer startUp;
  startUp.start();
  while (!SingleInstance::send(socket, {}, 500) && startUp.elapsed() < 20000) QThread::msleep(100);
  QThread::sleep(3);  // start-up work done

  const double before = cpuSeconds(kelvo.processId());
  QElapsedTimer wall;
  wall.start();
  const QString folder = home.filePath(QStringLiteral("Pictures/Kelvo"));
  for (const QString& name : QDir(staging).entryList(QDir::Files)) {
    QFile::rename(QDir(staging).filePath(name), QDir(folder).filePath(name));
  }

  const QString indexFile = home.filePath(QStringLiteral("data/kelvo/ocr_menu_items_data.json"));
  int indexed = 0;
  qint64 worstAnswerMs = 0;
  double quietSince = -1;
  double lastCpu = before;
  double lastSample = 0;
  double settledCpu = -1;
  while (wall.elapsed() < 600000) {
    QElapsedTimer answer;
    answer.start();
    const bool answered = SingleInstance::send(socket, {}, 5000);
    const qint64 took = answered ? answer.elapsed() : qint64(5000);
    worstAnswerMs = std::max(worstAnswerMs, took);
    // Each slow answer, for finding what stalled the main loop then.
    if (took > 100) {
      std::fprintf(stderr, "slow answer at %.1f s: %lld ms%s\n", double(wall.elapsed()) / 1000.0,
                   static_cast<long long>(took), answered ? "" : " (no answer)");
    }
    QThread::msleep(50);
    const double now = double(wall.elapsed()) / 1000.0;
    if (now - lastSample < 1.0) continue;
    const double cpu = cpuSeconds(kelvo.processId());
    if (cpu < 0) break;
    // Quiet: under 2% of a core since the last sample.
    if ((cpu - lastCpu) / (now - lastSample) < 0.02) {
      if (quietSince < 0) quietSince = lastSample;
      if (now - quietSince >= 3.0 && (indexed = indexedPictures(indexFile)) >= count) {
        settledCpu = lastCpu - before;
        break;
      }
    } else {
      quietSince = -1;
    }
    lastCpu = cpu;
    lastSample = now;
  }
  kelvo.terminate();
  if (!kelvo.waitForFinished(10000)) kelvo.kill();
  if (settledCpu < 0) {
    std::printf("row burst of %d pictures: not settled within 600 s (%d indexed), worst answer %lld ms\n", count,
                std::max(indexed, indexedPictures(indexFile)), static_cast<long long>(worstAnswerMs));
    return 0;
  }
  std::printf("row burst of %d pictures: settled, every one indexed, after %.1f s of CPU (goal <= 30 s), worst answer "
              "%lld ms (goal <= 100 ms)\n",
              count, settledCpu, static_cast<long long>(worstAnswerMs));
  return 0;
}
