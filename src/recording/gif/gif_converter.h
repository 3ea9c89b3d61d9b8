#pragma once

#include "recording/gif/gif_conversion_status_view.h"
#include "recording/gif/gif_generator_task.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <map>
#include <memory>
#include <variant>
#include <vector>

namespace kelvo {

// The GIF or why there is none.
using GIFConversionResult = std::variant<QUrl, GIFGeneratorError>;

// Starts one task per attempt and hands each task's end to the completion
// given with it, once; cancels every running attempt; owns the status
// panel's presenter. Main thread.
class GIFConverter final : public GIFGeneratorTaskDelegate, public std::enable_shared_from_this<GIFConverter> {
 public:
  using Completion = std::function<void(const GIFConversionResult& result)>;

  explicit GIFConverter(std::shared_ptr<GIFConversionWindowPresenter> presenter = nullptr);

  // Makes the presenter (if not yet made) the delegate of the tasks queue.
  void connectPresenter();
  // Returns the new attempt's task id.
  QString convert(const GIFGeneratorOptions& options, Completion completion);
  void cancelAllTasks();
  // Cancels every attempt and returns once their ffmpeg runs have ended
  // (what they wrote stays for the caller to remove).
  void endAllTasks();
  // Any thread; they reach the presenter on the main thread, in call order.
  void setCancelHandler(std::function<void()> handler);
  void showRetryAttempt(int attempt, int of);

  void gifGeneratorTaskDidFinish(GIFGeneratorTask& task, const GIFGeneratorOptions& options,
                                 const QUrl& outputURL) override;
  void gifGeneratorTaskDidFail(GIFGeneratorTask& task, const GIFGeneratorError& error) override;

  const std::shared_ptr<GIFGeneratorTasksQueue>& queue() const { return queue_; }
  const std::shared_ptr<GIFConversionWindowPresenter>& presenter();
  size_t activeTaskCount() const { return activeTasks_.size(); }
  size_t handlerCount() const { return handlers_.size(); }

 private:
  struct CompletionHandler {
    QString taskId;
    Completion completion;
  };
  Completion takeCompletionHandler(const QString& taskId);

  std::vector<CompletionHandler> handlers_;
  std::shared_ptr<GIFGeneratorTasksQueue> queue_;
  std::map<QString, std::shared_ptr<GIFGeneratorTask>> activeTasks_;
  std::shared_ptr<GIFConversionWindowPresenter> presenter_;
};

}  // namespace kelvo
