/*
 * Wraps one end of a SOCK_SEQPACKET Unix socket pair, so each send and receive moves one whole
 * message, and retries any call that a signal interrupts. pair() and adopt() both mark their
 * descriptors close-on-exec, and inheritOnExec() clears that flag for the one child meant to keep
 * its end. waitReadable() blocks in poll on the channel and, optionally, on a stop descriptor.
 */
#include "platform/PacketChannel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace pellox {

std::optional<std::pair<PacketChannel, PacketChannel>> PacketChannel::pair() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) < 0) return std::nullopt;
    return std::make_pair(PacketChannel(fds[0]), PacketChannel(fds[1]));
}

PacketChannel PacketChannel::adopt(int fd) {
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    return PacketChannel(fd);
}

void PacketChannel::inheritOnExec() {
    if (m_fd.valid()) ::fcntl(m_fd.get(), F_SETFD, 0);
}

bool PacketChannel::send(const void* data, std::size_t size) {
    for (;;) {
        // MSG_NOSIGNAL makes a send to a closed peer fail with EPIPE instead of raising SIGPIPE; a
        // short count is a failure too.
        const ssize_t sent = ::send(m_fd.get(), data, size, MSG_NOSIGNAL);
        if (sent == static_cast<ssize_t>(size)) return true;
        if (sent < 0 && errno == EINTR) continue;
        return false;
    }
}

bool PacketChannel::receive(void* data, std::size_t size) {
    for (;;) {
        const ssize_t got = ::recv(m_fd.get(), data, size, 0);
        if (got < 0 && errno == EINTR) continue;
        return got == static_cast<ssize_t>(size);
    }
}

PacketChannel::Wait PacketChannel::waitReadable(int stopFd) {
    for (;;) {
        pollfd fds[2] = {{m_fd.get(), POLLIN, 0}, {stopFd, POLLIN, 0}};
        // A timeout of -1 waits with no limit; with a negative stopFd only the channel entry is
        // polled.
        const int ready = ::poll(fds, stopFd >= 0 ? 2 : 1, -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return Wait::Closed;
        }
        // Checked before the channel, so a stop wins when both are ready.
        if (stopFd >= 0 && (fds[1].revents & POLLIN)) return Wait::Stopped;
        if (fds[0].revents & POLLIN) return Wait::Readable;
        if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) return Wait::Closed;
    }
}

}  // namespace pellox
