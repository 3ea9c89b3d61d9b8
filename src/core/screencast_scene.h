#pragma once

#include "core/recording_options.h"
#include "core/screencast_events_handler.h"
#include "platform/screen/screen.h"

#include <QRectF>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>
#include <vector>

namespace kelvo {

class MouseHighligtherView;

// Where the screen recorder of a recording stands.
enum class ScreenRecorderState { notRecording, prepareToRecording, recording, error };

// How a recording's result reaches the capture session. Main thread.
class ScreencastSceneOutput {
 public:
  virtual ~ScreencastSceneOutput() = default;
  virtual void recordingDidFinish(const QUrl& movieURL, const Screen& screen) = 0;
  virtual void recordingDidFail(const QString& error) = 0;
};

// The recording session hub, as the capture session drives it. Container
// key `screencastScene`.
class ScreencastScene {
 public:
  virtual ~ScreencastScene() = default;

  // Pause and resume the running recording. Callable from any thread; the
  // work runs later on the main thread.
  virtual void pause() = 0;
  virtual void resume() = 0;

  // Records `rect` of `screen`: points relative to the screen, origin at its
  // bottom left, into a new movie of the internal "videos" folder.
  virtual void start(const Screen& screen, const QRectF& rect) {
    (void)screen;
    (void)rect;
  }
  // Starts a recording with `options`, telling `handlers` (held weakly, in
  // place of the previous ones) its events. Main thread; every failure
  // arrives as screencastDidFail.
  virtual void start(const RecordingOptions& options,
                     const std::vector<std::weak_ptr<ScreencastEventsHandler>>& handlers,
                     MouseHighligtherView* mouseHighlighterView = nullptr) {
    (void)options;
    (void)handlers;
    (void)mouseHighlighterView;
  }
  // Callable from any thread; the work runs later on the main thread.
  virtual void stop() {}
  // Where results go; held weakly. Set before each start.
  virtual void setOutput(const std::weak_ptr<ScreencastSceneOutput>& output) { (void)output; }
  // The state of the recording manager's recorder; none while there is no
  // recording manager.
  virtual std::optional<ScreenRecorderState> recorderState() const { return std::nullopt; }
};

}  // namespace kelvo
