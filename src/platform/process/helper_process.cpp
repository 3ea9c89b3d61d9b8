#include "platform/process/helper_process.h"

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

extern char** environ;

namespace kelvo::helper_process {

std::string besideProgram(const char* name) {
  std::error_code error;
  // The link names the running executable itself, so neither the working directory nor argv[0]
  // affects the search.
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  const std::filesystem::path helper = self.parent_path() / name;
  return ::access(helper.c_str(), X_OK) == 0 ? helper.string() : std::string();
}

int spawnInGroupOfItsOwn(const std::string& path, char* const argv[], const posix_spawn_file_actions_t* actions,
                         pid_t* child) {
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // Group 0 means the child's own pid becomes its group id.
  posix_spawnattr_setpgroup(&attributes, 0);
  sigset_t none;
  sigemptyset(&none);
  // A signal mask survives exec; without this the helper would inherit the calling thread's
  // blocked signals.
  posix_spawnattr_setsigmask(&attributes, &none);
  // The group and mask set above take effect only with these flags.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
  const int spawned = ::posix_spawn(child, path.c_str(), actions, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  return spawned;
}

}  // namespace kelvo::helper_process
