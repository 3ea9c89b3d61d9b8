// An upload of a large file by the whole program, signed in against the
// stand-in account service, side by side with what the same road costs with
// the usual tools: cp (into the library), md5sum (the file's key) and
// curl -T (the PUT) of the same file to the same service.
//
//   upload_bench [--megabytes=200] [--runs=3]
//
// The file is moved into the folder the share extension hands files over in,
// as "Share with Kelvo" does; Kelvo's time runs from there until the service
// holds the object. Everything runs on the same two cores (this process with
// the service, the program and the tools it starts inherit them;
// KELVO_BENCH_CORES chooses others), and the two sides take turns, the one
// that went first going second the next run, each with a file of its own
// just written. Prints both wall times as median and range of the same runs,
// the ratio of the medians (goal: at most 1.2), and how far the program's
// peak resident memory rose over the upload (goal: at most 32 MB). Needs
// curl, md5sum, taskset and a test desktop (scripts/bench starts one).

#include "../tests/e2e/signed_in_kelvo.h"
#include "peer_comparison.h"
#include "support/stand_in_account_service.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace kelvo {
namespace {

int intOption(const QStringList& arguments, const QString& name, int fallback) {
  for (const QString& argument : arguments) {
    if (argument.startsWith(name + u'=')) return argument.mid(name.size() + 1).toInt();
  }
  return fallback;
}

// A line of /proc/<pid>/status in KiB ("VmHWM", "VmRSS").
qint64 statusKiB(qint64 pid, const char* field) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith(field)) return line.mid(qstrlen(field) + 1).trimmed().split(' ').first().toLongLong();
  }
  return 0;
}

// Starts the peak over again at the present resident size.
void resetPeak(qint64 pid) {
  QFile clear(QStringLiteral("/proc/%1/clear_refs").arg(pid));
  if (clear.open(QIODevice::WriteOnly)) clear.write("5");
}

// `megabytes` of random bytes; gives their MD5 in hex.
QString writeRandomFile(const QString& path, int megabytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return {};
  QCryptographicHash digest(QCryptographicHash::Md5);
  QByteArray piece(1024 * 1024, Qt::Uninitialized);
  for (int i = 0; i < megabytes; ++i) {
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(piece.data()), piece.size() / 4);
    digest.addData(piece);
    if (file.write(piece) != piece.size()) return {};
  }
  return QString::fromLatin1(digest.result().toHex());
}

// cp, md5sum and curl -T one after the other, as one shell run; the
// service's own loop keeps running meanwhile.
qint64 peerMilliseconds(const QString& file, const QString& folder, const QUrl& put) {
  const QString copy = QDir(folder).filePath(QStringLiteral("peer-copy.zip"));
  QFile::remove(copy);
  QProcess shell;
  QElapsedTimer timer;
  timer.start();
  shell.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("cp \"$1\" \"$2\" && md5sum \"$2\" >/dev/null && "
                                                                          "curl -sS -o /dev/null -T \"$2\" \"$3\""),
                                     QStringLiteral("sh"), file, copy, put.toString()});
  if (!QTest::qWaitFor([&] { return shell.state() == QProcess::NotRunning; }, 600000)) return -1;
  const qint64 elapsed = timer.elapsed();
  QFile::remove(copy);
  return shell.exitCode() == 0 ? elapsed : -1;
}

}  // namespace
}  // namespace kelvo

int main(int argc, char** argv) {
  using namespace kelvo;
  QCoreApplication application(argc, argv);
  const QStringList arguments = application.arguments();
  const int megabytes = intOption(arguments, QStringLiteral("--megabytes"), 200);
  const int runs = std::max(1, intOption(arguments, QStringLiteral("--runs"), 3));
  const QString cores = bench::comparisonCores();
  if (!bench::pinThisProcessTo(cores)) std::fprintf(stderr, "could not keep to cores %s\n", qPrintable(cores));

  test::StandInAccountService service;
  QTemporaryDir scratch;
  if (!service.server().isListening() || !scratch.isValid()) return 1;

  std::vector<double> kelvoMs, peerMs;
  qint64 largestGrowthKiB = 0;
  for (int run = 0; run < runs; ++run) {
    const QString source = scratch.filePath(QStringLiteral("upload-%1.zip").arg(run));
    const QString peerSource = scratch.filePath(QStringLiteral("peer-%1.zip").arg(run));
    const QString digest = writeRandomFile(source, megabytes);
    if (digest.isEmpty() || writeRandomFile(peerSource, megabytes).isEmpty()) return 1;

    qint64 peer = -1;
    qint64 elapsed = -1;
    qint64 growth = 0;
    QString failure;
    auto theirs = [&] {
      peer = peerMilliseconds(peerSource, scratch.path(), service.server().url(QStringLiteral("/put/peer.zip")));
      QFile::remove(peerSource);
      if (peer < 0) failure = QStringLiteral("the peer run failed (curl and md5sum needed)");
    };
    auto ours = [&] {
      test::SignedInKelvo kelvo;
      kelvo.apiBaseUrl = service.apiBaseUrl();
      kelvo.linkDomain = service.apiBaseUrl() + QStringLiteral("/p");
      if (!kelvo.start(QStringLiteral("benchUploadKey1"))) {
        failure = QStringLiteral("Kelvo did not start: ") + kelvo.log();
        return;
      }
      const qint64 pid = kelvo.program().processId();
      // Settled after start-up: the list, the profile, the folders.
      QTest::qWait(3000);
      const QString handOver = kelvo.path(QStringLiteral("data/7QM24KX8RD.KelvoShared/Library/Caches"));
      QDir().mkpath(handOver);
      const QString key = digest + QStringLiteral(".zip");
      resetPeak(pid);
      const qint64 residentBefore = statusKiB(pid, "VmRSS:");
      QElapsedTimer timer;
      timer.start();
      if (!QFile::rename(source, QDir(handOver).filePath(QStringLiteral("upload.zip")))) {
        failure = QStringLiteral("the file could not be handed over");
        return;
      }
      const bool stored = QTest::qWaitFor([&] { return service.objects().contains(key); }, 600000);
      elapsed = timer.elapsed();
      growth = statusKiB(pid, "VmHWM:") - residentBefore;
      kelvo.stop();
      if (!stored || service.objects().value(key).size() != qint64(megabytes) * 1024 * 1024) {
        failure = QStringLiteral("the upload did not arrive whole\n") + kelvo.log();
      }
    };
    bench::inTurns(run, ours, theirs);
    if (!failure.isEmpty()) {
      std::fprintf(stderr, "%s\n", qPrintable(failure));
      return 1;
    }
    service.clearAnswers();
    kelvoMs.push_back(double(elapsed));
    peerMs.push_back(double(peer));
    largestGrowthKiB = std::max(largestGrowthKiB, growth);
    std::printf("run %d (%s first): Kelvo %lld ms, cp + md5sum + curl -T %lld ms, peak memory +%lld KiB\n", run + 1,
                run % 2 == 0 ? "Kelvo" : "the tools", static_cast<long long>(elapsed), static_cast<long long>(peer),
                static_cast<long long>(growth));
  }
  std::printf("row upload of %d MB on cores %s: Kelvo %s, cp + md5sum + curl -T %s, ratio of medians %.2f "
              "(goal <= 1.2); peak memory growth %.1f MB (goal <= 32)\n",
              megabytes, qPrintable(cores), bench::describe(kelvoMs, "ms", 0).constData(),
              bench::describe(peerMs, "ms", 0).constData(), bench::medianRatio(kelvoMs, peerMs),
              static_cast<double>(largestGrowthKiB) / 1024.0);
  return 0;
}
