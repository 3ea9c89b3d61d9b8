/*
 * Generates a sine tone in place of a microphone, paced by the steady clock on its own thread.
 * start() launches the loop that hands over chunks until stop() clears the running flag and joins,
 * or until the set failure time passes.
 */
#include "support/tone_audio_source.h"

#include <chrono>
#include <cmath>
#include <numbers>

namespace kelvo {

QString ToneAudioSource::start(ChunkHandler handler, FailureHandler failed) {
  if (running_.exchange(true)) return {};
  thread_ = std::thread([this, handler = std::move(handler), failed = std::move(failed)] {
    using namespace std::chrono;
    const int perChunk = sampleRate_ / 100;
    qint64 sample = 0;
    const auto started = steady_clock::now();
    auto next = started;
    while (running_.load()) {
      if (failAfterMs_ >= 0 && steady_clock::now() - started >= milliseconds(failAfterMs_)) {
        // No more sound, and one word why; stop() still joins the thread.
        if (failed) failed(failureReason());
        // The running flag stays set after a failure, so isRunning() holds until stop().
        if (failuresTold_) ++*failuresTold_;
        return;
      }
      AudioChunk chunk;
      chunk.sampleRate = sampleRate_;
      chunk.timeMicros = duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
      chunk.samples.resize(static_cast<size_t>(perChunk));
      for (float& value : chunk.samples) {
        // The sample count carries on across chunks, so the wave has no jumps between them.
        value = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * frequency_ * sample++ / sampleRate_));
      }
      handler(chunk);
      // Advancing a fixed schedule keeps the handler's own time from adding up as drift.
      next += milliseconds(10);
      std::this_thread::sleep_until(next);
    }
  });
  return {};
}

void ToneAudioSource::stop() {
  running_.store(false);
  if (thread_.joinable()) thread_.join();
}

}  // namespace kelvo
