#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace kelvo {

// What the program takes from Qt Multimedia: the lists of cameras and
// microphones, the microphone's sound, the camera's pictures, the capture
// sound and the trimming editor's player. Qt Multimedia and the libraries it
// pulls in (the sound server's client, the sound file codecs) are a dozen
// libraries that the dynamic loader would map and relocate before the tray
// icon could show, so they live in a module of the program's own
// (multimedia_module/), loaded at the first use (multimediaBackend()).
// Only Qt's own and these types cross between the program and the module.

struct MultimediaDevice {
  QString id;
  QString description;
};

struct MultimediaDeviceLists {
  QList<MultimediaDevice> video;
  QList<MultimediaDevice> audio;
  std::optional<MultimediaDevice> defaultVideo;
  std::optional<MultimediaDevice> defaultAudio;
};

// A short sound played through the default audio output. Main thread.
class MultimediaSoundEffect {
 public:
  enum class Status { null, loading, ready, error };
  virtual ~MultimediaSoundEffect() = default;
  // Starts loading the sound on Qt's loader thread.
  virtual void setSource(const QUrl& source) = 0;
  virtual Status status() const = 0;
  virtual void play() = 0;
  // Called on every change of status().
  virtual void setStatusChanged(std::function<void()> changed) = 0;
};

// One microphone. Made, started and stopped on one thread that runs a Qt
// event loop; what it reports arrives on that thread.
class MultimediaAudioInput {
 public:
  enum class SampleFormat { unknown, uint8, int16, int32, float32 };
  enum class Error { none, open, io, underrun, fatal };
  struct Format {
    SampleFormat sampleFormat = SampleFormat::unknown;
    int channelCount = 0;
    int sampleRate = 0;
    int bytesPerFrame = 0;
  };
  virtual ~MultimediaAudioInput() = default;
  // The device's preferred format, which start() records in.
  virtual Format format() const = 0;
  // Starts capturing: `data` gets the bytes as they come, `stopped` the
  // error with which the input stopped by itself (never for stop()).
  // Error::none when it runs.
  virtual Error start(std::function<void(const QByteArray&)> data, std::function<void(Error)> stopped) = 0;
  virtual void stop() = 0;
};

// One camera (V4L2). Made, started and stopped on one thread that runs a Qt
// event loop; frames arrive on a thread of the media system's choosing.
class MultimediaCamera {
 public:
  virtual ~MultimediaCamera() = default;
  // Asks for the first size of `ladder` the camera offers (else its own
  // default) and starts; the size taken in `chosen` (empty for the default).
  // An error text when it can't be opened.
  virtual std::optional<QString> start(const QList<QSize>& ladder, std::function<void(const QImage&)> frames,
                                       QSize* chosen) = 0;
  virtual void stop() = 0;
  virtual bool isActive() const = 0;
};

// A movie player with its picture in a widget. Main thread.
class MultimediaMoviePlayer {
 public:
  enum class State { stopped, playing, paused };
  enum class MediaStatus { noMedia, loading, loaded, stalled, buffering, buffered, endOfMedia, invalid };
  virtual ~MultimediaMoviePlayer() = default;
  // The picture, a child of the parent the player was made for.
  virtual QWidget* videoView() const = 0;
  virtual void setSource(const QUrl& source) = 0;
  virtual void play() = 0;
  virtual void pause() = 0;
  virtual void stop() = 0;
  virtual void setPosition(qint64 milliseconds) = 0;
  virtual qint64 position() const = 0;
  virtual qint64 duration() const = 0;
  virtual bool isSeekable() const = 0;
  virtual State state() const = 0;
  virtual MediaStatus mediaStatus() const = 0;
  virtual void setPositionChanged(std::function<void(qint64)> changed) = 0;
  virtual void setStateChanged(std::function<void(State)> changed) = 0;
  virtual void setMediaStatusChanged(std::function<void(MediaStatus)> changed) = 0;
};

class MultimediaBackend {
 public:
  virtual ~MultimediaBackend() = default;
  // The devices connected now. Any thread.
  virtual MultimediaDeviceLists deviceLists() const = 0;
  // Calls `changed` on the main thread whenever a list changes, for as long
  // as the returned object lives. Main thread.
  virtual std::shared_ptr<void> watchDevices(std::function<void()> changed) = 0;
  virtual std::unique_ptr<MultimediaSoundEffect> makeSoundEffect() = 0;
  // Null when no microphone or camera with the id is connected.
  virtual std::unique_ptr<MultimediaAudioInput> makeAudioInput(const QString& deviceId) = 0;
  virtual std::unique_ptr<MultimediaCamera> makeCamera(const QString& deviceId) = 0;
  virtual std::unique_ptr<MultimediaMoviePlayer> makeMoviePlayer(QWidget* parent) = 0;
};

// The module's entry point: its one backend, kept for the life of the
// process.
using MultimediaBackendEntry = MultimediaBackend* (*)();
inline constexpr const char* multimediaBackendEntryName = "kelvoMultimediaBackend";

// The backend, with the module loaded at the first call (any thread); null
// with `error` set when the module or Qt Multimedia can't be loaded. Never
// unloaded.
MultimediaBackend* multimediaBackend(QString* error = nullptr);

}  // namespace kelvo
