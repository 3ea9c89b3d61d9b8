#pragma once

#include <spawn.h>
#include <sys/types.h>

#include <string>

namespace kelvo::helper_process {

// A program of Kelvo's own installed beside the running executable
// (kelvo-media-registry, kelvo-text-recognition); empty when it is not there
// or cannot be run.
std::string besideProgram(const char* name);

// Starts `path` with `argv` (ending in nullptr) and this process's
// environment, in a process group of its own, so that kill(-pid) ends it with
// whatever it starts, and with no signal blocked. `actions` sets up its
// descriptors. Returns 0 with `*child` set, else the spawn's error number.
int spawnInGroupOfItsOwn(const std::string& path, char* const argv[], const posix_spawn_file_actions_t* actions,
                         pid_t* child);

}  // namespace kelvo::helper_process
