#pragma once

#include "platform/ProcessRunner.h"

namespace pellox {

// The app's process runner, on QProcess: a program and its arguments as given, never a shell.
// The platform's own runner lives in the library with the preference store, which the app never
// opens. Safe from any thread; run() blocks its caller, so call it off the main thread.
class QtProcessRunner final : public ProcessRunner {
public:
    static constexpr int TimeoutMs = 30'000;

    Result<std::string> run(const std::string& program,
                            const std::vector<std::string>& arguments) override;
    Status start(const std::string& program, const std::vector<std::string>& arguments) override;
    void stopThisProcess() override;
};

}  // namespace pellox
