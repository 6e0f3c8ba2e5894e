/*
 * Carries ticks over a packet channel: the simulation calls tick(), which sends one TickMessage
 * and waits for a one-byte answer, while the host loops next() then done(). create() makes both
 * ends in the simulation process; adopt() wraps the host's inherited descriptor, with an empty
 * second end.
 */
#include "host/SimulationTicks.h"

#include <cstdint>
#include <utility>

namespace pellox {

namespace {

// One tick on the wire: the virtual time in microseconds and what to do.
struct TickMessage {
    // The count of when.time_since_epoch(), which next() reads back as microseconds.
    std::int64_t micros = 0;
    std::int32_t kind = 0;
};

}  // namespace

std::optional<SimulationTicks> SimulationTicks::create() {
    auto ends = PacketChannel::pair();
    if (!ends) return std::nullopt;
    // The host's end alone survives exec.
    ends->second.inheritOnExec();
    return SimulationTicks(std::move(ends->first), std::move(ends->second));
}

SimulationTicks SimulationTicks::adopt(int fd) {
    return SimulationTicks(PacketChannel::adopt(fd), PacketChannel());
}

void SimulationTicks::closeHostEnd() {
    m_hostEnd.close();
}

SimulationTicks::Outcome SimulationTicks::tick(DateTime when, int stopFd, Kind kind) {
    const TickMessage message{when.time_since_epoch().count(), static_cast<std::int32_t>(kind)};
    // Any failed send or receive here is reported as HostGone.
    if (!m_channel.send(&message, sizeof message)) return Outcome::HostGone;
    switch (m_channel.waitReadable(stopFd)) {
        case PacketChannel::Wait::Stopped:
            return Outcome::Stopped;
        case PacketChannel::Wait::Closed:
            return Outcome::HostGone;
        case PacketChannel::Wait::Readable:
            break;
    }
    // The answer's value is not checked: any one-byte packet received counts as Done.
    char answer = 0;
    return m_channel.receive(&answer, sizeof answer) ? Outcome::Done : Outcome::HostGone;
}

std::optional<SimulationTicks::Tick> SimulationTicks::next(int stopFd) {
    if (m_channel.waitReadable(stopFd) != PacketChannel::Wait::Readable) return std::nullopt;
    TickMessage message;
    if (!m_channel.receive(&message, sizeof message)) return std::nullopt;
    // A kind outside 0 to DidWake (2) falls back to 0, Reading, so a bad packet still yields a
    // reading.
    if (message.kind < 0 || message.kind > static_cast<std::int32_t>(Kind::DidWake))
        message.kind = 0;
    return Tick{DateTime(std::chrono::microseconds(message.micros)), static_cast<Kind>(message.kind)};
}

void SimulationTicks::done() {
    const char answer = 1;
    (void)m_channel.send(&answer, sizeof answer);
}

}  // namespace pellox
