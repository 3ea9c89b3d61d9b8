#pragma once

#include "core/easy_timer.h"
#include "core/screencast_events_handler.h"

#include <QString>

#include <memory>

namespace kelvo {

class StatusItemService;

// Where the recorded time shows.
class ScreenRecordingManagerTimerPresenter {
 public:
  virtual ~ScreenRecordingManagerTimerPresenter() = default;
  virtual void showRecordingTime(const QString& text) = 0;
  virtual void hideRecordingTime() = 0;
};

// The recorded time as the status item's title, with upload progress kept
// off the item meanwhile. Holds the status item service weakly.
class RecordingTimerPresenter final : public ScreenRecordingManagerTimerPresenter {
 public:
  explicit RecordingTimerPresenter(std::weak_ptr<StatusItemService> statusItemService)
      : statusItemService_(std::move(statusItemService)) {}

  void showRecordingTime(const QString& text) override;
  // Clears the title and lets upload progress show again.
  void hideRecordingTime() override;

 private:
  std::weak_ptr<StatusItemService> statusItemService_;
};

// Counts the seconds of one recording, following its events, and shows them
// as "MM:SS" (minutes not wrapped). Stops counting while paused. Main
// thread.
class ScreenRecordingTimer final : public ScreencastEventsHandler,
                                   public std::enable_shared_from_this<ScreenRecordingTimer> {
 public:
  explicit ScreenRecordingTimer(std::shared_ptr<ScreenRecordingManagerTimerPresenter> presenter)
      : timerPresenter_(std::move(presenter)) {}
  ~ScreenRecordingTimer() override;

  // "%02d:%02d" of the whole minutes and the seconds left over.
  static QString text(qint64 seconds);

  void screencastWillStart(const QRectF& rect) override;
  void screencastDidFail(const QString& error) override;
  void screencastDidStart() override;
  void screencastDidFinish(const Screen& screen, const ScreencastResult& result) override;
  void screencastDidPause() override;
  void screencastDidResume() override;
  void screencastWasInterrupted(const std::optional<QString>& error) override;

  // The seconds recorded so far: while paused, those counted before the
  // pause.
  qint64 recordedSeconds() const;
  // The timer of the recording; none before screencastWillStart.
  EasyTimer* durationTimer() const { return durationTimer_.get(); }

 private:
  void prepare();
  void tick();
  void stopTimer();

  std::shared_ptr<EasyTimer> durationTimer_;
  std::shared_ptr<ScreenRecordingManagerTimerPresenter> timerPresenter_;
  bool paused_ = false;
};

}  // namespace kelvo
