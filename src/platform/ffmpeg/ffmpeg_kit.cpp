/*
 * Runs an external program once per session on a thread of its own, turning its standard error
 * into log lines and its end into a return code. A start registers the session under a new number,
 * copies the shared settings and launches a thread that spawns the child, reads its pipe, reaps it
 * and completes the session. Cancels and kills come from other threads: they set flags in the
 * session and signal the child under the session's lock, and the reading loop escalates. Each
 * owner object keeps its threads in a list and joins them.
 */
#include "platform/ffmpeg/ffmpeg_kit.h"

#include <QByteArray>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kelvo {
namespace {

using Clock = std::chrono::steady_clock;

// Process-wide settings, with both values guarded by the mutex. A session copies them when it
// starts, so a later change leaves sessions already started as they were.
struct KitConfiguration {
  std::mutex mutex;
  QString program = QStringLiteral("ffmpeg");
  std::chrono::milliseconds gracePeriod{2000};
};

KitConfiguration& configuration() {
  static KitConfiguration instance;
  return instance;
}

// Shared by the session's own thread, which sets the child and the result, and by callers that
// read or cancel. The id and arguments are const and need no lock; everything else is touched only
// under mutex_.
class Session final : public FFmpegSession {
 public:
  Session(long id, QStringList arguments) : id_(id), arguments_(std::move(arguments)) {}

  long sessionId() const override { return id_; }
  QStringList arguments() const override { return arguments_; }
  std::optional<ReturnCode> returnCode() const override {
    std::lock_guard lock(mutex_);
    return returnCode_;
  }
  std::optional<QString> failStackTrace() const override {
    std::lock_guard lock(mutex_);
    return failStackTrace_;
  }

  // Code and trace are stored under one lock, so whoever has seen an error code also finds its
  // trace. Once a code is set, cancel and kill requests do nothing.
  void complete(ReturnCode code, std::optional<QString> trace) {
    std::lock_guard lock(mutex_);
    returnCode_ = code;
    failStackTrace_ = std::move(trace);
  }

  // The child's process id while it has not been reaped; 0 otherwise.
  // Signals are only sent under the lock while the id is still ours.
  void setChild(pid_t pid) {
    std::lock_guard lock(mutex_);
    child_ = pid;
    // A kill requested before the spawn found no child to signal, so it is made up for here.
    if (killed_) ::kill(pid, SIGKILL);
  }
  void childExited() {
    std::lock_guard lock(mutex_);
    child_ = 0;
  }
  void requestCancel() {
    std::lock_guard lock(mutex_);
    // A repeated cancel returns here and keeps the first time stamp, so it can't prolong the grace
    // period. With no child yet only the flag is set, and run() sends SIGTERM after the spawn.
    if (cancelRequested_ || returnCode_) return;
    cancelRequested_ = true;
    cancelRequestedAt_ = Clock::now();
    if (child_ > 0) ::kill(child_, SIGTERM);
  }
  bool cancelRequested() const {
    std::lock_guard lock(mutex_);
    return cancelRequested_;
  }
  // SIGKILL at once, also to a child started after this.
  void requestKill() {
    std::lock_guard lock(mutex_);
    if (returnCode_) return;
    cancelRequested_ = true;
    killed_ = true;
    if (child_ > 0) ::kill(child_, SIGKILL);
  }
  // SIGKILL once the grace period after a cancel has passed.
  void escalateIfDue(std::chrono::milliseconds grace) {
    std::lock_guard lock(mutex_);
    if (!cancelRequested_ || killed_ || child_ <= 0) return;
    // With a grace period of 2000 ms, a call 1950 ms after the cancel returns here and one at 2050
    // ms kills. Nothing fires by itself: run() has to keep calling this while the child lives.
    if (Clock::now() - cancelRequestedAt_ < grace) return;
    killed_ = true;
    ::kill(child_, SIGKILL);
  }

 private:
  const long id_;
  const QStringList arguments_;
  mutable std::mutex mutex_;
  std::optional<ReturnCode> returnCode_;
  std::optional<QString> failStackTrace_;
  pid_t child_ = 0;
  bool cancelRequested_ = false;
  bool killed_ = false;
  Clock::time_point cancelRequestedAt_;
};

// Finds a session by its number for FFmpegKit::cancel(). The pointers are weak, so an entry never
// keeps a session alive. nextId is atomic because it is advanced without the mutex.
struct Registry {
  std::mutex mutex;
  std::map<long, std::weak_ptr<Session>> sessions;
  std::atomic<long> nextId{1};
};

Registry& registry() {
  static Registry* instance = new Registry;  // outlives every session thread
  return *instance;
}

void unregister(long id) {
  std::lock_guard lock(registry().mutex);
  registry().sessions.erase(id);
}

// Splits the log at "\r" and "\n"; keeps the unfinished rest.
class LineSplitter {
 public:
  template <class Emit>
  void feed(const char* data, size_t size, Emit&& sink) {
    for (size_t i = 0; i < size; ++i) {
      const char c = data[i];
      if (c == '\r' || c == '\n') {
        flush(sink);
      } else {
        pending_.append(c);
      }
    }
  }
  template <class Emit>
  void flush(Emit&& sink) {
    // Empty lines are dropped, so "\r\n" ends one line, not two. Decoding waits for the whole
    // line, which keeps a multi-byte UTF-8 character intact when two reads split it.
    if (pending_.isEmpty()) return;
    sink(QString::fromUtf8(pending_));
    pending_.clear();
  }

 private:
  QByteArray pending_;
};

QString joinedTrace(const std::deque<QString>& lines) {
  QStringList list(lines.begin(), lines.end());
  return list.join(u'\n');
}

// The body of a session's thread. It blocks until the child has ended, and each way out goes
// through finish() exactly once, also when nothing could be started.
void run(const std::shared_ptr<Session>& session, const QString& program, std::chrono::milliseconds grace,
         const FFmpegKit::CompleteCallback& complete, const FFmpegKit::LogCallback& log) {
  const auto finish = [&](ReturnCode code, std::optional<QString> trace) {
    // The result is stored before the callback runs, so the callback can read it from the session.
    // By then the number is unregistered, and a cancel for it finds nothing.
    session->complete(code, std::move(trace));
    unregister(session->sessionId());
    if (complete) complete(session);
  };
  const auto couldNotStart = [&](int error) {
    finish(ReturnCode::error(127),
           QStringLiteral("ffmpeg could not start: %1 (%2)").arg(QString::fromLocal8Bit(std::strerror(error)), program));
  };

  int pipeFds[2];
  // O_CLOEXEC keeps both ends out of children that other sessions spawn at the same time; an
  // inherited write end would hold this log open after its own program ended. The dup2 action
  // below gives this child its standard error without that flag.
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
    couldNotStart(errno);
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);

  const QByteArray programBytes = program.toLocal8Bit();
  std::vector<QByteArray> argumentBytes;
  argumentBytes.reserve(size_t(session->arguments().size()) + 1);
  argumentBytes.push_back(programBytes);
  for (const QString& argument : session->arguments()) argumentBytes.push_back(argument.toLocal8Bit());
  // argv only points into argumentBytes, so the pointers are taken once that vector is complete,
  // and it must live until the spawn returns. The list ends with a null pointer.
  std::vector<char*> argv;
  for (QByteArray& bytes : argumentBytes) argv.push_back(bytes.data());
  argv.push_back(nullptr);

  pid_t pid = 0;
  // The error number is the return value here; errno is not used.
  const int spawnError = ::posix_spawnp(&pid, programBytes.constData(), &actions, nullptr, argv.data(), environ);
  // The parent's write end is closed next, whether or not the spawn worked. Left open, it would
  // keep read() from ever reporting the end of the log.
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  if (spawnError != 0) {
    ::close(pipeFds[0]);
    couldNotStart(spawnError);
    return;
  }
  session->setChild(pid);
  // A cancel that came before the child existed.
  if (session->cancelRequested()) ::kill(pid, SIGTERM);

  std::deque<QString> lastLines;
  LineSplitter splitter;
  // The banner (version, build options, library versions) goes to the log
  // callback but stays out of an error's trace.
  bool inBanner = false;
  const auto emitLine = [&](const QString& line) {
    // The banner lasts from the version line through the indented lines after it; the first line
    // without a leading space ends it and already counts for the trace.
    if (line.startsWith(QStringLiteral("ffmpeg version"))) inBanner = true;
    else if (inBanner && !line.startsWith(u' ')) inBanner = false;
    if (!inBanner) lastLines.push_back(line);
    // Only the newest lines stay: after 15 lines outside the banner, numbers 4 to 15 are left.
    if (lastLines.size() > size_t(FFmpegKit::traceLineCount)) lastLines.pop_front();
    if (log) log(FFmpegLog{session->sessionId(), line});
  };
  // Reads until the log ends or, should a child of ffmpeg keep the pipe
  // open, until ffmpeg itself has exited and the pipe holds nothing more.
  const auto hasExited = [pid] {
    siginfo_t info{};
    // WNOWAIT leaves the ended child unreaped, so its id stays taken. While it still runs, the
    // call succeeds and si_pid keeps its zero. A failure other than EINTR counts as exited,
    // otherwise the wait loop below would never end.
    if (::waitid(P_PID, id_t(pid), &info, WEXITED | WNOWAIT | WNOHANG) != 0) return errno != EINTR;
    return info.si_pid == pid;
  };
  char buffer[4096];
  bool exited = false;
  for (;;) {
    pollfd fd{pipeFds[0], POLLIN, 0};
    // The timeout of 100 ms lets the grace period be checked even while the program writes
    // nothing.
    const int ready = ::poll(&fd, 1, 100);
    session->escalateIfDue(grace);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (ready == 0) {
      // The exit is noticed at one quiet poll, but the loop ends only at a later one, so output
      // written just before the exit is still read.
      if (exited) break;
      exited = hasExited();
      continue;
    }
    const ssize_t count = ::read(pipeFds[0], buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    splitter.feed(buffer, size_t(count), emitLine);
  }
  // The last line may have come without a line end.
  splitter.flush(emitLine);
  ::close(pipeFds[0]);

  // Wait without reaping first, so that no signal can reach a reused id.
  while (!hasExited()) {
    session->escalateIfDue(grace);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // This has to precede waitpid(), which frees the id. A cancel arriving from here until the check
  // below sends no signal but still makes the result a cancel.
  session->childExited();
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }

  // A requested cancel wins over the exit status, even if the program managed to end with 0.
  if (session->cancelRequested()) {
    finish(ReturnCode::cancel(), std::nullopt);
  } else if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    finish(ReturnCode::success(), std::nullopt);
  } else {
    // An exit status of 1 stays 1; an end by signal 9 gives 128 + 9 = 137.
    const int value = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    finish(ReturnCode::error(value), joinedTrace(lastLines));
  }
}

}  // namespace

FFmpegSessions::~FFmpegSessions() { endAll(); }

FFmpegSessionPtr FFmpegSessions::executeWithArgumentsAsync(const QStringList& arguments,
                                                           FFmpegKit::CompleteCallback complete,
                                                           FFmpegKit::LogCallback log) {
  auto& reg = registry();
  auto session = std::make_shared<Session>(reg.nextId.fetch_add(1), arguments);
  {
    std::lock_guard lock(reg.mutex);
    // Registered before the thread starts, so a cancel by number works from the first callback on.
    reg.sessions[session->sessionId()] = session;
  }
  QString program;
  std::chrono::milliseconds grace;
  {
    auto& config = configuration();
    std::lock_guard lock(config.mutex);
    program = config.program;
    grace = config.gracePeriod;
  }
  auto made = std::make_unique<Run>();
  Run* run = made.get();
  run->session = session;
  run->kill = [session] { session->requestKill(); };
  std::vector<std::unique_ptr<Run>> finished;
  {
    std::lock_guard lock(mutex_);
    reapLocked(finished);
    // Marked before its thread exists, so the child is killed as soon as setChild() learns its id.
    if (ending_) session->requestKill();
    // Started under mutex_, so endAll() can't miss a thread that already runs. The raw pointer
    // stays valid because only the unique_ptr moves between lists, and a Run is destroyed only
    // after its join.
    run->thread = std::thread([run, session, program, grace, complete = std::move(complete), log = std::move(log)] {
      kelvo::run(session, program, grace, complete, log);
      run->ended.store(true);
    });
    runs_.push_back(std::move(made));
  }
  // Joined outside the lock, and only threads that have set `ended`. A callback that starts
  // another session therefore never joins its own thread, whose flag is still false.
  for (const auto& each : finished) each->thread.join();
  return session;
}

// The caller holds mutex_ and must join the threads handed out in `finished`, since destroying a
// joinable std::thread terminates the program.
void FFmpegSessions::reapLocked(std::vector<std::unique_ptr<Run>>& finished) {
  for (auto it = runs_.begin(); it != runs_.end();) {
    if ((*it)->ended.load()) {
      finished.push_back(std::move(*it));
      it = runs_.erase(it);
    } else {
      ++it;
    }
  }
}

void FFmpegSessions::endAll() {
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  // A completion may start the next pass while this waits; it is killed at
  // once and joined in the next round.
  for (;;) {
    std::vector<std::unique_ptr<Run>> all;
    {
      std::lock_guard lock(mutex_);
      all.swap(runs_);
      if (all.empty()) {
        ending_ = false;
        return;
      }
    }
    // All are killed before the first join, so they end side by side. mutex_ is free meanwhile,
    // because a completion that starts a session needs it.
    for (const auto& each : all) each->kill();
    for (const auto& each : all) each->thread.join();
  }
}

int FFmpegSessions::runningCount() {
  std::lock_guard lock(mutex_);
  int count = 0;
  // Ended runs can stay in the list until the next start or endAll(), so its size would count too
  // many.
  for (const auto& each : runs_) count += each->ended.load() ? 0 : 1;
  return count;
}

void FFmpegKit::cancel(long sessionId) {
  std::shared_ptr<Session> session;
  {
    auto& reg = registry();
    std::lock_guard lock(reg.mutex);
    const auto found = reg.sessions.find(sessionId);
    if (found != reg.sessions.end()) session = found->second.lock();
  }
  // The strong pointer keeps the session alive after the registry lock is released, so the two
  // locks are never held together.
  if (session) session->requestCancel();
}

void FFmpegKit::setExecutable(const QString& program) {
  auto& config = configuration();
  std::lock_guard lock(config.mutex);
  config.program = program.isEmpty() ? QStringLiteral("ffmpeg") : program;
}

QString FFmpegKit::executable() {
  auto& config = configuration();
  std::lock_guard lock(config.mutex);
  return config.program;
}

void FFmpegKit::setCancelGracePeriod(std::chrono::milliseconds period) {
  auto& config = configuration();
  std::lock_guard lock(config.mutex);
  config.gracePeriod = period;
}

}  // namespace kelvo
