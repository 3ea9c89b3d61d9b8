#pragma once

#include <QSizeF>
#include <QString>

#include <optional>
#include <variant>
#include <vector>

namespace kelvo {

// One track of a movie file, in the file's order.
struct MovieTrack {
  enum class MediaType { video, audio, other };
  MediaType mediaType = MediaType::other;
  // The stored picture size of a video track (no rotation applied).
  QSizeF naturalSize;
};

// Why a movie's tracks could not be read.
struct MovieAssetError {
  QString message;
};

// A movie file read with libavformat. Each load opens the file afresh;
// blocking, so call it off the main thread.
class MovieAsset {
 public:
  explicit MovieAsset(QString path) : path_(std::move(path)) {}

  const QString& path() const { return path_; }
  std::variant<std::vector<MovieTrack>, MovieAssetError> loadTracks() const;
  // The length in seconds, from the header, else (a fragmented movie) from
  // the streams; none when the file tells none.
  std::optional<double> loadDuration() const;
  // None when the file opens as a movie whose video track holds at least one
  // frame of a positive duration; otherwise what it lacks.
  std::optional<MovieAssetError> checkHoldsVideoFrame() const;

 private:
  QString path_;
};

}  // namespace kelvo
