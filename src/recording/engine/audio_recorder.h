#pragma once

#include "platform/media/audio_source.h"
#include "platform/media/media_input_devices.h"

#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace kelvo {

// Captures the chosen microphone during a screen recording and hands every
// chunk of sound to its listener, on the microphone's own thread.
// Set-up, start and stop run on the main thread.
class AudioRecorder {
 public:
  enum class Error { cantAddAudioOutputToSession, sessionWasntSetup };
  static QString description(Error error);

  static constexpr int sampleRate = 16000;

  explicit AudioRecorder(std::shared_ptr<AudioSourceFactory> sources);
  ~AudioRecorder();

  // Opens the device. A device that cannot be opened is an error, which
  // names the microphone and why: a recording must not go on silently
  // without the chosen microphone.
  std::optional<QString> setup(const MediaInputDevice& device);
  // Starts capturing; a second start logs and changes nothing. The error
  // names the microphone and why.
  std::optional<QString> start();
  // Stops the capture if it runs.
  void stop();
  bool isRunning() const;

  // Called on the microphone's thread with each chunk; may be set at any
  // time.
  void setSamplesListener(std::function<void(const AudioChunk&)> listener);
  // Called once, on the microphone's thread, when the running microphone
  // stops by itself: with a message that names it and says why. May be set
  // at any time.
  void setFailureListener(std::function<void(const QString& message)> listener);

  // What is said when the microphone `name` stops for `reason`.
  static QString lossMessage(const QString& name, const QString& reason);
  // What is said when the microphone `name` can't be opened for `reason`.
  static QString openingMessage(const QString& name, const QString& reason);

 private:
  std::shared_ptr<AudioSourceFactory> sources_;
  std::unique_ptr<AudioSource> source_;
  struct Listener {
    std::mutex mutex;
    std::function<void(const AudioChunk&)> listener;
    std::function<void(const QString&)> failure;
  };
  MediaInputDevice device_;
  std::shared_ptr<Listener> listener_ = std::make_shared<Listener>();
};

}  // namespace kelvo
