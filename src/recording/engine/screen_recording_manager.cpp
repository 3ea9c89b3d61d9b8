/*
 * Sits between a recording session and its recorder: commands go down to the recorder, and its
 * notifications come back up as events for the session's handler. start() must come first, since
 * it registers the manager as the recorder's delegate. The handler is held weakly, so events are
 * dropped once it is gone. stopping_ spans the time from an accepted stop() to the recorder's
 * completion callback and keeps a second stop out. The assembler at the end builds the recorder
 * from the options and wraps it in a manager.
 */
#include "recording/engine/screen_recording_manager.h"

namespace kelvo {

ScreenRecordingManager::ScreenRecordingManager(std::shared_ptr<AnyScreenRecorder> screenRecorder)
    : screenRecorder_(std::move(screenRecorder)) {}

void ScreenRecordingManager::start() {
  const QRectF rect = screenRecorder_->selectionRectangle();
  tell([&rect](ScreencastEventsHandler& handler) { handler.screencastWillStart(rect); });
  // Set before start() so that a notification sent during starting already arrives here. The
  // manager must be owned by a shared_ptr, or weak_from_this() is empty.
  screenRecorder_->setDelegate(weak_from_this());
  // A failure has reached the handler as screencastDidFail already.
  screenRecorder_->start();
}

void ScreenRecordingManager::stop(std::function<void()> done) {
  if (screenRecorder_->state() != ScreenRecorderState::recording || stopping_) {
    if (done) done();
    return;
  }
  // Set before the handler is told, so a handler that calls stop() from screencastWillStop is
  // turned away.
  stopping_ = true;
  tell([](ScreencastEventsHandler& handler) { handler.screencastWillStop(); });
  const std::weak_ptr<ScreenRecordingManager> weakSelf = weak_from_this();
  // The callback holds the manager weakly but owns `done`, which therefore runs even if the
  // manager is gone by then. stopping_ is cleared first, so `done` sees the stop as over.
  screenRecorder_->stop([weakSelf, done = std::move(done)] {
    if (const auto manager = weakSelf.lock()) manager->stopping_ = false;
    if (done) done();
  });
}

void ScreenRecordingManager::pause() { screenRecorder_->pause(); }

void ScreenRecordingManager::resume() { screenRecorder_->resume(); }

void ScreenRecordingManager::stopAfterInterruption(std::function<void()> done) {
  tell([](ScreencastEventsHandler& handler) { handler.screencastWillStop(); });
  screenRecorder_->stopAfterInterruption(std::move(done));
}

void ScreenRecordingManager::screenRecorderDidStart() {
  tell([](ScreencastEventsHandler& handler) { handler.screencastDidStart(); });
}

void ScreenRecordingManager::screenRecorderDidFail(const QString& error) {
  tell([&error](ScreencastEventsHandler& handler) { handler.screencastDidFail(error); });
}

void ScreenRecordingManager::screenRecorderDidFinish(const ScreencastResult& result) {
  const Screen screen = screenRecorder_->screen();
  tell([&](ScreencastEventsHandler& handler) { handler.screencastDidFinish(screen, result); });
}

void ScreenRecordingManager::screenRecorderDidPause() {
  tell([](ScreencastEventsHandler& handler) { handler.screencastDidPause(); });
}

void ScreenRecordingManager::screenRecorderDidResume() {
  tell([](ScreencastEventsHandler& handler) { handler.screencastDidResume(); });
}

// Only passes the news on; closing the movie is left to whoever calls stopAfterInterruption().
void ScreenRecordingManager::screenRecorderWasInterrupted(const std::optional<QString>& error) {
  tell([&error](ScreencastEventsHandler& handler) { handler.screencastWasInterrupted(error); });
}

ScreenRecordingManagerAssembler::ScreenRecordingManagerAssembler(ModernScreenRecorder::Environment environment)
    : environment_(std::move(environment)) {}

std::shared_ptr<ScreenRecordingManager> ScreenRecordingManagerAssembler::assemble(
    const RecordingOptions& options, MouseHighligtherView* mouseHighlighterView, QString* error) {
  ModernScreenRecorder::Input input;
  input.destination = options.destinationURL;
  input.screen = options.screen;
  input.selectionRectangle = options.selectionRectangle.topLeftOrigin;
  input.audioDevice = options.audioDevice;
  input.quality = options.quality;
  std::shared_ptr<ModernScreenRecorder> recorder =
      ModernScreenRecorder::make(input, options.highlightMouseClicks, mouseHighlighterView, environment_, error);
  // `error` was handed to make(), so the reason is expected from there.
  if (!recorder) return nullptr;
  return std::make_shared<ScreenRecordingManager>(std::move(recorder));
}

}  // namespace kelvo
