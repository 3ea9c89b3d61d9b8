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

  // Loads what the media system reads first and that may take long, before
  // anything of it is used. On the calling thread, which is not the main
  // thread; returns when done; later calls do nothing.
  virtual void prepare() {}
  // Sets the listing up: what prepare() loads, then the media system on the
  // calling thread (not the main thread), and then the lists are read on
  // the main thread. Returns before they are; later calls do nothing.
  virtual void start() {}
  // Whether the lists have been read; until then devices() and
  // defaultDevice() answer as if nothing were connected.
  virtual bool isReady() const { return true; }
  // Calls `ready` once the lists have been read: at once when they have
  // been, else on the main thread when they are.
  virtual void whenReady(std::function<void()> ready) { ready(); }

  // The process's listing backed by Qt Multimedia. Nothing is listed before
  // start(). prepare() loads GStreamer's plugin registry, rebuilt first
  // after plugins changed (seconds on a first start) in a child process
  // that the cancellation of the calling queue kills; start() loads Qt Multimedia, which is set up on the main
  // thread, where it delivers its change signals.
  static std::shared_ptr<MediaInputDevices> system();
};

}  // namespace kelvo
