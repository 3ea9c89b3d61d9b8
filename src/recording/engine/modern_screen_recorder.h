#pragma once

#include "core/input_settings.h"
#include "platform/media/audio_source.h"
#include "platform/media/media_input_devices.h"
#include "platform/media/screen_frame_source.h"
#include "platform/media/session_interruptions.h"
#include "platform/screen/screen_grabber.h"
#include "recording/engine/screen_recorder.h"

#include <QMetaObject>
#include <QUrl>

#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>
#include <optional>

namespace kelvo {

class AudioRecorder;
class MouseHighligtherView;
class MovieWriter;
class StreamOutput;

// Records one rectangle of one display into an MPEG-4 movie: frames from
// the display's grabber, sound from the chosen microphone, both through the
// stream output into the movie writer. Made and driven on the main thread;
// encoding runs on the writer's thread and finishing on a thread of its
// own, so the main thread never waits on either (except at termination,
// where the movie is completed before the program quits).
class ModernScreenRecorder final : public AnyScreenRecorder,
                                   public std::enable_shared_from_this<ModernScreenRecorder> {
 public:
  struct Input {
    QUrl destination;
    Screen screen;
    // Points relative to the screen, origin at its top left.
    QRectF selectionRectangle;
    std::optional<MediaInputDevice> audioDevice;
    VideoQuality quality = VideoQuality::high;
  };

  // What the recorder reaches of the system; tests hand in stand-ins.
  struct Environment {
    // The RandR monitor of a screen (none when the display has gone).
    std::function<std::optional<Monitor>(const Screen&)> monitor;
    // The screen's display identifier.
    std::function<DisplayID(const Screen&)> displayID;
    // The frames of `rootRect` at `framesPerSecond`.
    std::function<std::unique_ptr<ScreenFrameSource>(const QRect& rootRect, int framesPerSecond)> makeFrameSource;
    std::shared_ptr<AudioSourceFactory> audioSources;
    std::function<std::unique_ptr<SessionInterruptions>()> makeInterruptions;

    // The X server's monitors and grabs, Qt's microphones and the
    // session's D-Bus signals.
    static Environment standard();
  };

  // Prepares everything and fails as a whole: the error, with nothing left
  // at the destination.
  static std::shared_ptr<ModernScreenRecorder> make(const Input& input, bool highlightMouseClicks,
                                                    MouseHighligtherView* mouseHighlighterView,
                                                    Environment environment, QString* error);
  ~ModernScreenRecorder() override;

  void setDelegate(const std::weak_ptr<ScreenRecorderDelegate>& delegate) override { delegate_ = delegate; }
  ScreenRecorderState state() const override { return state_; }
  const Screen& screen() const override { return input_.screen; }
  QRectF selectionRectangle() const override { return input_.selectionRectangle; }
  const QUrl& destination() const { return input_.destination; }
  bool highlightMouseClicks() const { return highlightMouseClicks_; }

  std::optional<QString> start() override;
  void stop(std::function<void()> done) override;
  void pause() override;
  void resume() override;
  void stopAfterInterruption(std::function<void()> done) override;

  // The program is quitting: completes the movie before returning.
  void handleTermination();
  // Sleep or screen lock.
  void handleImpossibilityToRecord();
  // Writing or capturing failed while recording.
  void handleStreamError(const QString& error);
  // The microphone stopped by itself while recording: `message` names it
  // and says why.
  void handleMicrophoneLoss(const QString& message);

  // The writer's output size and what it dropped, for tests and the
  // benchmark.
  QSize outputSize() const;
  int droppedFrames() const;
  int framesWritten() const;

 private:
  ModernScreenRecorder(Input input, bool highlightMouseClicks, Environment environment);
  std::optional<QString> makeParts();
  void addObservers();
  void removeObservers();
  // Stops capture and microphone and finishes the movie on a thread of its
  // own, then calls `completion` on the main thread with the writer's
  // result. Only the first call finishes; later ones get the same result.
  void finishWriting(std::function<void(const QString& error)> completion);
  // Stops capture and microphone and finishes the movie. When finishing
  // fails, what reached the file stays if it plays, else the file is
  // removed. Any thread; idempotent.
  QString finishNow();

  Input input_;
  bool highlightMouseClicks_;
  Environment environment_;
  std::weak_ptr<ScreenRecorderDelegate> delegate_;
  ScreenRecorderState state_ = ScreenRecorderState::notRecording;

  // The parts, made once by make().
  std::shared_ptr<MovieWriter> writer_;
  std::shared_ptr<StreamOutput> streamOutput_;
  std::unique_ptr<AudioRecorder> audioRecorder_;
  std::unique_ptr<ScreenFrameSource> frameSource_;
  QRect rootRect_;

  std::unique_ptr<SessionInterruptions> interruptions_;
  QMetaObject::Connection terminationObserver_;
  QMetaObject::Connection finishingObserver_;
  std::vector<std::thread> finishers_;
  std::mutex finishMutex_;
  std::optional<QString> finishResult_;  // Under finishMutex_.
  bool observing_ = false;
  bool finishing_ = false;
  bool interrupted_ = false;
  // A microphone lost between construction and start.
  std::optional<QString> pendingMicrophoneLoss_;
  // The alive flag for blocks queued to the main thread.
  std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};

}  // namespace kelvo
