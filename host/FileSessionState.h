#pragma once

#include <filesystem>

#include "platform/SessionState.h"

namespace pellox {

// The simulated session: a small file, "locked yes|no" and "app yes|no" on two lines, that the
// simulation rewrites whole as its scenario says. A missing file or line reads as no.
class FileSessionState final : public SessionState {
public:
    explicit FileSessionState(std::filesystem::path file) : m_file(std::move(file)) {}

    SessionReading read() override { return {locked(), !appInFront(), IdleSource::Simulated}; }
    bool locked() const { return flag("locked"); }
    bool appInFront() const { return flag("app"); }

    static bool write(const std::filesystem::path& file, bool locked, bool appInFront);

private:
    bool flag(const char* name) const;
    std::filesystem::path m_file;
};

}  // namespace pellox
