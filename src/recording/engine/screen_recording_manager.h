#pragma once

#include "core/recording_options.h"
#include "core/screencast_events_handler.h"
#include "recording/engine/modern_screen_recorder.h"
#include "recording/engine/screen_recorder.h"

#include <functional>
#include <memory>

namespace kelvo {

class MouseHighligtherView;

// The recording session's handle on one recorder: starts, stops, pauses and
// resumes it, and turns its notifications into the session's events, adding
// screencastWillStart and screencastWillStop. Main thread.
class ScreenRecordingManager final : public ScreenRecorderDelegate,
                                     public std::enable_shared_from_this<ScreenRecordingManager> {
 public:
  explicit ScreenRecordingManager(std::shared_ptr<AnyScreenRecorder> screenRecorder);

  void setEventsHandler(const std::weak_ptr<ScreencastEventsHandler>& handler) { eventsHandler_ = handler; }
  AnyScreenRecorder& screenRecorder() const { return *screenRecorder_; }

  void start();
  // Acts only while the recorder records and no stop is under way; `done`
  // runs on the main thread once the recorder's result has been passed on.
  void stop(std::function<void()> done = {});
  void pause();
  void resume();
  // Tells screencastWillStop, whatever the recorder's state, and closes the
  // movie; no finish event follows.
  void stopAfterInterruption(std::function<void()> done = {});

  void screenRecorderDidStart() override;
  void screenRecorderDidFail(const QString& error) override;
  void screenRecorderDidFinish(const ScreencastResult& result) override;
  void screenRecorderDidPause() override;
  void screenRecorderDidResume() override;
  void screenRecorderWasInterrupted(const std::optional<QString>& error) override;

 private:
  template <class Event>
  void tell(Event&& event) {
    if (const std::shared_ptr<ScreencastEventsHandler> handler = eventsHandler_.lock()) event(*handler);
  }

  std::shared_ptr<AnyScreenRecorder> screenRecorder_;
  std::weak_ptr<ScreencastEventsHandler> eventsHandler_;
  bool stopping_ = false;
};

// Builds a manager over a new recorder from the options.
class ScreenRecordingManagerAssembler {
 public:
  explicit ScreenRecordingManagerAssembler(
      ModernScreenRecorder::Environment environment = ModernScreenRecorder::Environment::standard());
  virtual ~ScreenRecordingManagerAssembler() = default;

  // Null with `error` set when the recorder cannot be made.
  virtual std::shared_ptr<ScreenRecordingManager> assemble(const RecordingOptions& options,
                                                           MouseHighligtherView* mouseHighlighterView,
                                                           QString* error);

 private:
  ModernScreenRecorder::Environment environment_;
};

}  // namespace kelvo
