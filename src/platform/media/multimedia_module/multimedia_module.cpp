// The module that holds everything the program does with Qt Multimedia; the
// program loads it at the first use (platform/media/multimedia_backend.h).
// It is built on its own and links nothing of the program's: only Qt.

#include "platform/media/multimedia_backend.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioOutput>
#include <QAudioSource>
#include <QCamera>
#include <QCameraDevice>
#include <QCameraFormat>
#include <QIODevice>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QSoundEffect>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>
#include <QPointer>

#include <algorithm>

namespace kelvo {
namespace {

// The id becomes text by the same conversion that makeCamera() and makeAudioInput() apply to their
// candidates. Change one and the ids from deviceLists() no longer find their device.
MultimediaDevice device(const QCameraDevice& camera) { return {QString::fromUtf8(camera.id()), camera.description()}; }
MultimediaDevice device(const QAudioDevice& audio) { return {QString::fromUtf8(audio.id()), audio.description()}; }

class SoundEffect final : public MultimediaSoundEffect {
 public:
  SoundEffect() {
    // Reads changed_ when the signal fires, so the handler can be set or replaced after
    // construction.
    QObject::connect(&effect_, &QSoundEffect::statusChanged, &effect_, [this] {
      if (changed_) changed_();
    });
  }
  void setSource(const QUrl& source) override { effect_.setSource(source); }
  Status status() const override {
    switch (effect_.status()) {
      case QSoundEffect::Null:
        return Status::null;
      case QSoundEffect::Loading:
        return Status::loading;
      case QSoundEffect::Ready:
        return Status::ready;
      case QSoundEffect::Error:
        break;
    }
    return Status::error;
  }
  void play() override { effect_.play(); }
  void setStatusChanged(std::function<void()> changed) override { changed_ = std::move(changed); }

 private:
  QSoundEffect effect_;
  std::function<void()> changed_;
};

// FatalError and any value without a case of its own leave the switch and become fatal, so an
// unknown error is never reported as none.
MultimediaAudioInput::Error inputError(QAudio::Error error) {
  switch (error) {
    case QAudio::NoError:
      return MultimediaAudioInput::Error::none;
    case QAudio::OpenError:
      return MultimediaAudioInput::Error::open;
    case QAudio::IOError:
      return MultimediaAudioInput::Error::io;
    case QAudio::UnderrunError:
      return MultimediaAudioInput::Error::underrun;
    case QAudio::FatalError:
      break;
  }
  return MultimediaAudioInput::Error::fatal;
}

class AudioInput final : public MultimediaAudioInput {
 public:
  // The format is asked of the member device_, since the parameter has been moved from by then.
  // This needs device_ to stay declared before format_, because members are initialised in the
  // order of their declaration.
  explicit AudioInput(QAudioDevice device) : device_(std::move(device)), format_(device_.preferredFormat()) {}
  ~AudioInput() override { stop(); }

  // Translates the same format_ that start() gives to QAudioSource, so it can be read before
  // capturing and describes the bytes `data` will get. For 16-bit stereo, bytesPerFrame is 2 x 2 =
  // 4.
  Format format() const override {
    Format format;
    switch (format_.sampleFormat()) {
      case QAudioFormat::UInt8:
        format.sampleFormat = SampleFormat::uint8;
        break;
      case QAudioFormat::Int16:
        format.sampleFormat = SampleFormat::int16;
        break;
      case QAudioFormat::Int32:
        format.sampleFormat = SampleFormat::int32;
        break;
      case QAudioFormat::Float:
        format.sampleFormat = SampleFormat::float32;
        break;
      default:
        format.sampleFormat = SampleFormat::unknown;
        break;
    }
    format.channelCount = format_.channelCount();
    format.sampleRate = format_.sampleRate();
    format.bytesPerFrame = format_.bytesPerFrame();
    return format;
  }

  Error start(std::function<void(const QByteArray&)> data, std::function<void(Error)> stopped) override {
    // Ends a capture that still runs, so a second start() replaces the first with new callbacks.
    stop();
    input_ = std::make_unique<QAudioSource>(device_, format_);
    io_ = input_->start();
    if (!io_ || input_->error() != QAudio::NoError) {
      // A missing device counts as a failure even when Qt names no error: it becomes open, since
      // none would tell the caller that the input runs. The error is read before stop(), which
      // destroys input_.
      const Error error = input_->error() == QAudio::NoError ? Error::open : inputError(input_->error());
      stop();
      return error;
    }
    // Both connections are made only after the start has succeeded, so a failed start is told by
    // the return value and not through `stopped` as well. With input_ as their context they end
    // when it is destroyed.
    QObject::connect(io_, &QIODevice::readyRead, input_.get(), [this, data = std::move(data)] {
      const QByteArray bytes = io_->readAll();
      if (!bytes.isEmpty() && data) data(bytes);
    });
    // The input stops by itself when its device or the sound server goes
    // away.
    QObject::connect(input_.get(), &QAudioSource::stateChanged, input_.get(),
                     [this, stopped = std::move(stopped)](QAudio::State state) {
                       // A stop without an error is not reported, nor are the changes to other
                       // states such as idle.
                       if (state == QAudio::StoppedState && input_->error() != QAudio::NoError && stopped) {
                         stopped(inputError(input_->error()));
                       }
                     });
    return Error::none;
  }

  void stop() override {
    // Makes stop() harmless before the first start and when called twice; start() and the
    // destructor rely on it.
    if (!input_) return;
    // Our own stop is no failure. The input's device may be gone already
    // (the input stopped by itself); what reads it goes with the input.
    QObject::disconnect(input_.get(), &QAudioSource::stateChanged, nullptr, nullptr);
    input_->stop();
    input_.reset();
    // The device belongs to the QAudioSource just destroyed, so the pointer must not outlive it.
    io_ = nullptr;
  }

 private:
  QAudioDevice device_;
  QAudioFormat format_;
  std::unique_ptr<QAudioSource> input_;
  QIODevice* io_ = nullptr;
};

class Camera final : public MultimediaCamera {
 public:
  explicit Camera(QCameraDevice device) : device_(std::move(device)) {}
  ~Camera() override { stop(); }

  std::optional<QString> start(const QList<QSize>& ladder, std::function<void(const QImage&)> frames,
                               QSize* chosen) override {
    stop();
    camera_ = std::make_unique<QCamera>(device_);
    const QList<QCameraFormat> formats = device_.videoFormats();
    // Stays empty unless a size of the ladder matches below, which tells the caller that the
    // camera runs at its default.
    if (chosen) *chosen = QSize();
    // The order of the ladder decides, not that of the camera's formats. With a ladder of
    // 1920x1080, 1280x720, 640x480 and a camera offering 640x480 and 1280x720, the first entry
    // finds nothing and the second is taken.
    for (const QSize& size : ladder) {
      // Only the resolution is compared: of several formats with one size, the first listed wins,
      // whatever its pixel format or frame rate.
      const auto found = std::find_if(formats.begin(), formats.end(),
                                      [&size](const QCameraFormat& f) { return f.resolution() == size; });
      if (found == formats.end()) continue;
      camera_->setCameraFormat(*found);
      if (chosen) *chosen = size;
      break;
    }
    sink_ = std::make_unique<QVideoSink>();
    // Connected without a context object, so the handler runs directly on the thread that delivers
    // the frame. It holds its own copy of `frames` and does not touch this Camera; the connection
    // lasts as long as sink_.
    QObject::connect(sink_.get(), &QVideoSink::videoFrameChanged, [frames = std::move(frames)](const QVideoFrame& frame) {
      if (frame.isValid() && frames) frames(frame.toImage());
    });
    capture_ = std::make_unique<QMediaCaptureSession>();
    capture_->setCamera(camera_.get());
    capture_->setVideoSink(sink_.get());
    camera_->start();
    if (camera_->error() != QCamera::NoError) {
      // The text is copied before stop() destroys the camera it comes from.
      const QString message = camera_->errorString().isEmpty() ? QStringLiteral("The camera cannot be opened.")
                                                               : camera_->errorString();
      stop();
      return message;
    }
    return std::nullopt;
  }

  // The session goes first, because it refers to both the sink and the camera. The check and the
  // resets do nothing on empty pointers, so this also serves before the first start and after a
  // failed one.
  void stop() override {
    if (camera_) camera_->stop();
    capture_.reset();
    sink_.reset();
    camera_.reset();
  }

  bool isActive() const override { return camera_ && camera_->isActive(); }

 private:
  QCameraDevice device_;
  std::unique_ptr<QCamera> camera_;
  std::unique_ptr<QVideoSink> sink_;
  // Joins camera_ to sink_ without owning either.
  std::unique_ptr<QMediaCaptureSession> capture_;
};

class MoviePlayer final : public MultimediaMoviePlayer {
 public:
  // The player and the audio output are made children of the view, so the parent widget deletes
  // all three together, and view_ turning null tells that the two plain pointers are dead too.
  explicit MoviePlayer(QWidget* parent) {
    view_ = new QVideoWidget(parent);
    player_ = new QMediaPlayer(view_);
    audioOutput_ = new QAudioOutput(view_);
    player_->setAudioOutput(audioOutput_);
    player_->setVideoOutput(view_);
    QObject::connect(player_, &QMediaPlayer::positionChanged, player_, [this](qint64 position) {
      if (positionChanged_) positionChanged_(position);
    });
    // The signal's own value is ignored: the handler gets state(), already translated to the
    // interface's enum.
    QObject::connect(player_, &QMediaPlayer::playbackStateChanged, player_, [this] {
      if (stateChanged_) stateChanged_(state());
    });
    QObject::connect(player_, &QMediaPlayer::mediaStatusChanged, player_, [this] {
      if (mediaStatusChanged_) mediaStatusChanged_(mediaStatus());
    });
  }
  ~MoviePlayer() override {
    // When the parent widget was deleted first, player_ points to a destroyed object and must not
    // be touched.
    if (!view_) return;
    // The handlers capture this object, but the player lives on with the view until the parent
    // goes. Disconnecting before stop() also keeps the changes that stop() causes from reaching
    // the callbacks during destruction.
    QObject::disconnect(player_, nullptr, nullptr, nullptr);
    player_->stop();
  }

  QWidget* videoView() const override { return view_; }
  // This and the calls below use player_ without a check, so they are valid only while the parent
  // widget, and with it the view, exists.
  void setSource(const QUrl& source) override { player_->setSource(source); }
  void play() override { player_->play(); }
  void pause() override { player_->pause(); }
  void stop() override { player_->stop(); }
  void setPosition(qint64 milliseconds) override { player_->setPosition(milliseconds); }
  qint64 position() const override { return player_->position(); }
  qint64 duration() const override { return player_->duration(); }
  bool isSeekable() const override { return player_->isSeekable(); }
  State state() const override {
    switch (player_->playbackState()) {
      case QMediaPlayer::PlayingState:
        return State::playing;
      case QMediaPlayer::PausedState:
        return State::paused;
      case QMediaPlayer::StoppedState:
        break;
    }
    return State::stopped;
  }
  MediaStatus mediaStatus() const override {
    switch (player_->mediaStatus()) {
      case QMediaPlayer::NoMedia:
        return MediaStatus::noMedia;
      case QMediaPlayer::LoadingMedia:
        return MediaStatus::loading;
      case QMediaPlayer::LoadedMedia:
        return MediaStatus::loaded;
      case QMediaPlayer::StalledMedia:
        return MediaStatus::stalled;
      case QMediaPlayer::BufferingMedia:
        return MediaStatus::buffering;
      case QMediaPlayer::BufferedMedia:
        return MediaStatus::buffered;
      case QMediaPlayer::EndOfMedia:
        return MediaStatus::endOfMedia;
      case QMediaPlayer::InvalidMedia:
        // Shares the final return with any status that has no case above, so an unknown one reads
        // as invalid.
        break;
    }
    return MediaStatus::invalid;
  }
  void setPositionChanged(std::function<void(qint64)> changed) override { positionChanged_ = std::move(changed); }
  void setStateChanged(std::function<void(State)> changed) override { stateChanged_ = std::move(changed); }
  void setMediaStatusChanged(std::function<void(MediaStatus)> changed) override {
    mediaStatusChanged_ = std::move(changed);
  }

 private:
  // Owned by the parent widget: the player and its output go with the view.
  QPointer<QVideoWidget> view_;
  QMediaPlayer* player_ = nullptr;
  QAudioOutput* audioOutput_ = nullptr;
  std::function<void(qint64)> positionChanged_;
  std::function<void(State)> stateChanged_;
  std::function<void(MediaStatus)> mediaStatusChanged_;
};

class Backend final : public MultimediaBackend {
 public:
  // Asks Qt anew at each call and keeps nothing, so a list is only a snapshot: a device in it may
  // be gone by the time it is opened.
  MultimediaDeviceLists deviceLists() const override {
    MultimediaDeviceLists lists;
    for (const QCameraDevice& camera : QMediaDevices::videoInputs()) lists.video.append(device(camera));
    for (const QAudioDevice& audio : QMediaDevices::audioInputs()) lists.audio.append(device(audio));
    // Qt answers with a null device when there is no default; the optional then stays empty
    // instead of holding a blank id.
    if (const QCameraDevice camera = QMediaDevices::defaultVideoInput(); !camera.isNull()) {
      lists.defaultVideo = device(camera);
    }
    if (const QAudioDevice audio = QMediaDevices::defaultAudioInput(); !audio.isNull()) {
      lists.defaultAudio = device(audio);
    }
    return lists;
  }

  // The QMediaDevices object is both sender and context of the two connections, each with its own
  // copy of `changed`. The shared_ptr<void> still deletes it as a QMediaDevices, so releasing the
  // last copy ends the watch.
  std::shared_ptr<void> watchDevices(std::function<void()> changed) override {
    auto watch = std::make_shared<QMediaDevices>();
    QObject::connect(watch.get(), &QMediaDevices::videoInputsChanged, watch.get(), changed);
    QObject::connect(watch.get(), &QMediaDevices::audioInputsChanged, watch.get(), changed);
    return watch;
  }

  std::unique_ptr<MultimediaSoundEffect> makeSoundEffect() override { return std::make_unique<SoundEffect>(); }

  // Searches the microphones connected now rather than an earlier list, so an id whose device was
  // unplugged in the meantime gives null.
  std::unique_ptr<MultimediaAudioInput> makeAudioInput(const QString& deviceId) override {
    for (const QAudioDevice& candidate : QMediaDevices::audioInputs()) {
      if (QString::fromUtf8(candidate.id()) == deviceId) return std::make_unique<AudioInput>(candidate);
    }
    return nullptr;
  }

  std::unique_ptr<MultimediaCamera> makeCamera(const QString& deviceId) override {
    for (const QCameraDevice& candidate : QMediaDevices::videoInputs()) {
      if (QString::fromUtf8(candidate.id()) == deviceId) return std::make_unique<Camera>(candidate);
    }
    return nullptr;
  }

  // The caller owns the returned player but not its view, which belongs to `parent`; either may be
  // destroyed first.
  std::unique_ptr<MultimediaMoviePlayer> makeMoviePlayer(QWidget* parent) override {
    return std::make_unique<MoviePlayer>(parent);
  }
};

}  // namespace
}  // namespace kelvo

// The name must equal multimediaBackendEntryName, which the program looks up with dlsym. C linkage
// keeps it from being mangled, and the default visibility exports it even when the module is built
// with hidden symbols.
extern "C" __attribute__((visibility("default"))) kelvo::MultimediaBackend* kelvoMultimediaBackend() {
  // Made at the first call and shared by later ones; the caller gets a plain pointer and must not
  // delete it.
  static kelvo::Backend backend;
  return &backend;
}
