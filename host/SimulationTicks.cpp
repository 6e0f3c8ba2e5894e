#include "host/SimulationTicks.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <utility>

namespace pellox {

namespace {

enum class Wait { Readable, Closed, Stopped };

Wait waitReadable(int fd, int stopFd) {
    for (;;) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
        const int ready = ::poll(fds, stopFd >= 0 ? 2 : 1, -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return Wait::Closed;
        }
        // A stop comes first: a host being stopped is not asked for more.
        if (stopFd >= 0 && (fds[1].revents & POLLIN)) return Wait::Stopped;
        if (fds[0].revents & POLLIN) return Wait::Readable;
        if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) return Wait::Closed;
    }
}

bool sendAll(int fd, const void* data, std::size_t size) {
    for (;;) {
        const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent == static_cast<ssize_t>(size)) return true;
        if (sent < 0 && errno == EINTR) continue;
        return false;
    }
}

// One whole message of exactly `size` bytes; false for anything else (an end closed).
bool receive(int fd, void* data, std::size_t size) {
    for (;;) {
        const ssize_t got = ::recv(fd, data, size, 0);
        if (got < 0 && errno == EINTR) continue;
        return got == static_cast<ssize_t>(size);
    }
}

void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

std::optional<SimulationTicks> SimulationTicks::create() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) < 0) return std::nullopt;
    // The host's end alone survives exec.
    ::fcntl(fds[1], F_SETFD, 0);
    return SimulationTicks(fds[0], fds[1]);
}

SimulationTicks SimulationTicks::adopt(int fd) {
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    return SimulationTicks(fd, -1);
}

SimulationTicks::SimulationTicks(SimulationTicks&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_hostFd(std::exchange(other.m_hostFd, -1)) {}

SimulationTicks& SimulationTicks::operator=(SimulationTicks&& other) noexcept {
    if (this != &other) {
        closeFd(m_fd);
        closeFd(m_hostFd);
        m_fd = std::exchange(other.m_fd, -1);
        m_hostFd = std::exchange(other.m_hostFd, -1);
    }
    return *this;
}

SimulationTicks::~SimulationTicks() {
    closeFd(m_fd);
    closeFd(m_hostFd);
}

void SimulationTicks::closeHostEnd() {
    closeFd(m_hostFd);
}

SimulationTicks::Outcome SimulationTicks::tick(DateTime when, int stopFd) {
    const std::int64_t micros = when.time_since_epoch().count();
    if (!sendAll(m_fd, &micros, sizeof micros)) return Outcome::HostGone;
    switch (waitReadable(m_fd, stopFd)) {
        case Wait::Stopped:
            return Outcome::Stopped;
        case Wait::Closed:
            return Outcome::HostGone;
        case Wait::Readable:
            break;
    }
    char answer = 0;
    return receive(m_fd, &answer, sizeof answer) ? Outcome::Done : Outcome::HostGone;
}

std::optional<DateTime> SimulationTicks::next(int stopFd) {
    if (waitReadable(m_fd, stopFd) != Wait::Readable) return std::nullopt;
    std::int64_t micros = 0;
    if (!receive(m_fd, &micros, sizeof micros)) return std::nullopt;
    return DateTime(std::chrono::microseconds(micros));
}

void SimulationTicks::done() {
    const char answer = 1;
    (void)sendAll(m_fd, &answer, sizeof answer);
}

}  // namespace pellox
