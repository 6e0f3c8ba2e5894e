#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/Result.h"

namespace pellox {

// A child process that its owner supervises: started without a shell, asked to stop, waited
// for. The destructor stops a child that still runs (SIGTERM, then SIGKILL after two seconds) and
// reaps it, so none outlives its owner or stays a zombie. One owner thread at a time.
class ChildProcess {
public:
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    // Starts `program` (a path, not searched) with `arguments`, inheriting the environment and
    // the standard streams. Fails when the program cannot be started.
    static Result<std::unique_ptr<ChildProcess>> start(const std::string& program,
                                                       const std::vector<std::string>& arguments);

    // Whether the child has exited; reaps it when it has.
    bool exited();
    // Sends SIGTERM, waits up to `grace`, then kills it. Returns once the child is reaped.
    void stop(std::chrono::milliseconds grace = std::chrono::seconds(2));
    int pid() const { return m_pid; }
    // Once reaped: the exit code, or 128 plus the signal that ended it.
    std::optional<int> exitCode() const { return m_exitCode; }

private:
    explicit ChildProcess(int pid) : m_pid(pid) {}
    void reaped(int status);
    int m_pid;
    bool m_reaped = false;
    std::optional<int> m_exitCode;
};

}  // namespace pellox
