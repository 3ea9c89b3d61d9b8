#pragma once

#include "platform/media/media_input_devices.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace kelvo {

// A run of microphone sound: mono samples in [-1, 1] at `sampleRate`.
struct AudioChunk {
  std::vector<float> samples;
  int sampleRate = 16000;
  // When its first sample was captured: microseconds of
  // std::chrono::steady_clock.
  qint64 timeMicros = 0;
};

// A microphone as a recording reads it. Chunks arrive on a thread of the
// source's own.
class AudioSource {
 public:
  using ChunkHandler = std::function<void(const AudioChunk& chunk)>;
  // Why a running microphone stopped giving sound, in words ("the sound
  // server is gone"). Called at most once per start, on the source's
  // thread, when the capture ends by itself (the device went away, the
  // sound server stopped); never for stop().
  using FailureHandler = std::function<void(const QString& reason)>;

  virtual ~AudioSource() = default;
  // Starts capturing. Empty on success, else why not.
  virtual QString start(ChunkHandler handler, FailureHandler failed) = 0;
  // Stops and returns once no chunk is being delivered any more.
  virtual void stop() = 0;
  virtual bool isRunning() const = 0;
};

// Makes the audio source of a device.
class AudioSourceFactory {
 public:
  virtual ~AudioSourceFactory() = default;
  // The source of `device`, sampled at `sampleRate`; null with `error` set
  // when the device is gone or cannot be opened.
  virtual std::unique_ptr<AudioSource> makeSource(const MediaInputDevice& device, int sampleRate,
                                                  QString* error) = 0;

  // Qt Multimedia's audio inputs, resampled with swresample.
  static std::shared_ptr<AudioSourceFactory> system();
};

}  // namespace kelvo
