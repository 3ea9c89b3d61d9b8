#pragma once

#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>
#include <optional>

namespace kelvo {

// How an ffmpeg run ended: success (exit status 0), cancel (we stopped it)
// or an error (any other end, also a program that could not start).
class ReturnCode {
 public:
  enum class Kind { success, cancel, error };
  static constexpr int cancelValue = 255;

  static ReturnCode success() { return ReturnCode(Kind::success, 0); }
  static ReturnCode cancel() { return ReturnCode(Kind::cancel, cancelValue); }
  // `value`: the exit status, or 128 + the signal that ended the program.
  static ReturnCode error(int value) { return ReturnCode(Kind::error, value); }

  Kind kind() const { return kind_; }
  int value() const { return value_; }
  static bool isSuccess(const std::optional<ReturnCode>& code) { return code && code->kind_ == Kind::success; }
  static bool isCancel(const std::optional<ReturnCode>& code) { return code && code->kind_ == Kind::cancel; }

 private:
  ReturnCode(Kind kind, int value) : kind_(kind), value_(value) {}
  Kind kind_;
  int value_;
};

// One line ffmpeg wrote to its error output (its log), without the line end.
struct FFmpegLog {
  long sessionId = 0;
  QString message;
};

// One run of the ffmpeg program. Safe to read from any thread.
class FFmpegSession {
 public:
  virtual ~FFmpegSession() = default;
  virtual long sessionId() const = 0;
  virtual QStringList arguments() const = 0;
  // None while the program runs.
  virtual std::optional<ReturnCode> returnCode() const = 0;
  // For an error: the last lines of ffmpeg's log, or why it could not start.
  virtual std::optional<QString> failStackTrace() const = 0;
};

using FFmpegSessionPtr = std::shared_ptr<FFmpegSession>;

// Runs the ffmpeg program with an argument list (never through a shell):
// standard input from the null device, standard output discarded, its log
// (standard error) split at every "\r" and "\n" into lines for the log
// callback. Sessions are numbered by a counter of our own; they are started
// through the FFmpegSessions of their owner.
class FFmpegKit {
 public:
  using CompleteCallback = std::function<void(const FFmpegSessionPtr& session)>;
  using LogCallback = std::function<void(const FFmpegLog& log)>;

  FFmpegKit() = delete;

  // Stops the run of that session: SIGTERM, then SIGKILL once the grace
  // period has passed. It then completes with cancel. Unknown or finished
  // sessions are left alone.
  static void cancel(long sessionId);

  // The program started: "ffmpeg" from PATH unless set (tests).
  static void setExecutable(const QString& program);
  static QString executable();
  static void setCancelGracePeriod(std::chrono::milliseconds period);

  // How many log lines an error keeps as its trace.
  static constexpr int traceLineCount = 12;
};

// The sessions one owner started, each on a thread of its own that this
// joins. Its end kills the sessions still running (what they were writing
// is of no use then; the owner removes its files), lets them complete as
// cancelled and joins their threads.
class FFmpegSessions {
 public:
  FFmpegSessions() = default;
  ~FFmpegSessions();

  FFmpegSessions(const FFmpegSessions&) = delete;
  FFmpegSessions& operator=(const FFmpegSessions&) = delete;

  // Starts ffmpeg with `arguments` (after the program name) and returns its
  // session at once. The log callback gets each line, then the complete
  // callback runs once, both on the session's own thread. A program that
  // cannot be started still completes, with an error whose trace begins
  // "ffmpeg could not start".
  FFmpegSessionPtr executeWithArgumentsAsync(const QStringList& arguments, FFmpegKit::CompleteCallback complete,
                                             FFmpegKit::LogCallback log = {});
  // Kills the running sessions and returns once each has completed and its
  // thread has ended. Not from a session's own callbacks.
  void endAll();
  // The sessions whose threads have not ended yet.
  int runningCount();

 private:
  struct Run {
    std::shared_ptr<FFmpegSession> session;
    std::function<void()> kill;
    std::thread thread;
    std::atomic<bool> ended{false};
  };
  void reapLocked(std::vector<std::unique_ptr<Run>>& finished);

  std::mutex mutex_;
  std::vector<std::unique_ptr<Run>> runs_;
  // Set by endAll(): a session started meanwhile is killed at once.
  bool ending_ = false;
};

}  // namespace kelvo
