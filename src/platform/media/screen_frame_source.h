#pragma once

#include <QImage>
#include <QRect>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace kelvo {

class ScreenGrabber;

// One grabbed picture of the recorded area.
struct ScreenFrame {
  // Format_RGB32.
  QImage image;
  // When it was grabbed: microseconds of std::chrono::steady_clock.
  qint64 timeMicros = 0;
};

// The frames of a recording, delivered on a thread of the source's own.
class ScreenFrameSource {
 public:
  using FrameHandler = std::function<void(ScreenFrame frame)>;

  virtual ~ScreenFrameSource() = default;
  // Starts delivering frames to `handler`. Empty on success, else why not.
  virtual QString start(FrameHandler handler) = 0;
  // Stops and returns once no frame is being delivered any more. Safe to
  // call more than once, and without a start.
  virtual void stop() = 0;
};

// Grabs `rootRect` (X11 root pixels) of the display at a fixed rate with
// MIT-SHM, with the mouse pointer drawn in from XFixes (root grabs leave it
// out). The grabbing thread is labelled `threadLabel`.
class X11FrameGrabber final : public ScreenFrameSource {
 public:
  X11FrameGrabber(QRect rootRect, int framesPerSecond = 30, bool drawsPointer = true);
  ~X11FrameGrabber() override;

  QString start(FrameHandler handler) override;
  void stop() override;

  // Frames the grabbing thread had to skip because a grab took longer than
  // a frame's interval.
  int lateFrames() const { return lateFrames_.load(); }

 private:
  struct Pointer;
  void run(FrameHandler handler);

  QRect rootRect_;
  int framesPerSecond_;
  bool drawsPointer_;
  std::shared_ptr<ScreenGrabber> grabber_;
  std::unique_ptr<Pointer> pointer_;
  std::thread thread_;
  std::atomic<bool> running_{false};
  std::atomic<int> lateFrames_{0};
};

}  // namespace kelvo
