#pragma once

#include <memory>
#include <optional>

#include "host/ChildHostCommand.h"
#include "host/SimulationTicks.h"
#include "platform/ChildProcess.h"
#include "platform/VirtualClock.h"

namespace pellox {

// Keeps the simulation's host running: starts it at the virtual time it comes (back) at, stops
// it when the scenario restarts it, starts it again when it died (a restart through the service
// ends it), and sends it the ticks of its readings. The destructor stops a host still running.
class HostSupervisor {
public:
    HostSupervisor(ChildHostCommand command, const VirtualClock& clock)
        : m_command(std::move(command)), m_clock(clock) {}

    // Stops the host, if one runs, and returns once it has ended.
    void stop();
    // Starts the host at virtual time `now` unless one runs; false when it cannot be started.
    bool keepRunning(DateTime now);
    // The running host reads the battery (or does what `kind` says) at `when` (see
    // SimulationTicks::tick).
    SimulationTicks::Outcome tick(DateTime when, int stopFd,
                                  SimulationTicks::Kind kind = SimulationTicks::Kind::Reading);

private:
    bool start(DateTime at);

    ChildHostCommand m_command;
    const VirtualClock& m_clock;
    // The ticks outlive the host they tick: it is stopped, not cut off.
    std::optional<SimulationTicks> m_ticks;
    std::unique_ptr<ChildProcess> m_host;
    bool m_started = false;
};

}  // namespace pellox
