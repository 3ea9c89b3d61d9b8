/*
 * Runs ffprobe and ffmpeg as child processes and turns what they print into values a test can
 * compare. probeMovie reads the container and its streams as JSON, videoPacketTimes reads packet
 * times as CSV, and frameColours reads decoded pixels as raw bytes. The three go through runTool,
 * which blocks the caller while the tool works. Only probeMovie looks at the exit code; the other
 * two return whatever was printed, so a movie that is cut short still gives the frames before the
 * cut.
 */
#pragma once

// Reads recorded movies back with ffprobe and ffmpeg.

#include <QColor>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <vector>

namespace kelvo::testing {

struct MovieStream {
  QString type;  // "video" or "audio"
  QString codec;
  int width = 0;
  int height = 0;
  int channels = 0;
  int sampleRate = 0;
  double duration = 0;
  // As ffprobe gives them: "30/1" for a movie of 30 frames a second.
  QString averageFrameRate;
  QString baseFrameRate;
  // The packets of the stream, counted by reading the whole file.
  int packets = 0;
};

// `readable` follows ffprobe's exit code alone, so a test that needs a stream has to check count
// or first as well.
struct MovieProbe {
  bool readable = false;
  double duration = 0;
  std::vector<MovieStream> streams;

  int count(const QString& type) const {
    int n = 0;
    for (const MovieStream& stream : streams) n += stream.type == type;
    return n;
  }
  // The pointer refers into `streams`: it holds only while the probe lives and its vector is
  // unchanged. Null when no stream has that type.
  const MovieStream* first(const QString& type) const {
    for (const MovieStream& stream : streams) {
      if (stream.type == type) return &stream;
    }
    return nullptr;
  }
};

inline QByteArray runTool(const QString& program, const QStringList& arguments, int* exitCode = nullptr) {
  QProcess process;
  process.start(program, arguments);
  process.waitForFinished(30000);
  // The exit code means nothing after a crash, so -1 replaces it and a caller that tests for zero
  // sees a failure.
  if (exitCode) *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  return process.readAllStandardOutput();
}

inline MovieProbe probeMovie(const QString& path) {
  int code = 0;
  const QByteArray json = runTool(QStringLiteral("ffprobe"),
                                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-count_packets"),
                                   QStringLiteral("-show_entries"),
                                   QStringLiteral("stream=codec_type,codec_name,width,height,channels,sample_rate,"
                                                  "duration,avg_frame_rate,r_frame_rate,nb_read_packets:"
                                                  "format=duration"),
                                   QStringLiteral("-of"), QStringLiteral("json"), path},
                                  &code);
  MovieProbe probe;
  if (code != 0) return probe;
  const QJsonObject root = QJsonDocument::fromJson(json).object();
  probe.readable = true;
  // ffprobe prints durations, the sample rate and the packet count as JSON strings, but width,
  // height and channels as numbers, hence the two ways of reading below. A value that is absent,
  // such as the width of a sound stream, becomes 0.
  probe.duration = root.value(QStringLiteral("format")).toObject().value(QStringLiteral("duration")).toString().toDouble();
  for (const QJsonValue& value : root.value(QStringLiteral("streams")).toArray()) {
    const QJsonObject object = value.toObject();
    MovieStream stream;
    stream.type = object.value(QStringLiteral("codec_type")).toString();
    stream.codec = object.value(QStringLiteral("codec_name")).toString();
    stream.width = object.value(QStringLiteral("width")).toInt();
    stream.height = object.value(QStringLiteral("height")).toInt();
    stream.channels = object.value(QStringLiteral("channels")).toInt();
    stream.sampleRate = object.value(QStringLiteral("sample_rate")).toString().toInt();
    stream.duration = object.value(QStringLiteral("duration")).toString().toDouble();
    stream.averageFrameRate = object.value(QStringLiteral("avg_frame_rate")).toString();
    stream.baseFrameRate = object.value(QStringLiteral("r_frame_rate")).toString();
    stream.packets = object.value(QStringLiteral("nb_read_packets")).toString().toInt();
    probe.streams.push_back(stream);
  }
  return probe;
}

// The presentation times of the video packets, in seconds, in file order.
inline std::vector<double> videoPacketTimes(const QString& path) {
  const QByteArray csv = runTool(QStringLiteral("ffprobe"),
                                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                                  QStringLiteral("v:0"), QStringLiteral("-show_entries"), QStringLiteral("packet=pts_time"),
                                  QStringLiteral("-of"), QStringLiteral("csv=p=0"), path});
  std::vector<double> times;
  // The output ends with a line break, so the split yields an empty last piece; read as a number
  // it would add a false time of 0.
  for (const QByteArray& line : csv.split('\n')) {
    if (!line.trimmed().isEmpty()) times.push_back(line.trimmed().toDouble());
  }
  return times;
}

// The centre pixel's colour of each decoded frame, in order.
inline std::vector<QColor> frameColours(const QString& path) {
  // The crop keeps the middle 8 x 8 pixels, from (116, 86) in a 240 x 180 movie, and the scale
  // blends them into one, which evens out compression noise.
  const QByteArray raw = runTool(
      QStringLiteral("ffmpeg"),
      {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path, QStringLiteral("-vf"),
       QStringLiteral("crop=8:8:(iw-8)/2:(ih-8)/2,scale=1:1"), QStringLiteral("-f"), QStringLiteral("rawvideo"),
       QStringLiteral("-pix_fmt"), QStringLiteral("rgb24"), QStringLiteral("-")});
  std::vector<QColor> colours;
  // Three bytes are one frame. The bound on `i + 2` leaves out an incomplete triple at the end.
  for (qsizetype i = 0; i + 2 < raw.size(); i += 3) {
    colours.emplace_back(static_cast<uchar>(raw[i]), static_cast<uchar>(raw[i + 1]), static_cast<uchar>(raw[i + 2]));
  }
  return colours;
}

}  // namespace kelvo::testing
