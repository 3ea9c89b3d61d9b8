#pragma once

// Small movies made with the ffmpeg program, and a delegate that records a
// GIF generator's reports.

#include "recording/gif/gif_generator.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTest>

#include <optional>
#include <vector>

namespace kelvo::testing {

// A movie of `seconds` with a test pattern at `size` (and a tone), or an
// audio-only one when `size` is empty.
inline bool makeMovie(const QString& path, QSize size, double seconds = 1.0) {
  QStringList arguments{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y")};
  if (!size.isEmpty()) {
    arguments << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
              << QStringLiteral("testsrc=size=%1x%2:rate=20").arg(size.width()).arg(size.height());
  }
  arguments << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i") << QStringLiteral("sine=frequency=440")
            << QStringLiteral("-t") << QString::number(seconds);
  if (!size.isEmpty()) arguments << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p") << QStringLiteral("-c:v") << QStringLiteral("libx264");
  arguments << QStringLiteral("-c:a") << QStringLiteral("aac") << QStringLiteral("-f") << QStringLiteral("mp4") << path;
  QProcess process;
  process.start(QStringLiteral("ffmpeg"), arguments);
  return process.waitForFinished(60000) && process.exitCode() == 0;
}

// A stand-in ffmpeg that reports a status line and then runs until stopped.
inline QString slowFFmpegScript(const QString& folder) {
  const QString path = QDir(folder).filePath(QStringLiteral("slow-ffmpeg"));
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return {};
  file.write("#!/bin/sh\ntouch \"$0.started\"\necho 'frame=    1 fps=0.0 q=0.0 size=       0kB time=00:00:00.10 bitrate=N/A' >&2\n"
             "exec sleep 30\n");
  file.close();
  file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  return path;
}

class RecordingGeneratorDelegate final : public GIFGeneratorDelegate {
 public:
  void gifGeneratorDidFinish(const QUrl& outputURL) override { finished = outputURL; }
  void gifGeneratorDidFail(const GIFGeneratorError& error) override { failed = error; }
  void gifGeneratorDidUpdateProgress(double currentTime, double duration) override {
    progress.push_back({currentTime, duration});
  }
  bool ended() const { return finished.has_value() || failed.has_value(); }
  bool waitForEnd(int ms = 30000) {
    return QTest::qWaitFor([this] { return ended(); }, ms);
  }

  std::optional<QUrl> finished;
  std::optional<GIFGeneratorError> failed;
  std::vector<std::pair<double, double>> progress;
};

}  // namespace kelvo::testing
