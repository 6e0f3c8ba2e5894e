/*
 * Wraps flock() on a descriptor opened once at construction. shared() and exclusive() block until
 * the lock is held, then return a Guard that unlocks when destroyed, or that holds -1 when locking
 * failed.
 */
#include "platform/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace pellox {

namespace {

int lockFd(int fd, int operation) {
    if (fd < 0) return -1;
    // A signal interrupting flock() is retried, and any other failure gives -1.
    while (::flock(fd, operation) != 0)
        if (errno != EINTR) return -1;
    return fd;
}

}  // namespace

FileLock::FileLock(const std::filesystem::path& file)
    : m_fd(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {}

FileLock::Guard::~Guard() {
    if (m_fd >= 0) ::flock(m_fd, LOCK_UN);
}

FileLock::Guard FileLock::shared() const {
    return Guard(lockFd(m_fd.get(), LOCK_SH));
}

FileLock::Guard FileLock::exclusive() const {
    return Guard(lockFd(m_fd.get(), LOCK_EX));
}

}  // namespace pellox
