/*
 * Runs GIF attempts as tasks on a queue and routes each result back to its caller. convert() files
 * the completion and the task under a fresh id; the task's finish or failure report removes both
 * and then calls the completion. Cancelling leaves these records alone, so they go when the task
 * reports its end. Presenter calls hop to the main thread, where the presenter is made on first
 * use.
 */
#include "recording/gif/gif_converter.h"

#include "platform/dispatch/main_queue.h"
#include "platform/logging/log.h"

#include <QUuid>

namespace kelvo {

GIFConverter::GIFConverter(std::shared_ptr<GIFConversionWindowPresenter> presenter)
    : queue_(std::make_shared<GIFGeneratorTasksQueue>()), presenter_(std::move(presenter)) {}

const std::shared_ptr<GIFConversionWindowPresenter>& GIFConverter::presenter() {
  if (!presenter_) presenter_ = std::make_shared<GIFConversionWindowPresenter>();
  return presenter_;
}

void GIFConverter::connectPresenter() {
  queue_->setDelegate(presenter());
}

QString GIFConverter::convert(const GIFGeneratorOptions& options, Completion completion) {
  const QString taskId = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
  auto task = std::make_shared<GIFGeneratorTask>(taskId, options, queue_->sessions());
  handlers_.push_back({taskId, std::move(completion)});
  activeTasks_[taskId] = task;
  // The completion and the task are recorded before the operation is queued, so its report finds
  // them. shared_from_this() needs the converter to be owned by a shared_ptr.
  task->addDelegate(shared_from_this());
  task->addDelegate(queue_);
  queue_->operationQueue().addOperation(task);
  queue_->addTask(taskId);
  return taskId;
}

void GIFConverter::cancelAllTasks() {
  for (const auto& [id, task] : activeTasks_) task->gifGenerator()->cancel();
}

void GIFConverter::endAllTasks() {
  for (const auto& [id, task] : activeTasks_) task->gifGenerator()->cancel();
  // Comes after all cancels, so the runs wind down together instead of being waited for one by
  // one.
  queue_->endSessions();
}

void GIFConverter::setCancelHandler(std::function<void()> handler) {
  MainQueue::async([weak = weak_from_this(), handler = std::move(handler)] {
    if (auto self = weak.lock()) self->presenter()->setCancelHandler(handler);
  });
}

void GIFConverter::showRetryAttempt(int attempt, int of) {
  MainQueue::async([weak = weak_from_this(), attempt, of] {
    if (auto self = weak.lock()) self->presenter()->showRetryAttempt(attempt, of);
  });
}

GIFConverter::Completion GIFConverter::takeCompletionHandler(const QString& taskId) {
  for (auto it = handlers_.begin(); it != handlers_.end(); ++it) {
    if (it->taskId == taskId) {
      // Moved out before erase() destroys the entry, which also ensures that a completion is
      // handed out once.
      Completion completion = std::move(it->completion);
      handlers_.erase(it);
      return completion;
    }
  }
  Log::error(QStringLiteral("GIF completion handler not found for taskId: %1").arg(taskId));
  return {};
}

void GIFConverter::gifGeneratorTaskDidFinish(GIFGeneratorTask& task, const GIFGeneratorOptions&, const QUrl& outputURL) {
  // The id is taken before the erase, which gives up the converter's own reference to the task.
  const QString taskId = task.taskId();
  activeTasks_.erase(taskId);
  // Called last, with the records already cleared, so the completion can start the next attempt
  // through convert().
  if (auto completion = takeCompletionHandler(taskId)) completion(outputURL);
}

void GIFConverter::gifGeneratorTaskDidFail(GIFGeneratorTask& task, const GIFGeneratorError& error) {
  const QString taskId = task.taskId();
  activeTasks_.erase(taskId);
  if (auto completion = takeCompletionHandler(taskId)) completion(error);
}

}  // namespace kelvo
