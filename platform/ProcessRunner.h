#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/Result.h"

namespace pellox {

// Starts other programs, never through a shell: arguments reach the program exactly as given; and
// ends this one. Safe to call from any thread.
class ProcessRunner {
public:
    ProcessRunner() = default;
    ProcessRunner(const ProcessRunner&) = delete;
    ProcessRunner& operator=(const ProcessRunner&) = delete;
    virtual ~ProcessRunner() = default;

    // Runs `program` with `arguments`, reads its standard output to the end and waits for it to
    // exit. Fails when the program cannot be started; its exit status is not looked at.
    virtual Result<std::string> run(const std::string& program,
                                    const std::vector<std::string>& arguments) = 0;
    // Starts `program` and returns at once; the child is reaped without anyone waiting on it.
    virtual Status start(const std::string& program, const std::vector<std::string>& arguments) = 0;
    // Asks this process, and no other, to stop as a SIGTERM from outside would, and returns at
    // once. The host takes it as its clean stop, and its supervisor starts it again.
    virtual void stopThisProcess() = 0;

    // The real runner; lives for the process.
    static ProcessRunner& system();
};

}  // namespace pellox
