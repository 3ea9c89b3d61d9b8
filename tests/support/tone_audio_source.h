#pragma once

#include "platform/media/audio_source.h"

#include <atomic>
#include <memory>
#include <thread>

namespace kelvo {

// A microphone that plays a sine tone in real time, in 10 ms chunks on a
// thread of its own: the test desktop has no sound card. With `failAfterMs`
// it stops by itself that long after its start and tells why, as a
// microphone does whose sound server goes away; `failuresTold`, when given,
// counts the failures once their handler has returned.
class ToneAudioSource final : public AudioSource {
 public:
  explicit ToneAudioSource(int sampleRate, double frequency = 440.0, int failAfterMs = -1,
                           std::shared_ptr<std::atomic<int>> failuresTold = nullptr)
      : sampleRate_(sampleRate), frequency_(frequency), failAfterMs_(failAfterMs), failuresTold_(std::move(failuresTold)) {}
  ~ToneAudioSource() override { stop(); }

  // The reason a failing tone gives.
  static QString failureReason() { return QStringLiteral("the sound server went away"); }

  QString start(ChunkHandler handler, FailureHandler failed) override;
  void stop() override;
  bool isRunning() const override { return running_.load(); }

 private:
  int sampleRate_;
  double frequency_;
  int failAfterMs_;
  std::shared_ptr<std::atomic<int>> failuresTold_;
  std::atomic<bool> running_{false};
  std::thread thread_;
};

// Makes tone sources for every device except those named `missing`, which
// cannot be opened; with `failAfterMs` every tone stops by itself that long
// after its start. Its sources count the failures they told in
// `failuresTold()`.
class ToneAudioSourceFactory final : public AudioSourceFactory {
 public:
  explicit ToneAudioSourceFactory(QString missing = {}, int failAfterMs = -1)
      : missing_(std::move(missing)), failAfterMs_(failAfterMs) {}
  std::unique_ptr<AudioSource> makeSource(const MediaInputDevice& device, int sampleRate, QString* error) override {
    if (!missing_.isEmpty() && device.id == missing_) {
      if (error) *error = QStringLiteral("no such device");
      return nullptr;
    }
    return std::make_unique<ToneAudioSource>(sampleRate, 440.0, failAfterMs_, failuresTold_);
  }
  const std::shared_ptr<std::atomic<int>>& failuresTold() const { return failuresTold_; }

 private:
  QString missing_;
  int failAfterMs_;
  std::shared_ptr<std::atomic<int>> failuresTold_ = std::make_shared<std::atomic<int>>(0);
};

}  // namespace kelvo
