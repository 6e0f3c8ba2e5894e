#pragma once

#include <chrono>
#include <filesystem>

#include "platform/Clock.h"
#include "platform/PowerSource.h"
#include "platform/SessionState.h"
#include "platform/VirtualClock.h"

namespace pellox {

class SimulationTicks;
class TerminationSignals;

// The host's life: define the hookable classes, load the plug-ins, finish launching once, then
// read the power source every `interval` (of `clock`'s time), or at each of the simulation's ticks
// when given them, and hand each reading, with the session's state read at that moment, to
// updateBatteryState:, until a stop is requested (or the simulation that ticks is gone). The
// idle-detection status goes to the preference domain at each update. Without a system battery
// it says so once and goes on reading: a battery can be plugged in later.
class HostLoop {
public:
    struct Options {
        std::filesystem::path plugins;
        std::chrono::seconds interval{60};
        PowerSource* powerSource = nullptr;
        SessionState* session = nullptr;
        // Null for the system clock; otherwise the virtual clock the ticks are paced by.
        VirtualClock* virtualClock = nullptr;
        // In a simulation, its ticks: each reading happens when one comes, with the virtual
        // clock held at the tick's time. Needs `virtualClock`.
        SimulationTicks* ticks = nullptr;
        // In a simulation, the lock that keeps the simulated machine still during an update.
        std::filesystem::path simulationLock;
        // The folder the power source reads, named in what the host tells its operator.
        std::filesystem::path powerSupply;
    };

    explicit HostLoop(Options options) : m_options(std::move(options)) {}

    // Returns the process's exit code.
    int run(TerminationSignals& signals);

private:
    Options m_options;
};

}  // namespace pellox
