#pragma once

#include <cstddef>
#include <optional>

#include "common/Value.h"
#include "host/HostOptions.h"
#include "host/Scenario.h"
#include "host/SimulationLock.h"
#include "host/SimulationTicks.h"

namespace pellox {

class HostSupervisor;
class SimulatedMachine;
class TerminationSignals;
class VirtualClock;

// The simulation's supervisor: plays a scenario on a simulated battery, session and package list
// in a folder of its own, and runs the host as a child process on them, with a virtual clock all
// processes agree on. It restarts the host when the scenario says so and whenever the host dies
// (a restart through the service ends it). Named "pellox-sim", so that a listing of processes
// tells it from the host it supervises.
class Simulation {
public:
    Simulation(HostOptions options, Scenario scenario)
        : m_options(std::move(options)), m_scenario(std::move(scenario)) {}

    // Returns the process's exit code.
    int run(TerminationSignals& signals);

private:
    // One moment of the timeline, and what the scenario's steps at it ask of the host.
    struct Moment {
        DateTime at;
        bool restart = false;
        bool ended = false;
        bool wake = false;                      // the machine wakes at it
        const Scenario::Step* sleep = nullptr;  // the machine falls asleep after it
    };
    struct Players {
        const VirtualClock& clock;
        SimulatedMachine& machine;
        HostSupervisor& host;
        const SimulationLock& lock;
    };

    // Plays the scenario until its end or a stop; false when the host cannot be started.
    bool play(TerminationSignals& signals, const Players& players);
    // The next moment something happens: a step or a reading, whichever comes first, or the
    // wake of a machine asleep.
    DateTime nextMoment() const;
    // Ticks the host; true when a stop was requested meanwhile.
    bool tick(const Players& players, TerminationSignals& signals, DateTime at,
              SimulationTicks::Kind kind);
    // Brings the simulated machine to the moment, with the steps due by then, under the lock.
    void changeMachine(Moment& moment, const Players& players);

    HostOptions m_options;
    Scenario m_scenario;
    // Where the timeline stands: its start, the next step and the next reading.
    DateTime m_start;
    std::size_t m_nextStep = 0;
    DateTime m_nextReading;
    // When the machine wakes, while it sleeps.
    std::optional<DateTime> m_wakeAt;
};

}  // namespace pellox
