/*
 * Wraps a GIF conversion in an operation and keeps the combined progress of the conversions under
 * way. begin() starts the generator, whose reports later mark the task finished and go on to the
 * task's delegates. The tasks queue, when it is one of those delegates, turns a report into a
 * block on its serial queue that changes the list and tells its own delegate the new count or
 * mean. An id enters the list through addTask(), not through a report.
 */
#include "recording/gif/gif_generator_task.h"

#include "platform/dispatch/dispatch_labels.h"

#include <algorithm>

namespace kelvo {

// The generator is built from the options_ member because the parameter has been moved from by
// then; this relies on the header declaring options_ before gifGenerator_.
GIFGeneratorTask::GIFGeneratorTask(QString taskId, GIFGeneratorOptions options, FFmpegSessions& sessions)
    : NetworkTask(nullptr),
      taskId_(std::move(taskId)),
      options_(std::move(options)),
      gifGenerator_(std::make_shared<GIFGenerator>(options_, sessions)) {}

void GIFGeneratorTask::begin() {
  NetworkTask::begin();
  // The task owns itself from here until the generator reports an end, because the generator knows
  // it only weakly. Set before makeArguments(), so that a failure while the movie is read still
  // finds the task alive.
  self_ = std::static_pointer_cast<GIFGeneratorTask>(shared_from_this());
  gifGenerator_->setDelegate(std::static_pointer_cast<GIFGeneratorDelegate>(self_));
  // Reads the movie here, on the operation queue's thread, then ffmpeg runs
  // on its own.
  gifGenerator_->makeArguments();
}

void GIFGeneratorTask::gifGeneratorDidFinish(const QUrl& outputURL) {
  // Ends the task's hold on itself but keeps it alive until this method returns, since the
  // delegates are still handed *this after it is marked finished.
  auto keep = std::move(self_);
  setExecuting(false);
  setFinished(true);
  multicastDelegate_.invoke(
      [&](GIFGeneratorTaskDelegate& delegate) { delegate.gifGeneratorTaskDidFinish(*this, options_, outputURL); });
}

// A cancelled conversion ends here too, told apart by the error's kind().
void GIFGeneratorTask::gifGeneratorDidFail(const GIFGeneratorError& error) {
  auto keep = std::move(self_);
  setExecuting(false);
  setFinished(true);
  multicastDelegate_.invoke([&](GIFGeneratorTaskDelegate& delegate) { delegate.gifGeneratorTaskDidFail(*this, error); });
}

void GIFGeneratorTask::gifGeneratorDidUpdateProgress(double currentTime, double duration) {
  multicastDelegate_.invoke([&](GIFGeneratorTaskDelegate& delegate) {
    delegate.gifGeneratorTaskDidUpdateProgress(*this, currentTime, duration);
  });
}

GIFGeneratorTasksQueue::GIFGeneratorTasksQueue()
    : state_(std::make_shared<State>()),
      operationQueue_(std::make_unique<OperationQueue>(QStringLiteral("GIFGeneratorOperationQueue"))),
      internalQueue_(std::make_unique<DispatchQueue>(QString::fromLatin1(kGifGeneratorTasksQueueLabel))) {}

GIFGeneratorTasksQueue::~GIFGeneratorTasksQueue() {
  // A GIF can be made again from its movie: the attempts still running are
  // dropped, not waited for. Their reports of the cancellation reach the
  // operations through the main queue (or nowhere, once the program's end
  // has closed it), and the operation queue lets go of them as it ends.
  sessions_.endAll();
  internalQueue_.reset();
  // Goes before sessions_, to which the generators inside the operations hold a reference.
  operationQueue_.reset();
}

void GIFGeneratorTasksQueue::setDelegate(std::weak_ptr<GIFGeneratorTasksQueueDelegate> delegate) {
  internalQueue_->async([state = state_, delegate = std::move(delegate)] { state->delegate = delegate; });
}

void GIFGeneratorTasksQueue::addTask(const QString& taskId) {
  internalQueue_->async([state = state_, taskId] {
    const bool known = std::any_of(state->tasks.begin(), state->tasks.end(),
                                   [&](const CurrentTask& task) { return task.taskId == taskId; });
    // A known id keeps its entry and progress; the count is told either way.
    if (!known) state->tasks.push_back({taskId, 0});
    if (auto delegate = state->delegate.lock()) delegate->tasksQueueDidChangeTaskCount(int(state->tasks.size()));
  });
}

void GIFGeneratorTasksQueue::removeTask(const QString& taskId) {
  internalQueue_->async([state = state_, taskId] {
    std::erase_if(state->tasks, [&](const CurrentTask& task) { return task.taskId == taskId; });
    if (auto delegate = state->delegate.lock()) delegate->tasksQueueDidChangeTaskCount(int(state->tasks.size()));
  });
}

void GIFGeneratorTasksQueue::updateProgress(const QString& taskId, double currentTime, double duration) {
  internalQueue_->async([state = state_, taskId, currentTime, duration] {
    const auto entry = std::find_if(state->tasks.begin(), state->tasks.end(),
                                    [&](const CurrentTask& task) { return task.taskId == taskId; });
    // A report that arrives after the task's removal changes nothing.
    if (entry == state->tasks.end()) return;
    entry->progress = currentTime / duration;
    const double count = double(state->tasks.size());
    // Two tasks at 0.5 and 0.25 give 0.375. A task just added counts as 0, so the mean falls when
    // one joins.
    double mean = 0;
    for (const CurrentTask& task : state->tasks) mean += task.progress / count;
    if (auto delegate = state->delegate.lock()) delegate->tasksQueueDidUpdateProgress(mean);
  });
}

void GIFGeneratorTasksQueue::gifGeneratorTaskDidFinish(GIFGeneratorTask& task, const GIFGeneratorOptions&, const QUrl&) {
  removeTask(task.taskId());
}

void GIFGeneratorTasksQueue::gifGeneratorTaskDidFail(GIFGeneratorTask& task, const GIFGeneratorError&) {
  removeTask(task.taskId());
}

void GIFGeneratorTasksQueue::gifGeneratorTaskDidUpdateProgress(GIFGeneratorTask& task, double currentTime,
                                                               double duration) {
  updateProgress(task.taskId(), currentTime, duration);
}

void GIFGeneratorTasksQueue::sync() {
  internalQueue_->sync([] {});
}

}  // namespace kelvo
