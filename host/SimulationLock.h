#pragma once

#include <filesystem>

namespace pellox {

// Keeps the simulated machine still while the host looks at it: the simulation changes the
// battery, session and package files only under the exclusive lock, and the host holds the shared
// lock for a whole battery update, so the host's reading and the recorder's own reading of the
// battery within one update always agree (a plug-in cannot fall between them). An advisory lock
// on a file; a lock file that cannot be opened makes every guard a no-op.
class SimulationLock {
public:
    explicit SimulationLock(const std::filesystem::path& file);
    ~SimulationLock();
    SimulationLock(const SimulationLock&) = delete;
    SimulationLock& operator=(const SimulationLock&) = delete;

    class Guard {
    public:
        Guard(Guard&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        ~Guard();

    private:
        friend class SimulationLock;
        explicit Guard(int fd) : m_fd(fd) {}
        int m_fd;
    };

    Guard shared() const;
    Guard exclusive() const;

private:
    int m_fd;
};

}  // namespace pellox
