#pragma once

#include "core/multicast_delegate.h"
#include "core/network_task.h"
#include "platform/dispatch/dispatch_queue.h"
#include "platform/dispatch/operation_queue.h"
#include "recording/gif/gif_generator.h"

#include <QString>
#include <QUrl>

#include <memory>
#include <vector>

namespace kelvo {

class GIFGeneratorTask;

// Told, on the main thread, how one attempt's task went.
class GIFGeneratorTaskDelegate {
 public:
  virtual ~GIFGeneratorTaskDelegate() = default;
  virtual void gifGeneratorTaskDidFinish(GIFGeneratorTask& /*task*/, const GIFGeneratorOptions& /*options*/,
                                         const QUrl& /*outputURL*/) {}
  virtual void gifGeneratorTaskDidFail(GIFGeneratorTask& /*task*/, const GIFGeneratorError& /*error*/) {}
  virtual void gifGeneratorTaskDidUpdateProgress(GIFGeneratorTask& /*task*/, double /*currentTime*/,
                                                 double /*duration*/) {}
};

// One GIF attempt as an asynchronous operation: started by its queue, it
// starts its generator, and it is finished before its delegates hear the
// generator's end. It has no cancellation of its own: its generator is
// cancelled.
class GIFGeneratorTask final : public NetworkTask, public GIFGeneratorDelegate {
 public:
  GIFGeneratorTask(QString taskId, GIFGeneratorOptions options, FFmpegSessions& sessions);

  const QString& taskId() const { return taskId_; }
  const GIFGeneratorOptions& options() const { return options_; }
  const std::shared_ptr<GIFGenerator>& gifGenerator() const { return gifGenerator_; }
  // Main thread; held weakly.
  void addDelegate(const std::shared_ptr<GIFGeneratorTaskDelegate>& delegate) { multicastDelegate_.add(delegate); }

  void gifGeneratorDidFinish(const QUrl& outputURL) override;
  void gifGeneratorDidFail(const GIFGeneratorError& error) override;
  void gifGeneratorDidUpdateProgress(double currentTime, double duration) override;

 protected:
  void begin() override;

 private:
  // Keeps the task alive until its generator has reported.
  std::shared_ptr<GIFGeneratorTask> self_;
  const QString taskId_;
  const GIFGeneratorOptions options_;
  const std::shared_ptr<GIFGenerator> gifGenerator_;
  MulticastDelegate<GIFGeneratorTaskDelegate> multicastDelegate_;
};

// Told, on the tasks queue's own thread, how many attempts run and how far
// they have got together.
class GIFGeneratorTasksQueueDelegate {
 public:
  virtual ~GIFGeneratorTasksQueueDelegate() = default;
  virtual void tasksQueueDidChangeTaskCount(int /*count*/) {}
  // The mean fraction of the running tasks.
  virtual void tasksQueueDidUpdateProgress(double /*progress*/) {}
};

// Runs the attempts (several at a time) and keeps, on its serial queue
// "com.kelvo.GIFGeneratorTasksQueue", the running ones with their progress.
class GIFGeneratorTasksQueue final : public GIFGeneratorTaskDelegate {
 public:
  GIFGeneratorTasksQueue();
  ~GIFGeneratorTasksQueue() override;

  // Held weakly. Set before tasks run.
  void setDelegate(std::weak_ptr<GIFGeneratorTasksQueueDelegate> delegate);
  OperationQueue& operationQueue() { return *operationQueue_; }
  // Where the attempts' ffmpeg runs are sessions.
  FFmpegSessions& sessions() { return sessions_; }
  // Kills the attempts' ffmpeg runs and waits until they have ended; each
  // attempt then reports itself cancelled.
  void endSessions() { sessions_.endAll(); }

  // Any thread; never waits.
  void addTask(const QString& taskId);
  void removeTask(const QString& taskId);
  void updateProgress(const QString& taskId, double currentTime, double duration);

  void gifGeneratorTaskDidFinish(GIFGeneratorTask& task, const GIFGeneratorOptions& options,
                                 const QUrl& outputURL) override;
  void gifGeneratorTaskDidFail(GIFGeneratorTask& task, const GIFGeneratorError& error) override;
  void gifGeneratorTaskDidUpdateProgress(GIFGeneratorTask& task, double currentTime, double duration) override;

  // Waits for the blocks queued so far (tests).
  void sync();

 private:
  struct CurrentTask {
    QString taskId;
    double progress = 0;
  };
  // Touched only on the internal queue; the blocks hold this, never the
  // tasks queue itself.
  struct State {
    std::weak_ptr<GIFGeneratorTasksQueueDelegate> delegate;
    std::vector<CurrentTask> tasks;
  };

  std::shared_ptr<State> state_;
  FFmpegSessions sessions_;
  std::unique_ptr<OperationQueue> operationQueue_;
  std::unique_ptr<DispatchQueue> internalQueue_;
};

}  // namespace kelvo
