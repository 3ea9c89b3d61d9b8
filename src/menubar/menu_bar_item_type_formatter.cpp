/*
 * Answers at once for images and GIFs, and reads a video's duration on a background queue. The job
 * calls the reader, formats the seconds and posts the text to the main queue, where onUpdate runs.
 * Copies of a formatter share one queue through durations_.
 */
#include "menubar/menu_bar_item_type_formatter.h"

#include "core/media_kind.h"
#include "menubar/item_title.h"
#include "platform/dispatch/dispatch_queue.h"
#include "platform/dispatch/main_queue.h"
#include "platform/files/native_path.h"
#include "platform/logging/log.h"
#include "platform/thumbnails/video_frame_reader.h"

#include <QFile>

namespace kelvo {

class MenuBarItemTypeFormatter::Durations {
 public:
  ~Durations() { queue.cancel(); }
  DispatchQueue queue{QStringLiteral("com.kelvo.MenuBarItemTypeFormatter.durations"), QoS::utility};
};

MenuBarItemTypeFormatter::DurationReader MenuBarItemTypeFormatter::movieDuration() {
  return [](const QByteArray& nativePath, QString* error) -> std::optional<double> {
    auto reader = VideoFrameReader::open(nativePath, error);
    if (!reader) return std::nullopt;
    const auto duration = reader->duration();
    if (!duration) {
      // Only this case writes its own message; open() was handed the same error pointer, which may
      // be null.
      if (error) *error = QStringLiteral("%1 has no known duration").arg(QFile::decodeName(nativePath));
      return std::nullopt;
    }
    return duration->seconds();
  };
}

MenuBarItemTypeFormatter::MenuBarItemTypeFormatter(DurationReader reader)
    : reader_(std::move(reader)), durations_(std::make_shared<Durations>()) {}

std::optional<QString> MenuBarItemTypeFormatter::itemDescription(const QUrl& fileURL,
                                                                 std::function<void(QString)> onUpdate) const {
  switch (mediaKind(fileURL)) {
    case MediaKind::gif:
      return QStringLiteral("GIF");
    case MediaKind::image:
    case MediaKind::other:
      return std::nullopt;
    case MediaKind::video:
      break;
  }
  // The job holds copies of the reader and the time formatter and captures neither this nor
  // durations_; a captured durations_ would let a job keep its own queue alive.
  durations_->queue.async([reader = reader_, formatter = timeFormatter_, path = NativePath::fromURL(fileURL),
                         onUpdate = std::move(onUpdate)] {
    QString error;
    const std::optional<double> seconds = reader(path, &error);
    QString text;
    if (seconds) {
      text = formatter.string(*seconds).value_or(QString());
    } else {
      Log::error(QStringLiteral("Can't get asset duration = %1").arg(error));
    }
    // Posted after a failure too, with empty text, so the caller hears back either way.
    MainQueue::async([onUpdate, text] {
      if (onUpdate) onUpdate(text);
    });
  });
  return std::nullopt;
}

}  // namespace kelvo
