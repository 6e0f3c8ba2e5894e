#include "host/SimulationTicks.h"

#include <cstdint>
#include <utility>

namespace pellox {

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

SimulationTicks::Outcome SimulationTicks::tick(DateTime when, int stopFd) {
    const std::int64_t micros = when.time_since_epoch().count();
    if (!m_channel.send(&micros, sizeof micros)) return Outcome::HostGone;
    switch (m_channel.waitReadable(stopFd)) {
        case PacketChannel::Wait::Stopped:
            return Outcome::Stopped;
        case PacketChannel::Wait::Closed:
            return Outcome::HostGone;
        case PacketChannel::Wait::Readable:
            break;
    }
    char answer = 0;
    return m_channel.receive(&answer, sizeof answer) ? Outcome::Done : Outcome::HostGone;
}

std::optional<DateTime> SimulationTicks::next(int stopFd) {
    if (m_channel.waitReadable(stopFd) != PacketChannel::Wait::Readable) return std::nullopt;
    std::int64_t micros = 0;
    if (!m_channel.receive(&micros, sizeof micros)) return std::nullopt;
    return DateTime(std::chrono::microseconds(micros));
}

void SimulationTicks::done() {
    const char answer = 1;
    (void)m_channel.send(&answer, sizeof answer);
}

}  // namespace pellox
