#pragma once

#include <QList>
#include <QString>

#include <functional>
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

  // Sets the media system up for the lists: the slow part on the calling
  // thread, which is not the main thread, and then the lists are read on the
  // main thread. Returns when the slow part is done; later calls do nothing.
  virtual void prepare() {}
  // Whether the lists have been read; until then devices() and
  // defaultDevice() answer as if nothing were connected.
  virtual bool isReady() const { return true; }
  // Calls `ready` once the lists have been read: at once when they have
  // been, else on the main thread when they are.
  virtual void whenReady(std::function<void()> ready) { ready(); }

  // The process's listing backed by Qt Multimedia. Nothing is listed before
  // prepare(): loading GStreamer's plugin registry waits on the child process
  // that rebuilds it after plugins changed (seconds on a first start), so it
  // is done off the main thread; Qt Multimedia itself is set up on the main
  // thread, where it delivers its change signals, once the registry is in.
  static std::shared_ptr<MediaInputDevices> system();
};

}  // namespace kelvo
