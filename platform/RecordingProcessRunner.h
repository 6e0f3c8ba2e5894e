#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/ProcessRunner.h"

namespace pellox {

// A process runner for tests: run() answers with empty output, start() only records what it was
// asked to start, and stopThisProcess() only counts. Safe from any thread.
class RecordingProcessRunner final : public ProcessRunner {
public:
    struct Start {
        std::string program;
        std::vector<std::string> arguments;
        bool operator==(const Start&) const = default;
    };

    Result<std::string> run(const std::string&, const std::vector<std::string>&) override {
        return std::string();
    }
    Status start(const std::string& program, const std::vector<std::string>& arguments) override {
        std::lock_guard guard(m_mutex);
        m_started.push_back({program, arguments});
        return success();
    }
    void stopThisProcess() override {
        std::lock_guard guard(m_mutex);
        ++m_stopRequests;
    }
    std::vector<Start> started() const {
        std::lock_guard guard(m_mutex);
        return m_started;
    }
    int stopRequests() const {
        std::lock_guard guard(m_mutex);
        return m_stopRequests;
    }

private:
    mutable std::mutex m_mutex;  // guards m_started and m_stopRequests
    std::vector<Start> m_started;
    int m_stopRequests = 0;
};

}  // namespace pellox
