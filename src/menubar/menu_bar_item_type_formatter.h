#pragma once

#include "core/time_string_formatter.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace kelvo {

// The short text a list cell shows about its capture's kind: "GIF" for an
// animated GIF, the running time ("62:05") of a screencast, which is read
// from the movie later, and nothing for anything else.
//
// Durations are read one at a time on a queue that the formatter and its
// copies share; when the last of them goes, the reads not yet begun are
// dropped (the list that asked for them is gone) and the one under way is
// waited for.
class MenuBarItemTypeFormatter {
 public:
  // Reads a movie's duration in seconds, blocking; none with `error` set
  // when the file is no readable movie. Called on a worker thread with the
  // path as the file system's bytes.
  using DurationReader = std::function<std::optional<double>(const QByteArray& nativePath, QString* error)>;

  // The duration through libavformat.
  static DurationReader movieDuration();

  explicit MenuBarItemTypeFormatter(DurationReader reader = movieDuration());

  // The text known at once. For a screencast none, and `onUpdate` is called
  // once, later, on the main thread, with the duration text (empty when the
  // duration cannot be read; that is logged).
  std::optional<QString> itemDescription(const QUrl& fileURL, std::function<void(QString)> onUpdate) const;

 private:
  class Durations;

  TimeStringFormatter timeFormatter_;
  DurationReader reader_;
  std::shared_ptr<Durations> durations_;
};

}  // namespace kelvo
