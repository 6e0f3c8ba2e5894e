/*
 * Starts a program with posix_spawn, using two wrappers so the file actions and attributes are
 * destroyed on every return. The attributes clear the child's signal mask. In quiet mode standard
 * input reads /dev/null and standard output goes to /dev/null or a given descriptor; standard
 * error is left as the caller's in both modes.
 */
#include "platform/Spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cstring>

extern char** environ;

namespace pellox {

namespace {

class FileActions {
public:
    FileActions() { posix_spawn_file_actions_init(&m_actions); }
    ~FileActions() { posix_spawn_file_actions_destroy(&m_actions); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
    posix_spawn_file_actions_t* get() { return &m_actions; }

private:
    posix_spawn_file_actions_t m_actions;
};

class SpawnAttributes {
public:
    SpawnAttributes() {
        posix_spawnattr_init(&m_attr);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&m_attr, &none);
        // The empty mask set above takes effect only with this flag.
        posix_spawnattr_setflags(&m_attr, POSIX_SPAWN_SETSIGMASK);
    }
    ~SpawnAttributes() { posix_spawnattr_destroy(&m_attr); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    const posix_spawnattr_t* get() const { return &m_attr; }

private:
    posix_spawnattr_t m_attr;
};

}  // namespace

Result<pid_t> spawnProgram(const std::string& program, const std::vector<std::string>& arguments,
                           SpawnStdio stdio, int stdoutFd) {
    FileActions actions;
    if (stdio == SpawnStdio::Quiet) {
        posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        // The dup2 happens in the child, so the caller's own descriptor stays as it was.
        if (stdoutFd >= 0)
            posix_spawn_file_actions_adddup2(actions.get(), stdoutFd, STDOUT_FILENO);
        else
            posix_spawn_file_actions_addopen(actions.get(), STDOUT_FILENO, "/dev/null", O_WRONLY,
                                             0);
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    // argv points into the strings themselves, which outlive the spawn; the list ends with a null
    // pointer as exec requires.
    argv.push_back(nullptr);

    // posix_spawn, not spawnp: glibc reports a failed exec as the spawn's own error.
    SpawnAttributes attributes;
    pid_t pid = -1;
    const int rc =
        ::posix_spawn(&pid, program.c_str(), actions.get(), attributes.get(), argv.data(), environ);
    // posix_spawn returns the error number rather than setting errno, hence strerror(rc).
    if (rc != 0)
        return Result<pid_t>::failure("cannot start " + program + ": " + std::strerror(rc));
    return pid;
}

}  // namespace pellox
