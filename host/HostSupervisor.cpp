#include "host/HostSupervisor.h"

#include <cstdio>

namespace pellox {

void HostSupervisor::stop() {
    if (m_host) m_host->stop();
    m_host.reset();
}

bool HostSupervisor::keepRunning(DateTime now) {
    if (m_host && !m_host->exited()) return true;
    // A host that is gone by itself (one that was killed, or restarted through the service)
    // comes back, and says so; one the scenario restarted comes back quietly.
    if (m_started && m_host) std::fprintf(stderr, "pellox-sim: the host stopped; restarting it\n");
    m_host.reset();
    if (!start(now)) return false;
    m_started = true;
    return true;
}

SimulationTicks::Outcome HostSupervisor::tick(DateTime when, int stopFd,
                                               SimulationTicks::Kind kind) {
    return m_ticks->tick(when, stopFd, kind);
}

bool HostSupervisor::start(DateTime at) {
    // A host started at virtual time `at` reads the battery only at the ticks it is sent.
    m_ticks = SimulationTicks::create();
    if (!m_ticks) {
        std::fprintf(stderr, "pellox-sim: cannot make the host's ticks\n");
        return false;
    }
    Result<std::unique_ptr<ChildProcess>> child = ChildProcess::start(
        m_command.program(), m_command.arguments(at, m_clock, m_ticks->hostFd()));
    m_ticks->closeHostEnd();
    if (!child) {
        std::fprintf(stderr, "pellox-sim: %s\n", child.error().c_str());
        return false;
    }
    m_host = std::move(child).value();
    return true;
}

}  // namespace pellox
