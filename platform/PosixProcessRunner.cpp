#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/ProcessRunner.h"
#include "platform/Spawn.h"
#include "platform/UniqueFd.h"

namespace pellox {

namespace {

void waitFor(pid_t pid) {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

class PosixProcessRunner final : public ProcessRunner {
public:
    Result<std::string> run(const std::string& program,
                            const std::vector<std::string>& arguments) override {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return Result<std::string>::failure(std::string("cannot make a pipe: ") +
                                                std::strerror(errno));
        UniqueFd readEnd(fds[0]);
        UniqueFd writeEnd(fds[1]);
        Result<pid_t> pid = spawnProgram(program, arguments, SpawnStdio::Quiet, writeEnd.get());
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
        Result<pid_t> pid = spawnProgram(program, arguments, SpawnStdio::Quiet);
        if (!pid) return Status::failure(pid.error());
        // One small waiter per child reaps it, so nothing is left as a zombie and no process-wide
        // SIGCHLD handling is needed (that would steal the exit of run()'s children).
        std::thread([child = *pid] { waitFor(child); }).detach();
        return success();
    }

    void stopThisProcess() override {
        // Sent to the process, not to the calling thread (as raise() would): the host blocks
        // SIGTERM in every thread and takes it only in its main thread's wait.
        ::kill(::getpid(), SIGTERM);
    }
};

}  // namespace

ProcessRunner& ProcessRunner::system() {
    static PosixProcessRunner runner;
    return runner;
}

}  // namespace pellox
