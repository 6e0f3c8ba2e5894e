#include "host/Simulation.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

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
    // A simulated battery's figures must never land in the user's own store, nor its service
    // take the place of the user's host: without folders given, both live in the simulation's.
    if (!m_options.state || !m_options.runtime) {
        std::error_code ec;
        if (!m_options.state) {
            std::filesystem::create_directories(folder->dir() / "state", ec);
            ThisProcess::setEnvironment("XDG_STATE_HOME", (folder->dir() / "state").string());
        }
        if (!m_options.runtime) {
            std::filesystem::create_directories(folder->dir() / "runtime", ec);
            std::filesystem::permissions(folder->dir() / "runtime",
                                         std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::replace, ec);
            ThisProcess::setEnvironment("XDG_RUNTIME_DIR", (folder->dir() / "runtime").string());
        }
        std::fprintf(stderr, "pellox-sim: its store and service are in %s\n",
                     folder->dir().c_str());
    }
    const std::filesystem::path posterLog = m_options.posterLog.value_or(folder->notifications());

    m_start = m_scenario.start.value_or(
        std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now()));
    m_nextStep = 0;
    m_wakeAt.reset();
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
    using Kind = SimulationTicks::Kind;
    for (;;) {
        Moment moment{nextMoment()};
        moment.wake = m_wakeAt && moment.at == *m_wakeAt;
        if (signals.waitFor(players.clock.realDelayUntil(moment.at))) return true;
        changeMachine(moment, players);
        if (moment.ended) return true;
        if (moment.restart) players.host.stop();
        if (!players.host.keepRunning(moment.at)) return false;
        if (moment.wake) {
            m_wakeAt.reset();
            if (tick(players, signals, moment.at, Kind::DidWake)) return true;
        }
        if (moment.at == m_nextReading) {
            m_nextReading += m_scenario.sampleInterval;
            if (tick(players, signals, moment.at, Kind::Reading)) return true;
        }
        if (moment.sleep) {
            // Told while the machine is still awake; then nothing is read until the wake, and the
            // readings go on on their grid after it.
            if (tick(players, signals, moment.at, Kind::WillSleep)) return true;
            m_wakeAt = moment.at + moment.sleep->duration;
            if (m_nextReading < *m_wakeAt) {
                const auto missed = (*m_wakeAt - m_nextReading + m_scenario.sampleInterval -
                                     std::chrono::microseconds(1)) /
                                    m_scenario.sampleInterval;
                m_nextReading += missed * m_scenario.sampleInterval;
            }
        }
    }
}

bool Simulation::tick(const Players& players, TerminationSignals& signals, DateTime at,
                      SimulationTicks::Kind kind) {
    // Waits until the host has handed the tick on, so the next change to the simulated machine
    // comes after it. A host that ends during it (a restart through the service) loses that one
    // tick and is started again at the next moment.
    return players.host.tick(at, signals.fd(), kind) == SimulationTicks::Outcome::Stopped &&
           signals.waitFor(std::chrono::microseconds(0));
}

DateTime Simulation::nextMoment() const {
    if (m_wakeAt) return *m_wakeAt;
    if (m_nextStep >= m_scenario.steps.size()) return m_nextReading;
    return std::min(m_nextReading, m_start + m_scenario.steps[m_nextStep].at);
}

void Simulation::changeMachine(Moment& moment, const Players& players) {
    // Released before the host is stopped: a host waiting for it could not stop cleanly.
    const SimulationLock::Guard still = players.lock.exclusive();
    if (moment.wake)
        players.machine.wake(moment.at);
    else
        players.machine.advanceTo(moment.at);
    const auto& steps = m_scenario.steps;
    for (; m_nextStep < steps.size() && m_start + steps[m_nextStep].at <= moment.at; ++m_nextStep) {
        const Scenario::Step& step = steps[m_nextStep];
        if (step.kind == Scenario::Step::Kind::End) moment.ended = true;
        if (step.reboots()) moment.restart = true;
        if (step.kind == Scenario::Step::Kind::Sleep) moment.sleep = &step;
        players.machine.apply(step);
    }
    players.machine.write();
}

}  // namespace pellox
