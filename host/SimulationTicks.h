#pragma once

#include <cstdint>
#include <optional>

#include "common/Value.h"
#include "platform/PacketChannel.h"

namespace pellox {

// The simulation's say over when the host reads the battery. Over a socket pair the simulation
// sends the virtual time of each reading, and the host answers once it has handed that reading to
// its plug-ins; the same way it tells the host that the simulated machine is about to sleep and
// that it woke. So every reading falls at exactly the scenario's virtual time, whatever the speed
// and however busy the machine, and the simulation changes the simulated machine only between
// readings. One message per tick and per answer (a packet socket keeps them whole).
class SimulationTicks {
public:
    enum class Outcome {
        Done,      // the host handed the reading on
        HostGone,  // the host closed its end (it ended, or was ended, during the reading)
        Stopped,   // a stop was requested while waiting
    };

    // A new pair: this object is the simulation's end, and hostFd() is the host's, to be
    // inherited by the one host started next (it alone is not closed on exec); close it here with
    // closeHostEnd() once that host has started. Absent when no socket pair can be made.
    static std::optional<SimulationTicks> create();
    // The host's end, from the descriptor its command line names. Closed on exec from here on, so
    // the programs the host starts do not hold it.
    static SimulationTicks adopt(int fd);

    // What the host is to do at a tick.
    enum class Kind : std::int32_t {
        Reading,   // read the battery
        WillSleep, // the machine is about to sleep
        DidWake,   // the machine woke
    };
    struct Tick {
        DateTime at;
        Kind kind = Kind::Reading;
    };

    SimulationTicks(SimulationTicks&&) noexcept = default;
    SimulationTicks& operator=(SimulationTicks&&) noexcept = default;

    int hostFd() const { return m_hostEnd.fd(); }
    void closeHostEnd();

    // Simulation: the host reads the battery (or does what `kind` says) at `when`; returns once
    // it has handed that on, or is gone, or `stopFd` (polled, never read; -1 for none) turns
    // readable.
    Outcome tick(DateTime when, int stopFd, Kind kind = Kind::Reading);

    // Host: waits for the next tick; absent when the simulation is gone or `stopFd` (polled,
    // never read; -1 for none) turns readable.
    std::optional<Tick> next(int stopFd);
    // Host: what the last next() asked for has been handed on.
    void done();

private:
    SimulationTicks(PacketChannel channel, PacketChannel hostEnd)
        : m_channel(std::move(channel)), m_hostEnd(std::move(hostEnd)) {}

    PacketChannel m_channel;
    PacketChannel m_hostEnd;
};

}  // namespace pellox
