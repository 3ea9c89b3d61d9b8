// A second start over a large library: 10 movies of 2 GB each (20 GB) and
// 2,000 pictures in the capture folder, with movies recognised too. The
// first run indexes everything and quits; the second start is measured on
// the whole process from its launch until it is quiet again (under 2% of a
// core for 3 s):
//
//   rchar        every byte the program read through read() and its kin
//                (/proc/PID/io), from the page cache or the disk alike, from
//                files, sockets and pipes: an upper bound of what it read
//                from the folder (goal <= 10 MB)
//   read_bytes   what reached the disk for it (the folder is in the page
//                cache after the first run, so this one says little)
//   click        the bytes read to get the digest of a known movie, as the
//                first click on it asks for its link: a cache of this
//                process over the store the program wrote (goal 0)
//
// The movies are sparse files of zeros: reading them costs read() calls and
// hashing like any file, not disk space; rchar counts their bytes in full.
// Needs an X display with a tray host, a session bus and a Secret Service
// (scripts/bench starts the test desktop).
//
//   library_start_bench [movies [pictures]]   10 and 2000 by default

#include "core/file_hash_cache.h"
#include "platform/defaults/user_defaults.h"
#include "platform/urlscheme/single_instance.h"

#include "process_cpu.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace kelvo {
namespace {

using bench::cpuSeconds;

constexpr qint64 movieSize = qint64(2) * 1000 * 1000 * 1000;

// A field of /proc/PID/io ("rchar", "read_bytes"); -1 when it can't be read.
qint64 ioField(qint64 pid, const QByteArray& name) {
  QFile io(pid > 0 ? QStringLiteral("/proc/%1/io").arg(pid) : QStringLiteral("/proc/self/io"));
  if (!io.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : io.readAll().split('\n')) {
    if (line.startsWith(name + ':')) return line.mid(name.size() + 1).trimmed().toLongLong();
  }
  return -1;
}

int lineCount(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? int(file.readAll().count('\n')) : 0;
}

int indexCount(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? int(file.readAll().count("\"id\"")) : 0;
}

class Run {
 public:
  Run(const QString& home) : home_(home) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
    environment.insert(QStringLiteral("XDG_PICTURES_DIR"), home + QStringLiteral("/Pictures"));
    process_.setProcessEnvironment(environment);
    process_.setStandardOutputFile(QProcess::nullDevice());
    process_.setStandardErrorFile(qEnvironmentVariable("KELVO_BENCH_LOG", QStringLiteral("/dev/null")));
  }
  ~Run() { quit(); }

  bool start() {
    process_.start(QStringLiteral(KELVO_EXECUTABLE), {});
    if (!process_.waitForStarted(10000)) return false;
    const QString socket = home_ + QStringLiteral("/runtime/kelvo.socket");
    QElapsedTimer startUp;
    startUp.start();
    while (!SingleInstance::send(socket, {}, 500)) {
      if (startUp.elapsed() > 60000) return false;
      QThread::msleep(100);
    }
    return true;
  }

  // Waits until the program used under 2% of a core for 3 s.
  bool settle(qint64 limitMs) {
    QElapsedTimer wall;
    wall.start();
    double lastCpu = cpuSeconds(pid());
    double lastSample = 0;
    double quietSince = -1;
    while (wall.elapsed() < limitMs) {
      QThread::msleep(500);
      const double now = double(wall.elapsed()) / 1000.0;
      const double cpu = cpuSeconds(pid());
      if (cpu < 0) return false;
      if ((cpu - lastCpu) / (now - lastSample) < 0.02) {
        if (quietSince < 0) quietSince = lastSample;
        if (now - quietSince >= 3.0) return true;
      } else {
        quietSince = -1;
      }
      lastCpu = cpu;
      lastSample = now;
    }
    return false;
  }

  void quit() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!process_.waitForFinished(30000)) process_.kill();
    process_.waitForFinished(5000);
  }

  qint64 pid() const { return process_.processId(); }

 private:
  QString home_;
  QProcess process_;
};

}  // namespace
}  // namespace kelvo

int main(int argc, char** argv) {
  using namespace kelvo;
  QCoreApplication application(argc, argv);
  const int movies = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 10;
  const int pictures = argc > 2 ? std::max(1, QString::fromLocal8Bit(argv[2]).toInt()) : 2000;

  QTemporaryDir home;
  for (const char* sub : {"config", "data", "runtime", "cache", "Pictures/Kelvo"}) {
    QDir(home.path()).mkpath(QString::fromUtf8(sub));
  }
  QFile::setPermissions(home.filePath(QStringLiteral("runtime")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  {
    UserDefaults defaults(home.filePath(QStringLiteral("config/Kelvo/defaults.json")));
    defaults.setDate(QStringLiteral("signInPendingSince"), QDateTime::currentDateTimeUtc());
    // Screenshots and movies, the settings' first migration taken as done so
    // it keeps that choice.
    defaults.setInteger(QStringLiteral("ocrRecognitionObjectsValue"), 1);
    defaults.setInteger(QStringLiteral("ocrCPUUsageType"), 1);
    defaults.setBool(QStringLiteral("settings_migration_v1_keys"), true);
  }
  const QString folder = home.filePath(QStringLiteral("Pictures/Kelvo"));
  for (int index = 0; index < movies; ++index) {
    const QByteArray path = QFile::encodeName(QDir(folder).filePath(QStringLiteral("Movie %1.mp4").arg(index)));
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || ::ftruncate(fd, movieSize) != 0) {
      std::printf("row second start: can't make the movies, not measured\n");
      return 0;
    }
    ::close(fd);
  }
  // Screenshot-sized pictures would make the first run's recognition take
  // long; these are small, each its own, of some 20 KB.
  QRandomGenerator random(61);
  qint64 pictureBytes = 0;
  for (int index = 0; index < pictures; ++index) {
    QImage picture(160, 120, QImage::Format_RGB32);
    picture.fill(Qt::white);
    for (int y = 0; y < 40; ++y) {
      for (int x = 0; x < 160; ++x) picture.setPixel(x, y, random.generate() | 0xff000000u);
    }
    const QString path = QDir(folder).filePath(QStringLiteral("Screen Shot %1.png").arg(index, 4, 10, QLatin1Char('0')));
    picture.save(path);
    pictureBytes += QFileInfo(path).size();
  }
  const QString store = home.filePath(QStringLiteral("data/kelvo/file_digests"));
  const QString index = home.filePath(QStringLiteral("data/kelvo/ocr_menu_items_data.json"));

  // The first run: everything is read, hashed and recognised once.
  {
    Run first(home.path());
    if (!first.start()) {
      std::printf("row second start: Kelvo failed to start, not measured\n");
      return 0;
    }
    QElapsedTimer wall;
    wall.start();
    while ((lineCount(store) < movies + pictures + 1 || indexCount(index) < movies + pictures) &&
           wall.elapsed() < 1800000) {
      QThread::msleep(500);
    }
    if (lineCount(store) < movies + pictures + 1 || indexCount(index) < movies + pictures) {
      std::printf("row second start: the first run did not index the library within 30 min (%d digests, %d "
                  "entries), not measured\n",
                  lineCount(store) - 1, indexCount(index));
      return 0;
    }
    first.quit();
  }

  Run second(home.path());
  if (!second.start()) {
    std::printf("row second start: Kelvo failed to start again, not measured\n");
    return 0;
  }
  const bool settled = second.settle(300000);
  const qint64 rchar = ioField(second.pid(), "rchar");
  const qint64 readBytes = ioField(second.pid(), "read_bytes");
  second.quit();

  // The link's digest of a known movie, from the store the program kept.
  FileHashCache cache;
  cache.attachStore(store);
  const QUrl movie = QUrl::fromLocalFile(QDir(folder).filePath(QStringLiteral("Movie 0.mp4")));
  cache.entry(QString());  // reads the store itself before counting
  // Reading /proc/self/io is a read too: what two readings in a row differ
  // by is taken off.
  const qint64 first = ioField(0, "rchar");
  const qint64 idle = ioField(0, "rchar") - first;
  const qint64 before = ioField(0, "rchar");
  const bool known = cache.hash(movie).has_value();
  const qint64 click = ioField(0, "rchar") - before - idle;

  std::printf("row second start over %d movies (%.0f GB, sparse) and %d pictures (%.1f MB): rchar %.2f MB "
              "(goal <= 10 MB), read_bytes %.2f MB (libraries paged in included)%s; first click on a known movie: %lld bytes read (goal 0)%s\n",
              movies, double(movies) * double(movieSize) / 1e9, pictures, double(pictureBytes) / 1e6,
              double(rchar) / 1e6, double(readBytes) / 1e6, settled ? "" : " (not quiet within 300 s)",
              static_cast<long long>(click), known ? "" : " (no digest)");
  return 0;
}
