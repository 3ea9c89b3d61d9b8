#include "recording/engine/audio_recorder.h"

#include "platform/logging/log.h"

namespace kelvo {

QString AudioRecorder::description(Error error) {
  switch (error) {
    case Error::cantAddAudioOutputToSession:
      return QStringLiteral("Can't add audio output to session");
    case Error::sessionWasntSetup:
      return QStringLiteral("Can't run session as it wasn't setup");
    case Error::cantAddAudioInput:
      return QStringLiteral("Can't add audio input to session");
  }
  return {};
}

AudioRecorder::AudioRecorder(std::shared_ptr<AudioSourceFactory> sources) : sources_(std::move(sources)) {}

AudioRecorder::~AudioRecorder() { stop(); }

std::optional<QString> AudioRecorder::setup(const MediaInputDevice& device) {
  if (!sources_) return description(Error::cantAddAudioInput);
  QString why;
  source_ = sources_->makeSource(device, sampleRate, &why);
  if (!source_) {
    Log::error(QStringLiteral("Can't use the microphone \"%1\": %2").arg(device.name, why));
    return description(Error::cantAddAudioInput);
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
  const QString error = source_->start([box](const AudioChunk& chunk) {
    const std::shared_ptr<Listener> listener = box.lock();
    if (!listener) return;
    std::lock_guard lock(listener->mutex);
    if (listener->listener) listener->listener(chunk);
  });
  if (!error.isEmpty()) {
    Log::error(QStringLiteral("Can't start the microphone: %1").arg(error));
    return description(Error::cantAddAudioInput);
  }
  return std::nullopt;
}

void AudioRecorder::stop() {
  if (source_ && source_->isRunning()) source_->stop();
}

bool AudioRecorder::isRunning() const { return source_ && source_->isRunning(); }

void AudioRecorder::setSamplesListener(std::function<void(const AudioChunk&)> listener) {
  std::lock_guard lock(listener_->mutex);
  listener_->listener = std::move(listener);
}

}  // namespace kelvo
