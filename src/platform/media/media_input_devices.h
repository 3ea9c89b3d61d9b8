#pragma once

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace kelvo {

// The media-type strings of capture devices.
namespace media_type {
inline const QString video = QStringLiteral("video");
inline const QString audio = QStringLiteral("audio");
}  // namespace media_type

// One camera or microphone as the media system lists it.
struct MediaInputDevice {
  // The device id as text; stable while the device stays connected.
  QString id;
  QString name;

  bool operator==(const MediaInputDevice&) const = default;
};

// The cameras and microphones connected right now. Callable from any thread.
class MediaInputDevices {
 public:
  virtual ~MediaInputDevices() = default;

  // The devices of the media type (media_type::video or media_type::audio),
  // in the media system's order; empty for any other media type.
  virtual QList<MediaInputDevice> devices(const QString& mediaType) const = 0;
  // The system's default device of the media type; none when it has none.
  virtual std::optional<MediaInputDevice> defaultDevice(const QString& mediaType) const = 0;

  // The process's listing backed by Qt Multimedia. The first call must be
  // made on the main thread (it follows the media system's change signals
  // there); later calls may come from anywhere.
  static std::shared_ptr<MediaInputDevices> system();
};

}  // namespace kelvo
