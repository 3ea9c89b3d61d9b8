#pragma once

#include "core/screencast_events_handler.h"
#include "core/screencast_scene.h"
#include "platform/screen/screen.h"

#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace kelvo {

// What a recorder tells its owner, on the main thread.
class ScreenRecorderDelegate {
 public:
  virtual ~ScreenRecorderDelegate() = default;
  // Capturing, and the state is recording.
  virtual void screenRecorderDidStart() {}
  // Starting failed, and the state is error.
  virtual void screenRecorderDidFail(const QString& error) { (void)error; }
  // stop() ended: the movie's URL, or why finishing it failed.
  virtual void screenRecorderDidFinish(const ScreencastResult& result) { (void)result; }
  virtual void screenRecorderDidPause() {}
  virtual void screenRecorderDidResume() {}
  // The recording must end without the user: with an error when writing or
  // capturing failed, without one for sleep or screen lock.
  virtual void screenRecorderWasInterrupted(const std::optional<QString>& error) { (void)error; }
};

// One recording's recorder, as the recording manager holds it. Main thread.
class AnyScreenRecorder {
 public:
  virtual ~AnyScreenRecorder() = default;

  virtual void setDelegate(const std::weak_ptr<ScreenRecorderDelegate>& delegate) = 0;
  virtual ScreenRecorderState state() const = 0;
  virtual const Screen& screen() const = 0;
  // Points relative to the screen, origin at its top left.
  virtual QRectF selectionRectangle() const = 0;

  // Starts capturing; the error when it could not (the delegate has been
  // told screenRecorderDidFail already).
  virtual std::optional<QString> start() = 0;
  // Finishes the movie; `done` runs on the main thread after the delegate
  // has been told.
  virtual void stop(std::function<void()> done) = 0;
  virtual void pause() = 0;
  virtual void resume() = 0;
  // Finishes the movie after an interruption without telling the delegate;
  // `done` runs on the main thread once the file is closed.
  virtual void stopAfterInterruption(std::function<void()> done) = 0;
};

}  // namespace kelvo
