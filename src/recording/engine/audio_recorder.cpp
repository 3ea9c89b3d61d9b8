/*
 * Drives one audio source from a factory and forwards its chunks and its failure to replaceable
 * listeners. setup() has to succeed before start(), which otherwise returns the set-up error.
 * Listeners are set by the owner but called by the source, so both sides meet in a shared box
 * guarded by a mutex. Failures come back as text, and nullopt means success.
 */
#include "recording/engine/audio_recorder.h"

#include "platform/logging/log.h"

namespace kelvo {

QString AudioRecorder::description(Error error) {
  switch (error) {
    case Error::cantAddAudioOutputToSession:
      return QStringLiteral("Can't add audio output to session");
    case Error::sessionWasntSetup:
      return QStringLiteral("Can't run session as it wasn't setup");
  }
  return {};
}

AudioRecorder::AudioRecorder(std::shared_ptr<AudioSourceFactory> sources) : sources_(std::move(sources)) {}

// Stopping in the destructor body means the listener box still exists while the source shuts down.
AudioRecorder::~AudioRecorder() { stop(); }

QString AudioRecorder::lossMessage(const QString& name, const QString& reason) {
  // Where the seconds recorded until then went is added by whoever files them.
  return QStringLiteral("The microphone \"%1\" stopped during the recording: %2. The recording was ended there.")
      .arg(name, reason);
}

QString AudioRecorder::openingMessage(const QString& name, const QString& reason) {
  return QStringLiteral("The microphone \"%1\" can't be opened: %2").arg(name, reason);
}

std::optional<QString> AudioRecorder::setup(const MediaInputDevice& device) {
  device_ = device;
  if (!sources_) return openingMessage(device.name, QStringLiteral("this system has no sound input"));
  QString why;
  // The movie's sound settings carry their own 16000, so a change to sampleRate has to be made
  // there too.
  source_ = sources_->makeSource(device, sampleRate, &why);
  if (!source_) {
    const QString message = openingMessage(device.name, why);
    Log::error(message);
    return message;
  }
  return std::nullopt;
}

std::optional<QString> AudioRecorder::start() {
  if (!source_) return description(Error::sessionWasntSetup);
  if (source_->isRunning()) {
    Log::info(QStringLiteral("AudioRecorder session is already running. Can't start it again"));
    return std::nullopt;
  }
  // The source holds the listener box, not the recorder: chunks that still
  // arrive after the recorder has gone go nowhere.
  const std::weak_ptr<Listener> box = listener_;
  // Copied so that the failure callback can build its message without touching the recorder.
  const QString name = device_.name;
  const QString error = source_->start(
      [box](const AudioChunk& chunk) {
        const std::shared_ptr<Listener> listener = box.lock();
        if (!listener) return;
        // The lock is held through the call: a setter waits for a running callback to end, and a
        // listener that called a setter from here would deadlock, as the mutex is not recursive.
        std::lock_guard lock(listener->mutex);
        if (listener->listener) listener->listener(chunk);
      },
      [box, name](const QString& reason) {
        const QString message = lossMessage(name, reason);
        // Logged before the box is checked, so the loss is on record even when nobody is left to
        // tell.
        Log::error(message);
        const std::shared_ptr<Listener> listener = box.lock();
        if (!listener) return;
        std::lock_guard lock(listener->mutex);
        if (listener->failure) listener->failure(message);
      });
  if (!error.isEmpty()) {
    const QString message = openingMessage(name, error);
    Log::error(message);
    return message;
  }
  return std::nullopt;
}

void AudioRecorder::stop() {
  // Makes stopping harmless before setup(), before start() and when repeated.
  if (source_ && source_->isRunning()) source_->stop();
}

bool AudioRecorder::isRunning() const { return source_ && source_->isRunning(); }

void AudioRecorder::setFailureListener(std::function<void(const QString& message)> listener) {
  std::lock_guard lock(listener_->mutex);
  listener_->failure = std::move(listener);
}

void AudioRecorder::setSamplesListener(std::function<void(const AudioChunk&)> listener) {
  std::lock_guard lock(listener_->mutex);
  listener_->listener = std::move(listener);
}

}  // namespace kelvo
