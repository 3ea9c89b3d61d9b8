/*
 * Brings the media plugin registry up to date by running a helper program and waiting for it.
 * updateInChildProcess() spawns the helper in a process group of its own, waitUnlessCancelled()
 * polls for its end and for the cancellation of the calling queue, and the exit status decides the
 * outcome.
 */
#include "platform/media/media_registry.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/dispatch/dispatch_queue.h"
#include "platform/logging/log.h"
#include "platform/process/helper_process.h"


namespace kelvo::media_registry {
namespace {

// Waits for the child, looking at the queue's cancellation every 50 ms; kills
// the child's whole process group when it comes. The child's status, or
// nothing when it was killed.
bool waitUnlessCancelled(pid_t child, int* status) {
  // A pidfd becomes readable when the child ends, so poll() returns right then instead of after
  // the full 50 ms. Where the kernel has no such call the result is negative and the loop sleeps
  // instead.
  const int exited = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
  for (;;) {
    const pid_t reaped = ::waitpid(child, status, WNOHANG);
    if (reaped == child || (reaped < 0 && errno != EINTR)) break;
    // The negative pid below names a process group, which works because the child was spawned as
    // the leader of its own.
    if (DispatchQueue::currentIsCancelled()) {
      ::kill(-child, SIGKILL);
      // The killed child still has to be reaped, or it would remain as a zombie.
      while (::waitpid(child, status, 0) < 0 && errno == EINTR) {
      }
      if (exited >= 0) ::close(exited);
      return false;
    }
    if (exited >= 0) {
      pollfd ended{exited, POLLIN, 0};
      ::poll(&ended, 1, 50);
    } else {
      ::usleep(50 * 1000);
    }
  }
  if (exited >= 0) ::close(exited);
  return true;
}

}  // namespace

Outcome updateInChildProcess() {
  const std::string helper = helper_process::besideProgram("kelvo-media-registry");
  if (helper.empty()) return Outcome::notDone;
  if (DispatchQueue::currentIsCancelled()) return Outcome::stopped;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  char* argv[] = {const_cast<char*>(helper.c_str()), nullptr};
  pid_t child = 0;
  // A group of its own, so that the scanner it starts is killed with it.
  const int spawnError = helper_process::spawnInGroupOfItsOwn(helper, argv, &actions, &child);
  posix_spawn_file_actions_destroy(&actions);
  if (spawnError != 0) {
    Log::error(QStringLiteral("The media plugin registry could not be brought up to date apart: %1 did not start (%2)")
                   .arg(QString::fromStdString(helper), QString::fromLocal8Bit(std::strerror(spawnError))));
    return Outcome::notDone;
  }

  int status = 0;
  if (!waitUnlessCancelled(child, &status)) {
    Log::info(QStringLiteral("The media plugin registry's update was stopped by the program's end"));
    return Outcome::stopped;
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return Outcome::upToDate;
  // The number logged is the raw wait status, not the exit code: an exit with code 1 shows as 256.
  Log::error(QStringLiteral("The media plugin registry could not be brought up to date apart (status %1); "
                            "it is loaded here")
                 .arg(status));
  return Outcome::notDone;
}

}  // namespace kelvo::media_registry
