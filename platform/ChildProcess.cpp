/*
 * Wraps one spawned pid: exited() polls waitpid() without blocking and records the exit code
 * through reaped(), and stop() goes from SIGTERM to SIGKILL, ending with a blocking wait.
 */
#include "platform/ChildProcess.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/Spawn.h"

namespace pellox {

Result<std::unique_ptr<ChildProcess>> ChildProcess::start(
    const std::string& program, const std::vector<std::string>& arguments) {
    Result<pid_t> pid = spawnProgram(program, arguments, SpawnStdio::Inherit);
    if (!pid) return Result<std::unique_ptr<ChildProcess>>::failure(pid.error());
    return std::unique_ptr<ChildProcess>(new ChildProcess(*pid));
}

ChildProcess::~ChildProcess() {
    stop();
}

void ChildProcess::reaped(int status) {
    m_reaped = true;
    if (WIFEXITED(status)) m_exitCode = WEXITSTATUS(status);
    // A child ended by SIGKILL (9) gets 128 + 9 = 137, as a shell reports it.
    if (WIFSIGNALED(status)) m_exitCode = 128 + WTERMSIG(status);
}

bool ChildProcess::exited() {
    if (m_reaped) return true;
    int status = 0;
    const pid_t r = ::waitpid(m_pid, &status, WNOHANG);
    if (r == m_pid) reaped(status);
    // ECHILD means there is no such child left to wait for, so it counts as exited, with no exit
    // code.
    if (r < 0 && errno == ECHILD) m_reaped = true;
    return m_reaped;
}

void ChildProcess::stop(std::chrono::milliseconds grace) {
    if (exited()) return;
    ::kill(m_pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + grace;
    while (!exited() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (exited()) return;
    ::kill(m_pid, SIGKILL);
    int status = 0;
    // The blocking wait is retried only when a signal interrupts it.
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    reaped(status);
}

}  // namespace pellox
