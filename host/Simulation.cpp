#include "host/Simulation.h"

#include <algorithm>
#include <cstdio>

#include "host/ChildHostCommand.h"
#include "host/HostSupervisor.h"
#include "host/SimulatedMachine.h"
#include "host/SimulationFolder.h"
#include "host/SimulationReport.h"
#include "host/SimulationTicks.h"
#include "platform/TerminationSignals.h"
#include "platform/ThisProcess.h"
#include "platform/VirtualClock.h"

namespace pellox {

int Simulation::run(TerminationSignals& signals) {
    ThisProcess::setName("pellox-sim");
    const Result<SimulationFolder> folder = SimulationFolder::open(m_options.simDir);
    if (!folder) {
        std::fprintf(stderr, "pellox-host: cannot make a simulation folder: %s\n",
                     folder.error().c_str());
        return 1;
    }
    const SimulationLock lock(folder->lock());
    std::fprintf(stderr, "pellox-sim: simulating in %s\n", folder->dir().c_str());
    const std::filesystem::path posterLog = m_options.posterLog.value_or(folder->notifications());

    m_start = m_scenario.start.value_or(
        std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now()));
    m_nextStep = 0;
    m_nextReading = m_start;
    const VirtualClock clock(m_start, VirtualClock::monotonicMicros(),
                             m_options.speed.value_or(m_scenario.speed));
    SimulatedMachine machine(*folder, m_start);
    HostSupervisor host(ChildHostCommand(m_options, m_scenario, *folder, posterLog), clock);

    const bool played = play(signals, {clock, machine, host, lock});
    host.stop();
    if (!played) return 1;
    if (m_options.report) SimulationReport::print(posterLog);
    return 0;
}

bool Simulation::play(TerminationSignals& signals, const Players& players) {
    // Everything happens at exact virtual times: the scenario's steps, and the host's readings
    // every sample interval from the start. The wall clock only paces them; a machine too slow
    // for the speed makes the run take longer, never changes what it records.
    for (;;) {
        Moment moment{nextMoment()};
        if (signals.waitFor(players.clock.realDelayUntil(moment.at))) return true;
        changeMachine(moment, players);
        if (moment.ended) return true;
        if (moment.restart) players.host.stop();
        if (!players.host.keepRunning(moment.at)) return false;
        if (moment.at != m_nextReading) continue;
        m_nextReading += m_scenario.sampleInterval;
        // Waits until the host has handed the reading on, so the next change to the simulated
        // machine comes after it. A host that ends during the reading (a restart through the
        // service) loses that one reading and is started again at the next.
        if (players.host.tick(moment.at, signals.fd()) == SimulationTicks::Outcome::Stopped &&
            signals.waitFor(std::chrono::microseconds(0)))
            return true;
    }
}

DateTime Simulation::nextMoment() const {
    if (m_nextStep >= m_scenario.steps.size()) return m_nextReading;
    return std::min(m_nextReading, m_start + m_scenario.steps[m_nextStep].at);
}

void Simulation::changeMachine(Moment& moment, const Players& players) {
    // Released before the host is stopped: a host waiting for it could not stop cleanly.
    const SimulationLock::Guard still = players.lock.exclusive();
    players.machine.advanceTo(moment.at);
    const auto& steps = m_scenario.steps;
    for (; m_nextStep < steps.size() && m_start + steps[m_nextStep].at <= moment.at; ++m_nextStep) {
        const Scenario::Step& step = steps[m_nextStep];
        if (step.kind == Scenario::Step::Kind::End) moment.ended = true;
        if (step.reboots()) moment.restart = true;
        players.machine.apply(step);
    }
    players.machine.write();
}

}  // namespace pellox
