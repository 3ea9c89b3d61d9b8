#pragma once

#include "platform/media/audio_source.h"

#include <atomic>
#include <memory>
#include <thread>

namespace kelvo {

// A microphone that plays a sine tone in real time, in 10 ms chunks on a
// thread of its own: the test desktop has no sound card.
class ToneAudioSource final : public AudioSource {
 public:
  explicit ToneAudioSource(int sampleRate, double frequency = 440.0) : sampleRate_(sampleRate), frequency_(frequency) {}
  ~ToneAudioSource() override { stop(); }

  QString start(ChunkHandler handler) override;
  void stop() override;
  bool isRunning() const override { return running_.load(); }

 private:
  int sampleRate_;
  double frequency_;
  std::atomic<bool> running_{false};
  std::thread thread_;
};

// Makes tone sources for every device except those named `missing`, which
// cannot be opened.
class ToneAudioSourceFactory final : public AudioSourceFactory {
 public:
  explicit ToneAudioSourceFactory(QString missing = {}) : missing_(std::move(missing)) {}
  std::unique_ptr<AudioSource> makeSource(const MediaInputDevice& device, int sampleRate, QString* error) override {
    if (!missing_.isEmpty() && device.id == missing_) {
      if (error) *error = QStringLiteral("no such device");
      return nullptr;
    }
    return std::make_unique<ToneAudioSource>(sampleRate);
  }

 private:
  QString missing_;
};

}  // namespace kelvo
