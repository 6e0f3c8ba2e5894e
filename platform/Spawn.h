#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "common/Result.h"

namespace pellox {

// What a started program's standard input and output are.
enum class SpawnStdio {
    Inherit,  // the caller's own
    Quiet,    // /dev/null, or the given descriptor for standard output
};

// Starts `program` with `arguments` and returns its process id; the caller waits for it. The
// program is taken as the path given, never searched for or run by a shell, and starts with no
// signal blocked: the host blocks SIGTERM and SIGINT in every thread to take them synchronously,
// and a child must not inherit that. A program that cannot be started is an error.
Result<pid_t> spawnProgram(const std::string& program, const std::vector<std::string>& arguments,
                           SpawnStdio stdio, int stdoutFd = -1);

}  // namespace pellox
