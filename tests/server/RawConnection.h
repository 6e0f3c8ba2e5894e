/*
 * A bare TCP client for driving an HTTP/1.1 server byte by byte: it can send a request in small
 * writes, read replies framed by their Content-Length, and tell a server close apart from an open,
 * quiet connection. Received bytes accumulate in m_in, so reply() can return one reply and keep
 * any bytes of the next for a later call.
 */
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>

namespace pellox::test {

// status is the number after "HTTP/1.1 "; head runs through the last header line's CRLF, without
// the blank line.
struct Reply {
    int status = 0;
    std::string head;
    std::string body;
};

// A client socket on loopback, from `source` (any address of 127.0.0.0/8).
class RawConnection {
public:
    // Binding to `source` before connecting makes the server see that address; a failed connect is
    // recorded in m_connected rather than thrown.
    explicit RawConnection(int port, const char* source = "127.0.0.1") {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, source, &local.sin_addr);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        // TCP_NODELAY sends each small piece at once instead of coalescing them.
        const int one = 1;
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        timeval guard{20, 0};  // a hang guard only
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard);
    }
    ~RawConnection() { ::close(m_fd); }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool connected() const { return m_connected; }
    int fd() const { return m_fd; }

    // Sends `bytes` in writes of `piece` bytes each.
    bool send(const std::string& bytes, std::size_t piece = std::string::npos) {
        for (std::size_t at = 0; at < bytes.size();) {
            const std::size_t n = std::min(piece, bytes.size() - at);
            // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of
            // SIGPIPE; a partial send advances `at`, and the loop sends the rest.
            const ssize_t sent = ::send(m_fd, bytes.data() + at, n, MSG_NOSIGNAL);
            if (sent <= 0) return false;
            at += static_cast<std::size_t>(sent);
        }
        return true;
    }

    // The next whole reply (headers, then a body of its Content-Length); nothing when the
    // connection ends first.
    std::optional<Reply> reply() {
        std::size_t end;
        while ((end = m_in.find("\r\n\r\n")) == std::string::npos) {
            if (!fill()) return std::nullopt;
        }
        Reply reply;
        reply.head = m_in.substr(0, end + 2);
        m_in.erase(0, end + 4);
        if (reply.head.rfind("HTTP/1.1 ", 0) != 0) return std::nullopt;
        reply.status = std::atoi(reply.head.c_str() + 9);
        std::size_t length = 0;
        const auto at = reply.head.find("Content-Length: ");
        // Without the header the body is empty.
        if (at != std::string::npos) length = std::stoul(reply.head.substr(at + 16));
        while (m_in.size() < length) {
            if (!fill()) return std::nullopt;
        }
        reply.body = m_in.substr(0, length);
        m_in.erase(0, length);
        return reply;
    }

    // True when the server closed the connection (after whatever it still sent).
    bool closedByServer() {
        while (fill()) {
        }
        return m_closed;
    }

    // True while the server has neither closed the connection nor sent anything.
    bool openAndQuiet() {
        char byte;
        const ssize_t n = ::recv(m_fd, &byte, 1, MSG_DONTWAIT | MSG_PEEK);
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }

private:
    bool fill() {
        char buffer[4096];
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            // A receive timeout from SO_RCVTIMEO returns false without marking the connection
            // closed.
            m_closed = n == 0 || errno == ECONNRESET;
            return false;
        }
        m_in.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    int m_fd = -1;
    bool m_connected = false;
    bool m_closed = false;
    std::string m_in;
};

}  // namespace pellox::test
