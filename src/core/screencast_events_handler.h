#pragma once

#include "platform/screen/screen.h"

#include <QRectF>
#include <QString>
#include <QUrl>

#include <optional>
#include <variant>

namespace kelvo {

// What a finished recording produced: the movie file, or why finishing it
// failed.
using ScreencastResult = std::variant<QUrl, QString>;

// A listener of one recording's events, held weakly by whoever fans them out.
// Every event has an empty default, so a listener overrides only what it
// needs. Main thread.
class ScreencastEventsHandler {
 public:
  virtual ~ScreencastEventsHandler() = default;

  // The recorder is about to start; `rect` is the recorded area in points,
  // relative to the recorded screen, origin at its top left.
  virtual void screencastWillStart(const QRectF& rect) { (void)rect; }
  // The recorder failed to start; no recording exists.
  virtual void screencastDidFail(const QString& error) { (void)error; }
  virtual void screencastDidStart() {}
  // The recorder is about to stop (a user stop or the stop after an
  // interruption).
  virtual void screencastWillStop() {}
  virtual void screencastDidFinish(const Screen& screen, const ScreencastResult& result) {
    (void)screen;
    (void)result;
  }
  virtual void screencastDidPause() {}
  virtual void screencastDidResume() {}
  // The recording ended without the user: the capture failed (with an error)
  // or the session was locked or suspended (without).
  virtual void screencastWasInterrupted(const std::optional<QString>& error) { (void)error; }
};

}  // namespace kelvo
