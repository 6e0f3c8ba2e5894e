/*
 * Opens one lock file (created with mode 0600) and hands out guards that hold a shared or
 * exclusive flock on it, released when the guard is destroyed.
 */
#include "host/SimulationLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace pellox {

namespace {

int lockFd(int fd, int operation) {
    if (fd < 0) return -1;
    // An interrupted flock is retried. Any other failure gives -1, which makes the guard release
    // nothing.
    while (::flock(fd, operation) != 0)
        if (errno != EINTR) return -1;
    return fd;
}

}  // namespace

SimulationLock::SimulationLock(const std::filesystem::path& file)
    : m_fd(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {}

SimulationLock::~SimulationLock() {
    if (m_fd >= 0) ::close(m_fd);
}

SimulationLock::Guard::~Guard() {
    if (m_fd >= 0) ::flock(m_fd, LOCK_UN);
}

SimulationLock::Guard SimulationLock::shared() const {
    return Guard(lockFd(m_fd, LOCK_SH));
}

SimulationLock::Guard SimulationLock::exclusive() const {
    return Guard(lockFd(m_fd, LOCK_EX));
}

}  // namespace pellox
