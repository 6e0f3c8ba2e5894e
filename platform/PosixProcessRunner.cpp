#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/ProcessRunner.h"

extern char** environ;

namespace pellox {

namespace {

// Owns one file descriptor.
class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    void reset() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd;
};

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

std::vector<char*> argv(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<char*> result;
    result.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
        result.push_back(const_cast<char*>(argument.c_str()));
    result.push_back(nullptr);
    return result;
}

void waitFor(pid_t pid) {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// posix_spawn (not spawnp): the program is taken as the path given, never searched or run by a
// shell. glibc reports a failed exec as the spawn's own error.
Result<pid_t> spawn(const std::string& program, const std::vector<std::string>& arguments,
                    int stdoutFd) {
    FileActions actions;
    posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (stdoutFd >= 0)
        posix_spawn_file_actions_adddup2(actions.get(), stdoutFd, STDOUT_FILENO);
    else
        posix_spawn_file_actions_addopen(actions.get(), STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // The child starts with no signal blocked: the host blocks SIGTERM and SIGINT in every thread
    // to take them synchronously, and a child must not inherit that.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    std::vector<char*> args = argv(program, arguments);
    const int rc = ::posix_spawn(&pid, program.c_str(), actions.get(), &attr, args.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (rc != 0)
        return Result<pid_t>::failure("cannot start " + program + ": " + std::strerror(rc));
    return pid;
}

class PosixProcessRunner final : public ProcessRunner {
public:
    Result<std::string> run(const std::string& program,
                            const std::vector<std::string>& arguments) override {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return Result<std::string>::failure(std::string("cannot make a pipe: ") +
                                                std::strerror(errno));
        Fd readEnd(fds[0]);
        Fd writeEnd(fds[1]);
        Result<pid_t> pid = spawn(program, arguments, writeEnd.get());
        if (!pid) return Result<std::string>::failure(pid.error());
        // Our copy of the write end must go, or the read below never sees the end.
        writeEnd.reset();

        std::string output;
        char buffer[16384];
        for (;;) {
            const ssize_t n = ::read(readEnd.get(), buffer, sizeof buffer);
            if (n > 0) {
                output.append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                break;
            }
        }
        readEnd.reset();
        waitFor(*pid);
        return output;
    }

    Status start(const std::string& program, const std::vector<std::string>& arguments) override {
        Result<pid_t> pid = spawn(program, arguments, -1);
        if (!pid) return Status::failure(pid.error());
        // One small waiter per child reaps it, so nothing is left as a zombie and no process-wide
        // SIGCHLD handling is needed (that would steal the exit of run()'s children).
        std::thread([child = *pid] { waitFor(child); }).detach();
        return success();
    }
};

}  // namespace

ProcessRunner& ProcessRunner::system() {
    static PosixProcessRunner runner;
    return runner;
}

}  // namespace pellox
