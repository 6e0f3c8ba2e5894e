#pragma once

#include <cstddef>
#include <optional>
#include <utility>

#include "platform/UniqueFd.h"

namespace pellox {

// One end of a connected pair of local packet sockets: each send arrives whole, as one message,
// and an end that is closed (its process gone) shows at the other. Owns its descriptor. One
// thread at a time.
class PacketChannel {
public:
    enum class Wait {
        Readable,  // a message waits
        Closed,    // the other end is gone
        Stopped,   // the stop descriptor turned readable first
    };

    // A connected pair, both ends closed on exec. Absent when none can be made.
    static std::optional<std::pair<PacketChannel, PacketChannel>> pair();
    // Takes over an inherited descriptor, closed on exec from here on.
    static PacketChannel adopt(int fd);

    PacketChannel() = default;
    PacketChannel(PacketChannel&& other) noexcept = default;
    PacketChannel& operator=(PacketChannel&& other) noexcept = default;

    // -1 once closed.
    int fd() const { return m_fd.get(); }
    // Lets this end survive exec, for the one child that is to inherit it.
    void inheritOnExec();
    void close() { m_fd.reset(); }

    // Sends `size` bytes as one message; false when the other end is gone.
    bool send(const void* data, std::size_t size);
    // Takes one message, which must be exactly `size` bytes; false for anything else (an end
    // closed, a message of another size).
    bool receive(void* data, std::size_t size);
    // Waits without a time limit until a message waits, the other end is gone, or `stopFd`
    // (polled, never read; -1 for none) turns readable. A stop comes first when both are there.
    Wait waitReadable(int stopFd);

private:
    explicit PacketChannel(int fd) : m_fd(fd) {}
    UniqueFd m_fd;
};

}  // namespace pellox
