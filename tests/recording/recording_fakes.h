/*
 * Replaces the screen, the sleep and lock signals and the microphones, so that a
 * ModernScreenRecorder can be run without a desktop. A test sets the switches of a FakeDisplay,
 * whose environment() gives the recorder functions that build the fakes from them. The recorder
 * owns the frame source and the interruptions, so these report through a Shared block that the
 * display holds too and that outlives them. Frames come from a thread of the source, while
 * waitUntil keeps the main loop running for the test.
 */
#pragma once

#include "platform/media/screen_frame_source.h"
#include "platform/media/session_interruptions.h"
#include "recording/engine/modern_screen_recorder.h"
#include "support/tone_audio_source.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace kelvo::testing {

inline qint64 steadyMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Runs the main loop until `done` holds or `timeoutMs` has passed.
inline bool waitUntil(const std::function<bool()>& done, int timeoutMs = 10000) {
  QElapsedTimer timer;
  timer.start();
  // The condition is checked before the clock, so one that already holds succeeds whatever the
  // timeout.
  while (!done()) {
    if (timer.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(2);
  }
  return true;
}

// Frames of one colour per frame at 30 a second, or none at all.
class FakeFrameSource final : public ScreenFrameSource {
 public:
  // Atomic because the frame thread counts while the test reads on the main thread.
  struct Shared {
    std::atomic<bool> started{false};
    std::atomic<bool> stopped{false};
    std::atomic<int> delivered{0};
    // Frame times passed, with or without a frame.
    std::atomic<int> ticks{0};
  };

  // 30 frames a second give an interval of 1,000,000 / 30 = 33,333 microseconds. The max guards
  // the division: a rate of 0 counts as 1.
  FakeFrameSource(QSize size, int framesPerSecond, bool silent, bool noisy, QString startError,
                  std::shared_ptr<Shared> shared)
      : size_(size),
        interval_(1'000'000 / std::max(1, framesPerSecond)),
        silent_(silent),
        noisy_(noisy),
        startError_(std::move(startError)),
        shared_(std::move(shared)) {}
  ~FakeFrameSource() override { stop(); }

  QString start(FrameHandler handler) override {
    // Leaves `started` false and no thread running, so a later stop doesn't set `stopped`.
    if (!startError_.isEmpty()) return startError_;
    shared_->started = true;
    running_ = true;
    thread_ = std::thread([this, handler = std::move(handler)] {
      auto next = std::chrono::steady_clock::now();
      int index = 0;
      while (running_.load()) {
        if (!silent_) {
          QImage image(size_, QImage::Format_RGB32);
          // Steps of 37 degrees keep neighbouring frames clearly apart; the hue wraps, so frame 10
          // gets 370 % 360 = 10.
          image.fill(QColor::fromHsv((index * 37) % 360, 255, 255));
          if (noisy_) {
            // Pixels that do not compress: the movie grows fast.
            quint32 state = 2463534242u + static_cast<quint32>(index);
            for (int y = 0; y < image.height(); ++y) {
              auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
              for (int x = 0; x < image.width(); ++x) {
                // A xorshift generator: a state other than zero never becomes zero. The seed
                // depends on the frame's index, so frames differ from each other but are the same
                // in each run.
                state ^= state << 13;
                state ^= state >> 17;
                state ^= state << 5;
                line[x] = 0xff000000u | state;
              }
            }
          }
          handler(ScreenFrame{image, steadyMicros()});
          // Counted once the handler has returned, so a test that sees the count knows the frame
          // was handed over.
          ++shared_->delivered;
        }
        ++index;
        ++shared_->ticks;
        // Each wake-up time builds on the one before and not on the present, so the time spent on
        // drawing doesn't add up to a slower rate.
        next += interval_;
        std::this_thread::sleep_until(next);
      }
    });
    return {};
  }
  void stop() override {
    // Must come before the join, or the thread would never leave its loop. A second call, such as
    // the destructor's, finds nothing to join.
    running_ = false;
    if (thread_.joinable()) thread_.join();
    if (shared_->started) shared_->stopped = true;
  }

 private:
  QSize size_;
  std::chrono::microseconds interval_;
  bool silent_;
  bool noisy_;
  QString startError_;
  std::shared_ptr<Shared> shared_;
  std::atomic<bool> running_{false};
  std::thread thread_;
};

// Sleep and screen lock on demand.
class FakeInterruptions final : public SessionInterruptions {
 public:
  struct Shared {
    std::function<void()> interrupted;
    int observers = 0;
  };
  explicit FakeInterruptions(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
  ~FakeInterruptions() override { stopObserving(); }
  void startObserving(std::function<void()> interrupted) override {
    shared_->interrupted = std::move(interrupted);
    ++shared_->observers;
    observing_ = true;
  }
  void stopObserving() override {
    // The destructor calls this again after an explicit stop; without the check `observers` would
    // be lowered twice.
    if (!observing_) return;
    observing_ = false;
    shared_->interrupted = nullptr;
    --shared_->observers;
  }

 private:
  std::shared_ptr<Shared> shared_;
  bool observing_ = false;
};

// A display of 640 x 480 pixels (display ID 7) whose frames come from a
// FakeFrameSource, with tone microphones.
struct FakeDisplay {
  std::shared_ptr<FakeFrameSource::Shared> frames = std::make_shared<FakeFrameSource::Shared>();
  std::shared_ptr<FakeInterruptions::Shared> interruptions = std::make_shared<FakeInterruptions::Shared>();
  bool silent = false;
  bool noisy = false;
  bool displayMissing = false;
  QString startError;
  QString missingMicrophone;
  // The tone microphone stops by itself that long after its start.
  int microphoneFailsAfterMs = -1;
  // The microphones of the last environment made.
  std::shared_ptr<ToneAudioSourceFactory> microphones;

  Screen screen() const {
    Screen screen;
    screen.id = QStringLiteral("DUMMY0");
    screen.frame = QRectF(0, 0, 640, 480);
    screen.visibleFrame = screen.frame;
    return screen;
  }

  // The functions capture `this`, so the display has to outlive their use. They read `silent`,
  // `noisy`, `startError` and `displayMissing` when they are called, while the two microphone
  // settings are copied here and have to be set before.
  ModernScreenRecorder::Environment environment() {
    ModernScreenRecorder::Environment environment;
    environment.monitor = [this](const Screen&) -> std::optional<Monitor> {
      if (displayMissing) return std::nullopt;
      return Monitor{7, QStringLiteral("DUMMY0"), QRect(0, 0, 640, 480), true};
    };
    environment.displayID = [](const Screen&) { return DisplayID{7}; };
    environment.makeFrameSource = [this](const QRect& rect, int framesPerSecond) -> std::unique_ptr<ScreenFrameSource> {
      return std::make_unique<FakeFrameSource>(rect.size(), framesPerSecond, silent, noisy, startError, frames);
    };
    microphones = std::make_shared<ToneAudioSourceFactory>(missingMicrophone, microphoneFailsAfterMs);
    environment.audioSources = microphones;
    environment.makeInterruptions = [this] { return std::make_unique<FakeInterruptions>(interruptions); };
    return environment;
  }
};

}  // namespace kelvo::testing
