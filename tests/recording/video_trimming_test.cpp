#include "recording/trimming/video_trimming_manager.h"

#include "core/video_editor_service.h"
#include "platform/ffmpeg/ffmpeg_kit.h"
#include "platform/ffmpeg/movie_asset.h"
#include "recording/gif_test_support.h"
#include "recording/movie_probe.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>

#include <optional>
#include <vector>

namespace kelvo::testing {
namespace {

// The ffmpeg runs of the exports, owned as the editors' service owns them;
// it ends them (killed and joined) when it goes, after the managers.
struct Exports {
  std::shared_ptr<FFmpegSessions> sessions = std::make_shared<FFmpegSessions>();
  std::unique_ptr<VideoExporter> exporter() const { return std::make_unique<FFmpegVideoExporter>(sessions); }
};

struct ExportRun {
  std::optional<VideoExportResult> result;
  std::vector<double> progress;

  void start(VideoTrimmingManager& manager, const QString& input, VideoTimeRange range, const QString& output) {
    manager.exportTrimmedVideo(
        QUrl::fromLocalFile(input), range, QUrl::fromLocalFile(output),
        [this](double fraction) { progress.push_back(fraction); },
        [this](const VideoExportResult& ended) { result = ended; });
  }
  bool wait(int ms = 60000) {
    return QTest::qWaitFor([this] { return result.has_value(); }, ms);
  }
};

// Stands in for ffmpeg: writes a little of its output file (its last
// argument), then runs until stopped.
QString slowExporterScript(const QString& folder) {
  const QString path = QDir(folder).filePath(QStringLiteral("slow-export"));
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return {};
  file.write("#!/bin/sh\nfor last; do :; done\necho part > \"$last\"\necho out_time_us=500000 >&2\nexec sleep 30\n");
  file.close();
  file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  return path;
}

struct ExecutableReset {
  ~ExecutableReset() {
    FFmpegKit::setExecutable(QString());
    FFmpegKit::setCancelGracePeriod(std::chrono::milliseconds(2000));
  }
};

// Stands in for an ffmpeg slow to stop: notes its process id beside its
// output file (its last argument) and writes a little of the output; asked
// to stop (SIGTERM), it writes the output anew once the one it wrote is
// gone, says so beside it, and runs on until a kill ends it.
QString stubbornExporterScript(const QString& folder) {
  const QString path = QDir(folder).filePath(QStringLiteral("stubborn-export"));
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return {};
  file.write("#!/bin/sh\nfor last; do :; done\n"
             "trap 'kill $sleeper; while [ -e \"$last\" ]; do sleep 0.05; done; "
             "echo late > \"$last\"; touch \"$last.late\"; exec sleep 3600' TERM\n"
             "echo $$ > \"$last.pid\"\necho part > \"$last\"\necho out_time_us=500000 >&2\n"
             "sleep 3600 & sleeper=$!\nwait $sleeper\n");
  file.close();
  file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  return path;
}

// Whether the process runs (neither gone nor ended and not yet reaped).
bool runs(pid_t pid) {
  if (pid <= 0 || ::kill(pid, 0) != 0) return false;
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return false;
  const QByteArray line = stat.readAll();
  const qsizetype name = line.lastIndexOf(')');
  return name > 0 && line.size() > name + 2 && line.at(name + 2) != 'Z';
}

// Stands in for ffmpeg: puts a copy of `copy` where its output goes (its
// last argument) and ends well.
QString copyingExporterScript(const QString& folder, const QString& copy) {
  const QString path = QDir(folder).filePath(QStringLiteral("copying-export"));
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return {};
  file.write("#!/bin/sh\nfor last; do :; done\ncp -- '" + QFile::encodeName(copy) + "' \"$last\"\n");
  file.close();
  file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  return path;
}

bool runFFmpeg(const QStringList& arguments) {
  int exitCode = -1;
  runTool(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y")} + arguments,
          &exitCode);
  return exitCode == 0;
}

QByteArray fileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A fragmented movie (as recordings are written) cut off before its first
// fragment, as a kill leaves it: the header names a video track, which holds
// no frame.
bool writeMovieCutBeforeItsFirstFrame(const QString& path, const QString& scratch) {
  if (!runFFmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("testsrc=size=160x120:rate=20:duration=2"), QStringLiteral("-pix_fmt"),
                  QStringLiteral("yuv420p"), QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-movflags"),
                  QStringLiteral("empty_moov+default_base_moof"), QStringLiteral("-frag_duration"),
                  QStringLiteral("1000000"), scratch})) {
    return false;
  }
  const QByteArray whole = fileBytes(scratch);
  // A box starts with its 4-byte size, then its type.
  const qsizetype fragment = whole.indexOf("moof") - 4;
  return fragment > 0 && writeBytes(path, whole.left(fragment));
}

// A movie of one picture that lasts no time: its one sample's duration and
// the track's length are zero.
bool writeMovieOfAFrameWithoutDuration(const QString& path, const QString& scratch) {
  if (!runFFmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("testsrc=size=160x120:rate=20"), QStringLiteral("-frames:v"), QStringLiteral("1"),
                  QStringLiteral("-c:v"), QStringLiteral("mjpeg"), scratch})) {
    return false;
  }
  QByteArray bytes = fileBytes(scratch);
  // "stts": version and flags, entry count, then (sample count, duration).
  const qsizetype timeToSample = bytes.indexOf("stts");
  // "mdhd" of version 0: version and flags, creation, modification, time
  // scale, duration.
  const qsizetype mediaHeader = bytes.indexOf("mdhd");
  if (timeToSample < 0 || mediaHeader < 0 || bytes.at(mediaHeader + 4) != 0) return false;
  bytes.replace(timeToSample + 16, 4, QByteArray(4, '\0'));
  bytes.replace(mediaHeader + 20, 4, QByteArray(4, '\0'));
  return writeBytes(path, bytes);
}

TEST(VideoTrimming, OneRangeOfARealMovieBecomesAMovieOfThatLength) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString movie = dir.filePath(QStringLiteral("three seconds.mp4"));
  ASSERT_TRUE(makeMovie(movie, QSize(320, 240), 3.0));
  const QString output = dir.filePath(QStringLiteral("trimmed.mp4"));

  Exports exports;
  VideoTrimmingManager manager(exports.exporter());
  ExportRun run;
  run.start(manager, movie, {0.5, 1.5}, output);
  EXPECT_TRUE(manager.isExporting());
  ASSERT_TRUE(run.wait());
  ASSERT_EQ(run.result->status, VideoExportResult::Status::completed)
      << (run.result->error ? run.result->error->localizedDescription().toStdString() : std::string());

  const MovieProbe probe = probeMovie(output);
  ASSERT_TRUE(probe.readable);
  EXPECT_NEAR(probe.duration, 1.5, 0.1);
  ASSERT_NE(probe.first(QStringLiteral("video")), nullptr);
  EXPECT_EQ(probe.first(QStringLiteral("video"))->codec, QStringLiteral("h264"));
  EXPECT_NEAR(probe.first(QStringLiteral("video"))->duration, 1.5, 0.1);
  ASSERT_NE(probe.first(QStringLiteral("audio")), nullptr);
  EXPECT_EQ(probe.first(QStringLiteral("audio"))->codec, QStringLiteral("aac"));
  ASSERT_FALSE(run.progress.empty());
  for (double fraction : run.progress) {
    EXPECT_GE(fraction, 0.0);
    EXPECT_LE(fraction, 1.0);
  }
  EXPECT_EQ(run.progress.back(), 1.0);
  // The movie itself is untouched.
  EXPECT_NEAR(probeMovie(movie).duration, 3.0, 0.1);
}

// ffmpeg ends well on a range past the last picture of a movie whose sound
// runs longer, writing a file without any video: that is a failure, and
// neither that file nor any change to the movie stays.
TEST(VideoTrimming, ARangeWithoutAPictureFailsAndLeavesNoCopy) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString movie = dir.filePath(QStringLiteral("sound runs longer.mp4"));
  int made = -1;
  runTool(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"),
                                                 QStringLiteral("lavfi"), QStringLiteral("-i"),
                                                 QStringLiteral("testsrc=size=160x120:rate=20:duration=2"),
                                                 QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                                 QStringLiteral("sine=frequency=440:duration=3"),
                                                 QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-c:v"),
                                                 QStringLiteral("libx264"), QStringLiteral("-c:a"), QStringLiteral("aac"), movie},
          &made);
  ASSERT_EQ(made, 0);
  ASSERT_NEAR(probeMovie(movie).duration, 3.0, 0.1);
  QFile original(movie);
  ASSERT_TRUE(original.open(QIODevice::ReadOnly));
  const QByteArray bytes = original.readAll();
  original.close();
  const QString output = dir.filePath(QStringLiteral("trimmed.mp4"));

  Exports exports;
  VideoTrimmingManager manager(exports.exporter());
  ExportRun run;
  run.start(manager, movie, {2.4, 0.6}, output);
  ASSERT_TRUE(run.wait());
  ASSERT_EQ(run.result->status, VideoExportResult::Status::failed);
  const auto* error = errorAs<VideoEditorError>(run.result->error);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->kind(), VideoEditorError::Kind::exportFailed);
  // It says which movie, and that it is kept.
  EXPECT_TRUE(error->systemError().contains(movie)) << error->systemError().toStdString();
  EXPECT_TRUE(error->systemError().contains(QStringLiteral("kept"))) << error->systemError().toStdString();
  EXPECT_FALSE(manager.isExporting());
  EXPECT_FALSE(QFileInfo::exists(output));
  ASSERT_TRUE(original.open(QIODevice::ReadOnly));
  EXPECT_EQ(original.readAll(), bytes);
}

// ffmpeg ends well, but what it wrote shows no picture: each such copy is a
// failure that leaves no file, and a whole movie passes the same way.
TEST(VideoTrimming, ACopyWhoseVideoTrackShowsNoPictureFailsAndLeavesNoCopy) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  ExecutableReset reset;
  const QString movie = dir.filePath(QStringLiteral("movie.mp4"));
  ASSERT_TRUE(makeMovie(movie, QSize(160, 120), 2.0));
  const QString killed = dir.filePath(QStringLiteral("killed.mp4"));
  ASSERT_TRUE(writeMovieCutBeforeItsFirstFrame(killed, dir.filePath(QStringLiteral("fragmented.mp4"))));
  const QString still = dir.filePath(QStringLiteral("still.mp4"));
  ASSERT_TRUE(writeMovieOfAFrameWithoutDuration(still, dir.filePath(QStringLiteral("one frame.mp4"))));
  struct Case {
    const char* name;
    QString copy;
    const char* reason;  // none for a copy that is kept
  };
  const Case cases[] = {
      {"a video track with no frame", killed, "its video track holds no frame"},
      {"a frame of no duration", still, "its video frames last no time"},
      {"a whole movie", movie, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FFmpegKit::setExecutable(copyingExporterScript(dir.path(), c.copy));
    const QString output = dir.filePath(QStringLiteral("trimmed.mp4"));
    Exports exports;
    VideoTrimmingManager manager(exports.exporter());
    ExportRun run;
    run.start(manager, movie, {0.5, 1.0}, output);
    ASSERT_TRUE(run.wait());
    if (!c.reason) {
      EXPECT_EQ(run.result->status, VideoExportResult::Status::completed);
      EXPECT_EQ(fileBytes(output), fileBytes(movie));
      QFile::remove(output);
      continue;
    }
    EXPECT_FALSE(QFileInfo::exists(output));
    EXPECT_EQ(run.result->status, VideoExportResult::Status::failed);
    const auto* error = errorAs<VideoEditorError>(run.result->error);
    if (!error) {
      ADD_FAILURE() << "no error told";
      continue;
    }
    EXPECT_EQ(error->kind(), VideoEditorError::Kind::exportFailed);
    EXPECT_TRUE(error->systemError().contains(QString::fromLatin1(c.reason))) << error->systemError().toStdString();
  }
}

// A recording is fragmented, its header written before any frame: its
// length, which the trimming editor's bar spans, comes from its streams.
TEST(VideoTrimming, AFragmentedMovieTellsItsWholeLength) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString movie = dir.filePath(QStringLiteral("fragmented.mp4"));
  ASSERT_TRUE(runFFmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                         QStringLiteral("testsrc=size=160x120:rate=30:duration=3.5"), QStringLiteral("-pix_fmt"),
                         QStringLiteral("yuv420p"), QStringLiteral("-c:v"), QStringLiteral("libx264"),
                         QStringLiteral("-movflags"), QStringLiteral("empty_moov+default_base_moof"),
                         QStringLiteral("-frag_duration"), QStringLiteral("1000000"), movie}));
  const std::optional<double> length = MovieAsset(movie).loadDuration();
  ASSERT_TRUE(length.has_value());
  EXPECT_NEAR(*length, 3.5, 0.1);
}

// A file named .mp4 that holds an HLS playlist naming another movie of the
// disk: ffmpeg must not follow it into that movie.
TEST(VideoTrimming, APlaylistNamedLikeAMovieFailsWithoutReadingWhatItNames) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString other = dir.filePath(QStringLiteral("private.ts"));
  int made = -1;
  runTool(QStringLiteral("ffmpeg"),
          {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
           QStringLiteral("testsrc=size=160x120:rate=20:duration=2"), QStringLiteral("-c:v"), QStringLiteral("libx264"),
           QStringLiteral("-f"), QStringLiteral("mpegts"), other},
          &made);
  ASSERT_EQ(made, 0);
  const QString playlist = dir.filePath(QStringLiteral("Screen Cast.mp4"));
  QFile file(playlist);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:2.0,\n" + QFile::encodeName(other) + "\n#EXT-X-ENDLIST\n");
  file.close();
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, QFile::encodeName(other).constData(), IN_OPEN), 0);

  const QString output = dir.filePath(QStringLiteral("trimmed.mp4"));
  Exports exports;
  VideoTrimmingManager manager(exports.exporter());
  ExportRun run;
  run.start(manager, playlist, {0.5, 1.0}, output);
  ASSERT_TRUE(run.wait());
  EXPECT_EQ(run.result->status, VideoExportResult::Status::failed);
  EXPECT_FALSE(QFileInfo::exists(output));
  alignas(inotify_event) char events[4096];
  EXPECT_LT(::read(watch, events, sizeof events), 0) << "the movie the playlist names was opened";
  ::close(watch);
}

TEST(VideoTrimming, ExportsThatDoNotCompleteLeaveNoFileBehind) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  ExecutableReset reset;
  const QString movie = dir.filePath(QStringLiteral("movie.mp4"));
  QFile file(movie);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("this is no movie");
  file.close();

  enum class End { cancel, destroy, brokenMovie, missingMovie };
  for (End end : {End::cancel, End::destroy, End::brokenMovie, End::missingMovie}) {
    SCOPED_TRACE(int(end));
    FFmpegKit::setExecutable(end == End::cancel || end == End::destroy ? slowExporterScript(dir.path()) : QString());
    const QString output = dir.filePath(QStringLiteral("trimmed %1.mp4").arg(int(end)));
    Exports exports;
    auto manager = std::make_unique<VideoTrimmingManager>(exports.exporter());
    ExportRun run;
    run.start(*manager, end == End::missingMovie ? dir.filePath(QStringLiteral("gone.mp4")) : movie, {0, 1}, output);
    if (end == End::cancel || end == End::destroy) {
      ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(output) && !run.progress.empty(); }, 10000));
      EXPECT_EQ(run.progress.front(), 0.5);
    }
    if (end == End::destroy) {
      manager.reset();
      EXPECT_FALSE(QFileInfo::exists(output));
      EXPECT_FALSE(run.result.has_value());
      continue;
    }
    if (end == End::cancel) manager->cancel();
    ASSERT_TRUE(run.wait(20000));
    EXPECT_FALSE(QFileInfo::exists(output));
    switch (end) {
      case End::cancel:
        EXPECT_EQ(run.result->status, VideoExportResult::Status::cancelled);
        break;
      case End::brokenMovie: {
        ASSERT_EQ(run.result->status, VideoExportResult::Status::failed);
        const auto* error = errorAs<VideoEditorError>(run.result->error);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->kind(), VideoEditorError::Kind::exportFailed);
        EXPECT_FALSE(error->systemError().isEmpty());
        break;
      }
      case End::missingMovie: {
        ASSERT_EQ(run.result->status, VideoExportResult::Status::failed);
        const auto* error = errorAs<VideoEditorError>(run.result->error);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->kind(), VideoEditorError::Kind::cantInstantiateExportSession);
        break;
      }
      case End::destroy:
        break;
    }
  }
}

// The end of a manager whose export runs never waits for ffmpeg: ffmpeg is
// asked to stop and may take its time, on the thread of its session. Its
// copy goes, also what it wrote after it was asked; the sessions' owner
// ends it at its own end; the movie stays as it was.
TEST(VideoTrimming, TheEndOfARunningExportWaitsForNothingAndItsCopyGoesOnceFFmpegHasEnded) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  ExecutableReset reset;
  FFmpegKit::setExecutable(stubbornExporterScript(dir.path()));
  // No kill after a grace period: only the owner's end kills it.
  FFmpegKit::setCancelGracePeriod(std::chrono::hours(1));
  const QString movie = dir.filePath(QStringLiteral("movie.mp4"));
  ASSERT_TRUE(writeBytes(movie, "the recorded movie"));
  const QString output = dir.filePath(QStringLiteral("trimmed.mp4"));

  Exports exports;
  auto manager = std::make_unique<VideoTrimmingManager>(exports.exporter());
  ExportRun run;
  run.start(*manager, movie, {0, 1}, output);
  ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(output + QStringLiteral(".pid")) && !run.progress.empty(); },
                              10000));
  const pid_t ffmpeg = pid_t(fileBytes(output + QStringLiteral(".pid")).trimmed().toInt());
  ASSERT_TRUE(runs(ffmpeg));

  manager.reset();
  EXPECT_TRUE(runs(ffmpeg)) << "the end waited for ffmpeg";
  // Asked to stop, it writes once more after the manager removed the copy.
  ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(output + QStringLiteral(".late")); }, 10000));
  EXPECT_EQ(fileBytes(output), "late\n");
  exports.sessions.reset();
  EXPECT_FALSE(runs(ffmpeg));
  EXPECT_FALSE(QFileInfo::exists(output));
  EXPECT_EQ(fileBytes(movie), "the recorded movie");
  EXPECT_FALSE(run.result.has_value());
}

}  // namespace
}  // namespace kelvo::testing
