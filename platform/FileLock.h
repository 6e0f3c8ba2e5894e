#pragma once

#include <filesystem>

#include "platform/UniqueFd.h"

namespace pellox {

// An advisory lock on a file (flock), shared or exclusive, between processes that agree to take
// it. A file that cannot be opened or created makes every guard a no-op, so that a lock that
// cannot be had never stops its user. Owned by one thread at a time.
class FileLock {
public:
    // Opens `file`, creating it (0600) when missing.
    explicit FileLock(const std::filesystem::path& file);
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Holds the lock until destroyed.
    class Guard {
    public:
        Guard(Guard&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        ~Guard();

    private:
        friend class FileLock;
        explicit Guard(int fd) : m_fd(fd) {}
        int m_fd;
    };

    // Wait until the lock is had, shared with other shared holders or alone.
    Guard shared() const;
    Guard exclusive() const;

private:
    UniqueFd m_fd;
};

}  // namespace pellox
