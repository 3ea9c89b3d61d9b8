/*
 * Filters and retimes samples on their way to the movie writer. The first usable frame opens the
 * writer's session and fixes the time before which sound is refused; pause() and resume() then
 * build up the span subtracted from each sample's time. The writer is called under the same lock
 * that guards these times, so frames and sound from different threads cannot interleave inside it.
 */
#include "recording/engine/stream_output.h"

#include "platform/media/movie_writer.h"

#include <cstdio>

namespace kelvo {

namespace {

void printLine(const char* line) {
  std::puts(line);
  std::fflush(stdout);
}

}  // namespace

StreamOutput::StreamOutput(std::shared_ptr<MovieWriter> writer) : writer_(std::move(writer)) {}

void StreamOutput::streamDidOutputFrame(const ScreenFrame& frame) {
  std::unique_lock lock(mutex_);
  if (isPaused_) return;
  // An incomplete grab has no picture; it is never written.
  if (frame.image.isNull()) return;
  if (!writer_->isReadyForMoreMediaData()) {
    // Released before printing, so slow console output doesn't hold up sound or a pause; the
    // counter is atomic and needs no lock.
    lock.unlock();
    ++droppedFrames_;
    printLine("AVAssetWriterInput isn't ready, dropping frame");
    return;
  }
  if (!writer_->sessionStarted()) {
    writer_->startSession(frame.timeMicros);
    firstVideoSampleTime_ = frame.timeMicros;
  }
  const qint64 shifted = frame.timeMicros - totalPaused_;
  // A frame caught before a pause but delivered after it is not after the
  // last one written: the writer refuses it.
  if (writer_->appendVideo(frame.image, shifted)) latestVideoSampleTime_ = shifted;
}

void StreamOutput::appendAudioSampleBuffer(const AudioChunk& chunk) {
  std::lock_guard lock(mutex_);
  if (isPaused_) return;
  // Sound waits for the picture: chunks that come before the first frame, or are stamped earlier
  // than it, are dropped. Both times compared are unshifted.
  if (!firstVideoSampleTime_) return;
  if (chunk.timeMicros < *firstVideoSampleTime_) return;
  writer_->appendAudio(chunk.samples, chunk.timeMicros - totalPaused_);
}

void StreamOutput::pause(qint64 nowMicros) {
  std::lock_guard lock(mutex_);
  if (isPaused_) return;
  lastPauseTime_ = nowMicros;
  isPaused_ = true;
}

void StreamOutput::resume(qint64 nowMicros) {
  std::lock_guard lock(mutex_);
  if (!isPaused_) return;
  if (!lastPauseTime_) {
    printLine("Can't get pause time after resuming that shouldn't happen");
  } else {
    // Pausing at 5,000,000 and resuming at 8,000,000 adds 3,000,000, so a frame caught at
    // 9,000,000 is written at 6,000,000. Further pauses add to the same total.
    totalPaused_ += nowMicros - *lastPauseTime_;
  }
  isPaused_ = false;
}

bool StreamOutput::isPaused() const {
  std::lock_guard lock(mutex_);
  return isPaused_;
}

std::optional<qint64> StreamOutput::firstVideoSampleTime() const {
  std::lock_guard lock(mutex_);
  return firstVideoSampleTime_;
}

std::optional<qint64> StreamOutput::latestVideoSampleTime() const {
  std::lock_guard lock(mutex_);
  return latestVideoSampleTime_;
}

qint64 StreamOutput::totalPausedMicros() const {
  std::lock_guard lock(mutex_);
  return totalPaused_;
}

}  // namespace kelvo
